// The window's settings file: a few key=value lines kept between runs, read
// as the player may have edited them and written back changing only the
// settings the window changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/settings.h"
#include "frontend/user_files.h"
#include "system/file_calls.h"
#include "system/message_line.h"

namespace {

// A settings file is a few lines; anything far longer is no settings file.
constexpr std::size_t longest_file = 64 * 1024;

constexpr const char* file_heading =
    "# KEGLARIX settings, written by the window when one changes.\n"
    "# The command line wins for a run; see keglarix(6).\n";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<bool> yes_or_no(std::string_view text) {
    if (text == "yes") return true;
    if (text == "no") return false;
    return std::nullopt;
}

// Whether a setting binds a key or a button: key_ or pad_ and a key of the
// game, or key_mute.
bool is_binding(std::string_view key) {
    if (key == "key_mute") return true;
    if (!key.starts_with("key_") && !key.starts_with("pad_")) return false;
    for (const BindableKey& bindable : bindable_keys)
        if (key.substr(4) == bindable.action) return true;
    return false;
}

// Every binding's setting in the order the file lists them.
std::vector<std::string> binding_settings() {
    std::vector<std::string> names;
    for (const char* device : {"key_", "pad_"})
        for (const BindableKey& bindable : bindable_keys) names.push_back(device + std::string(bindable.action));
    names.push_back("key_mute");
    return names;
}

// Sets the setting a line names; what is wrong with it, or empty.
std::string take_setting(Settings& settings, std::string_view key, std::string_view value) {
    if (key == "width" || key == "height") {
        auto size = whole_number(value, 200, 16384);
        if (!size) return std::string(key) + " wants a number of pixels from 200 to 16384";
        (key == "width" ? settings.width : settings.height) = size;
    } else if (key == "fullscreen" || key == "integer_scaling") {
        auto flag = yes_or_no(value);
        if (!flag) return std::string(key) + " wants yes or no";
        (key == "fullscreen" ? settings.fullscreen : settings.integer_scaling) = flag;
    } else if (key == "aspect") {
        if (value != "4:3" && value != "square") return "aspect wants 4:3 or square";
        settings.square_pixels = value == "square";
    } else if (key == "volume") {
        settings.volume = whole_number(value, 0, 100);
        if (!settings.volume) return "volume wants a whole number from 0 to 100";
    } else if (key == "mute") {
        settings.muted = yes_or_no(value);
        if (!settings.muted) return "mute wants yes or no";
    } else if (is_binding(key)) {
        // Whether SDL knows the name the window tells, when it binds it.
        if (value.empty()) return std::string(key) + " wants the name of a key or a button";
        settings.bindings[std::string(key)] = std::string(value);
    } else {
        return "unknown setting \"" + std::string(key) + "\"";
    }
    return "";
}

// The whole of a settings file; empty, with the reason, when it cannot be
// one. Only a regular file is read, and it is opened without waiting, so that
// a pipe or a device in its place cannot hold the start.
std::string file_text(const std::filesystem::path& path, std::string& text) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::strerror(errno);
    struct stat status {};
    std::string trouble;
    if (::fstat(descriptor, &status) != 0) trouble = std::strerror(errno);
    else if (!S_ISREG(status.st_mode)) trouble = "not a regular file";
    else if (status.st_size > off_t(longest_file)) trouble = "too long for a settings file";
    StoredFile file;
    file.descriptor = descriptor;
    text.assign(longest_file + 1, '\0');
    if (trouble.empty())
        if (FileTrouble failed = read_stored(file, 0, text)) trouble = failed.reason;
    if (trouble.empty() && text.size() > longest_file) trouble = "too long for a settings file";
    close_stored_file(file);
    if (!trouble.empty()) text.clear();
    return trouble;
}

// One line of the file: its setting's key and value, blanks around them and a
// trailing comment (a blank, then #) left out; no key for a blank line or a
// comment.
struct SettingLine {
    std::string_view key, value;
    bool setting = false;  // key=value; else blank, a comment, or not a setting
    bool blank_or_comment = false;
};

SettingLine line_of(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') return {{}, {}, false, true};
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    std::string_view value = trimmed(line.substr(equals + 1));
    for (std::size_t at = 1; at < value.size(); ++at)
        if (value[at] == '#' && (value[at - 1] == ' ' || value[at - 1] == '\t')) {
            value = trimmed(value.substr(0, at));
            break;
        }
    return {trimmed(line.substr(0, equals)), value, true, false};
}

// The settings that are set, as the file writes them, in the file's order.
std::vector<std::pair<std::string, std::string>> lines_of(const Settings& settings) {
    auto yes_no = [](bool flag) { return std::string(flag ? "yes" : "no"); };
    std::vector<std::pair<std::string, std::string>> lines;
    if (settings.width) lines.emplace_back("width", std::to_string(*settings.width));
    if (settings.height) lines.emplace_back("height", std::to_string(*settings.height));
    if (settings.fullscreen) lines.emplace_back("fullscreen", yes_no(*settings.fullscreen));
    if (settings.integer_scaling) lines.emplace_back("integer_scaling", yes_no(*settings.integer_scaling));
    if (settings.square_pixels) lines.emplace_back("aspect", *settings.square_pixels ? "square" : "4:3");
    if (settings.volume) lines.emplace_back("volume", std::to_string(*settings.volume));
    if (settings.muted) lines.emplace_back("mute", yes_no(*settings.muted));
    for (const std::string& name : binding_settings())
        if (auto bound = settings.bindings.find(name); bound != settings.bindings.end())
            lines.emplace_back(name, bound->second);
    return lines;
}

// The file's text with each setting of `changes` in place of the lines that
// held it (a trailing comment kept), or added at the end; every other line
// stays as the player left it.
std::string edited(std::string_view text, const Settings& changes) {
    auto lines = lines_of(changes);
    std::vector<bool> placed(lines.size(), false);
    std::string result = text.empty() ? file_heading : "";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view row = text.substr(at, end - at);
        at = end + 1;
        SettingLine line = line_of(row);
        std::size_t found = 0;
        while (found < lines.size() && !(line.setting && line.key == lines[found].first)) ++found;
        if (found == lines.size()) {
            result += std::string(row) + "\n";
            continue;
        }
        std::size_t value_end = std::size_t(line.value.data() - row.data()) + line.value.size();
        std::size_t comment = row.find('#', value_end);
        result += lines[found].first + "=" + lines[found].second;
        if (comment != std::string_view::npos) result += "  " + std::string(row.substr(comment));
        result += "\n";
        placed[found] = true;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!placed[i]) result += lines[i].first + "=" + lines[i].second + "\n";
    return result;
}

}  // namespace

std::optional<int> whole_number(std::string_view text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::filesystem::path settings_path() {
    std::filesystem::path config = config_directory();
    return config.empty() ? config : config / "keglarix.conf";
}

Settings parse_settings(std::string_view text, std::vector<std::string>* problems) {
    Settings settings;
    auto complain = [problems](int number, const std::string& what) {
        if (problems) problems->push_back("line " + std::to_string(number) + ": " + what);
    };
    int number = 0, size_line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view row = text.substr(at, end - at);
        at = end + 1;
        ++number;
        SettingLine line = line_of(row);
        if (line.blank_or_comment) continue;
        if (row.find('\0') != std::string_view::npos) complain(number, "not text");
        else if (!line.setting) complain(number, "not a setting (key=value)");
        else if (std::string wrong = take_setting(settings, line.key, line.value); !wrong.empty())
            complain(number, wrong);
        else if (line.key == "width" || line.key == "height") size_line = number;
    }
    // A size is the two together: one alone says nothing of the other.
    if (settings.width.has_value() != settings.height.has_value()) {
        complain(size_line, settings.width ? "width without height" : "height without width");
        settings.width = settings.height = std::nullopt;
    }
    return settings;
}

std::string settings_text(const Settings& settings) {
    Settings every = settings;
    // An unknown size stays unwritten: the window then opens as large as fits.
    if (!every.width || !every.height) every.width = every.height = std::nullopt;
    every.fullscreen = settings.fullscreen.value_or(false);
    every.integer_scaling = settings.integer_scaling.value_or(false);
    every.square_pixels = settings.square_pixels.value_or(false);
    every.volume = settings.volume.value_or(default_volume);
    every.muted = settings.muted.value_or(false);
    std::string text = file_heading;
    for (const auto& [key, value] : lines_of(every)) text += key + "=" + value + "\n";
    return text;
}

Settings read_settings(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
    std::string text;
    if (std::string trouble = file_text(path, text); !trouble.empty()) {
        tell_on_stderr(path.string() + ": " + trouble + "; the settings there are ignored");
        return {};
    }
    std::vector<std::string> problems;
    Settings settings = parse_settings(text, &problems);
    for (const std::string& problem : problems)
        tell_on_stderr(path.string() + ": " + problem + "; that line is ignored");
    return settings;
}

bool write_settings(const std::filesystem::path& path, const Settings& changes) {
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // As the honours table is written: under the file's lock, read afresh so
    // that another window's change stays, and put in place whole, a link
    // followed and the file's mode kept.
    StoredFile file;
    FileTrouble trouble = open_stored_file(file, path.string());
    std::string text;
    if (!trouble) {
        text.assign(std::size_t(std::min<long>(file.length, long(longest_file))), '\0');
        trouble = read_stored(file, 0, text);
    }
    if (!trouble) trouble = replace_stored(file, edited(text, changes));
    close_stored_file(file);
    if (!trouble) return true;
    tell_on_stderr(path.string() + ": cannot write the settings: " + trouble.reason);
    return false;
}

Settings overlay(Settings settings, const Settings& given) {
    if (given.width) settings.width = given.width;
    if (given.height) settings.height = given.height;
    if (given.fullscreen) settings.fullscreen = given.fullscreen;
    if (given.integer_scaling) settings.integer_scaling = given.integer_scaling;
    if (given.square_pixels) settings.square_pixels = given.square_pixels;
    if (given.volume) settings.volume = given.volume;
    if (given.muted) settings.muted = given.muted;
    for (const auto& [name, bound] : given.bindings) settings.bindings[name] = bound;
    return settings;
}

ViewSettings view_of(const Settings& settings, int scale) {
    ViewSettings view;
    view.scale = scale;
    if (settings.width && settings.height) {
        view.width = *settings.width;
        view.height = *settings.height;
    }
    view.fullscreen = settings.fullscreen.value_or(false);
    view.integer_scaling = settings.integer_scaling.value_or(false);
    view.square_pixels = settings.square_pixels.value_or(false);
    return view;
}
