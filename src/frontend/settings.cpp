// The window's settings file: a few key=value lines kept between runs.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/settings.h"
#include "frontend/user_files.h"

namespace {

// A settings file is a few lines; anything far longer is no settings file.
constexpr std::size_t longest_file = 64 * 1024;

[[noreturn]] void damaged(int line, const std::string& what) {
    throw ProgramEnd{status_runtime_error, "line " + std::to_string(line) + ": " + what};
}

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

// The whole of a file; throws ProgramEnd with the reason it cannot be read.
std::string file_text(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw ProgramEnd{status_runtime_error, std::strerror(errno)};
    std::string text(longest_file + 1, '\0');
    std::size_t count = std::fread(text.data(), 1, text.size(), file);
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error) throw ProgramEnd{status_runtime_error, std::strerror(error)};
    if (count > longest_file) throw ProgramEnd{status_runtime_error, "too long for a settings file"};
    text.resize(count);
    return text;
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

Settings parse_settings(std::string_view text) {
    Settings settings;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.find('\0') != std::string_view::npos) damaged(number, "not text");
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) damaged(number, "not a setting (key=value)");
        std::string wrong = take_setting(settings, trimmed(line.substr(0, equals)),
                                         trimmed(line.substr(equals + 1)));
        if (!wrong.empty()) damaged(number, wrong);
    }
    return settings;
}

std::string settings_text(const Settings& settings) {
    auto yes_no = [](const std::optional<bool>& flag) { return flag.value_or(false) ? "yes" : "no"; };
    std::string text =
        "# KEGLARIX settings, written by the window when one changes.\n"
        "# The command line wins for a run; see keglarix(6).\n";
    // An unknown size stays unwritten: the window then opens as large as fits.
    if (settings.width && settings.height)
        text += "width=" + std::to_string(*settings.width) + "\nheight=" + std::to_string(*settings.height) + "\n";
    text += std::string("fullscreen=") + yes_no(settings.fullscreen) + "\n";
    text += std::string("integer_scaling=") + yes_no(settings.integer_scaling) + "\n";
    text += std::string("aspect=") + (settings.square_pixels.value_or(false) ? "square" : "4:3") + "\n";
    text += "volume=" + std::to_string(settings.volume.value_or(default_volume)) + "\n";
    text += std::string("mute=") + yes_no(settings.muted) + "\n";
    for (const std::string& name : binding_settings())
        if (auto bound = settings.bindings.find(name); bound != settings.bindings.end())
            text += name + "=" + bound->second + "\n";
    return text;
}

Settings read_settings(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) return {};
    try {
        return parse_settings(file_text(path));
    } catch (const ProgramEnd& trouble) {
        std::fprintf(stderr, "%s: %s: %s; the settings there are ignored\n", program_name, path.c_str(),
                     trouble.message.c_str());
        return {};
    }
}

bool write_settings(const std::filesystem::path& path, const Settings& settings) {
    if (path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Written beside it and renamed over it: the file is whole at every moment.
    std::string passing = path.string() + ".new-" + std::to_string(getpid());
    std::string text = settings_text(settings);
    int reason = 0;
    std::FILE* file = std::fopen(passing.c_str(), "wb");
    if (!file) reason = errno;
    if (file && std::fwrite(text.data(), 1, text.size(), file) != text.size()) reason = errno;
    if (file && std::fclose(file) != 0 && !reason) reason = errno;
    if (!reason && std::rename(passing.c_str(), path.c_str()) == 0) return true;
    if (!reason) reason = errno;
    std::remove(passing.c_str());
    std::fprintf(stderr, "%s: %s: cannot write the settings: %s\n", program_name, path.c_str(),
                 std::strerror(reason));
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
