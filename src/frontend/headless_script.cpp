// Headless scripts: reading the commands and key names of a script file.
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/script.h"

namespace {

// Ends the run with status 2. It throws and does not return, which lets callers use a value right
// after the test that refuses a bad one.
[[noreturn]] void bad_line(const std::string& path, int line, const std::string& message) {
    throw ProgramEnd{status_bad_argument, path + ":" + std::to_string(line) + ": " + message};
}

// Splits at runs of blanks and tabs, so leading, trailing and doubled blanks give no empty words.
// The words are views into `text` and last only as long as its characters do.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The list returned is never empty, and HeadlessFrontEnd relies on it: for a key command it takes
// keys[key_index_] without looking at the size first.
std::vector<Key> keys_of_words(const std::vector<std::string_view>& words, const std::string& path, int line) {
    std::vector<Key> keys;
    for (std::string_view word : words) {
        auto key = key_by_name(word);
        if (!key) bad_line(path, line, "unknown key \"" + std::string(word) + "\"");
        keys.push_back(*key);
    }
    if (keys.empty()) bad_line(path, line, "no keys given");
    return keys;
}

// One key for each code point, not for each byte. The loop has no step of its own: next_code_point
// moves `at` on past the character it reads.
std::vector<Key> keys_of_text(std::string_view text, const std::string& path, int line) {
    std::vector<Key> keys;
    for (std::size_t at = 0; at < text.size();) {
        auto key = typed_key(next_code_point(text, at));
        if (!key) bad_line(path, line, "a character the keyboard cannot type");
        keys.push_back(*key);
    }
    if (keys.empty()) bad_line(path, line, "no text given");
    return keys;
}

// A plain decimal number, with a fraction or an exponent if need be; -1 for
// anything else. (strtod alone would also take a sign, hex and "inf".)
double seconds_of(std::string_view word) {
    const std::string text(word);
    // The letters e and E are the only ones let through, so hex, "inf" and "nan" stop here. A
    // leading minus passes, and wait_of refuses the negative number.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos || text[0] == '+')
        return -1;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The whole word has to be used up: in "1e" or "2.5.1" strtod stops early, and the answer is
    // -1.
    return end == text.c_str() + text.size() ? seconds : -1;
}

std::int64_t wait_of(const std::vector<std::string_view>& words, const std::string& path, int line) {
    double seconds = words.size() == 1 ? seconds_of(words[0]) : -1;
    // The limit keeps the product below at most 1e15, well inside 64 bits; 2.5 gives 2500000000
    // ns.
    if (!(seconds >= 0 && seconds < 1e6)) bad_line(path, line, "wait wants seconds, such as 2.5");
    return std::llround(seconds * 1e9);
}

ScriptCommand parse_line(std::string_view text, const std::string& path, int line) {
    std::size_t verb_end = text.find_first_of(" \t");
    std::string_view verb = text.substr(0, verb_end);
    // Only the one blank after the verb is dropped, as `type` types the rest as it stands: "type
    // a" with two blanks gives a space and then an a.
    std::string_view rest = verb_end == std::string_view::npos ? "" : text.substr(verb_end + 1);
    auto words = words_of(rest);
    ScriptCommand command;
    command.line = line;
    if (verb == "key" || verb == "push") {
        command.verb = verb == "key" ? ScriptVerb::key : ScriptVerb::push;
        command.keys = keys_of_words(words, path, line);
    } else if (verb == "type") {
        command.verb = ScriptVerb::type;
        command.keys = keys_of_text(rest, path, line);
    } else if (verb == "wait" && words.size() == 1 && words[0] == "turn") {
        // The waits for a turn and for seats are tried before the plain one, which would refuse
        // "turn" as a bad number of seconds.
        command.verb = ScriptVerb::wait_turn;
    } else if (verb == "wait" && !words.empty() && words[0] == "seats") {
        command.verb = ScriptVerb::wait_seats;
        auto seats = words.size() == 2 ? whole_number(words[1], 1, 4) : std::nullopt;
        if (!seats) bad_line(path, line, "wait seats wants a number of seats from 1 to 4");
        command.seats = *seats;
    } else if (verb == "wait") {
        command.verb = ScriptVerb::wait;
        command.wait_ns = wait_of(words, path, line);
    } else if (verb == "dump") {
        command.verb = ScriptVerb::dump;
        // The name may be empty here: write_dump then writes to the standard output.
        command.file = trimmed(rest);
    } else if (verb == "png") {
        command.verb = ScriptVerb::png;
        command.file = trimmed(rest);
        if (command.file.empty()) bad_line(path, line, "png needs a file name");
    } else if (verb == "quit") {
        command.verb = ScriptVerb::quit;
        if (!words.empty()) bad_line(path, line, "quit takes nothing after it");
    } else {
        bad_line(path, line, "unknown command \"" + std::string(verb) + "\"");
    }
    return command;
}

// The next line of the text that holds a command, moved past; none at the
// end. Comments and blank lines are skipped, and `line` counts every line.
std::optional<std::string_view> next_command_line(std::string_view& text, int& line, const std::string& path) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line;
        // CR LF line ends leave the CR on the row, and `type` would take it for a character to
        // type.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
        // The emptiness test comes first, since front() needs a character. Trailing blanks stay on
        // the row for `type` to type, and a # further along is part of the command.
        if (trimmed(row).empty() || row.front() == '#') continue;
        if (row.find('\0') != std::string_view::npos) bad_line(path, line, "not a text line");
        return row;
    }
    return std::nullopt;
}

}  // namespace

// rest_ is a view into the string that text_ owns, so text_ has to be set first. Copies share that
// string, and each keeps its own place in it.
Script::Script(std::shared_ptr<const std::string> text, std::string path)
    : text_(std::move(text)), path_(std::move(path)), rest_(*text_) {
    // An editor's byte-order mark says only that the text is UTF-8.
    if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
}

std::optional<ScriptCommand> Script::next() {
    auto row = next_command_line(rest_, line_, path_);
    if (!row) return std::nullopt;
    return parse_line(*row, path_, line_);
}

// Every line is read once here to refuse a bad one before anything plays;
// the commands are read again as the run reaches them.
Script parse_script(std::shared_ptr<const std::string> text, const std::string& path) {
    Script script(std::move(text), path);
    // The copy reads ahead, so the script returned still stands at its first line.
    Script check = script;
    std::int64_t waited_ns = 0;
    while (auto command = check.next()) {
        // The sum cannot overflow before the test: one wait adds at most 1e15 ns to a sum below
        // 2^60. So 1152 waits of 999999 seconds pass, and one more is refused.
        waited_ns += command->wait_ns;
        if (waited_ns >= latest_game_ns)
            bad_line(path, command->line, "the waits add up to more game time than any game runs");
    }
    return script;
}

Script parse_script(std::string_view text, const std::string& path) {
    return parse_script(std::make_shared<const std::string>(text), path);
}
