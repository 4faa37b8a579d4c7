// One line of the game log read back: a flat JSON object of numbers, texts,
// flags and lists of them. Anything else is not a line the game writes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct LogItem {
    std::variant<std::nullptr_t, double, std::string, bool, std::vector<LogItem>> value;
};

struct LogLine {
    std::map<std::string, LogItem, std::less<>> fields;

    std::string event() const { return text("event"); }
    double number(std::string_view name) const;     // NaN when missing
    std::string text(std::string_view name) const;  // "" when missing
    bool flag(std::string_view name) const;
    std::vector<double> numbers(std::string_view name) const;
    std::vector<std::string> texts(std::string_view name) const;
};

// Reads one line; nothing when it is not one well-formed JSON object.
std::optional<LogLine> read_log_line(std::string_view line);
// Reads a whole log, and the lines of one event in it; a line that is not one
// the game writes throws std::runtime_error naming it.
std::vector<LogLine> read_log(std::string_view text);
std::vector<LogLine> log_events(std::string_view text, std::string_view event);
// The same for a log still being written: its last line counts once whole.
std::vector<LogLine> log_events_so_far(std::string_view text, std::string_view event);
