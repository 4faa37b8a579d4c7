// The game's log: one JSON object a line for every event worth following from
// outside (balls, totals, prompts, set-up, honours). Written only when a front
// end has opened it; the game itself never reads it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct LogValue {
    // A number, a text, a flag, or a list of numbers or texts.
    std::variant<double, std::string, bool, std::vector<double>, std::vector<std::string>> value;
    LogValue(double v) : value(v) {}
    LogValue(int v) : value(double(v)) {}
    LogValue(bool v) : value(v) {}
    LogValue(const char* v) : value(std::string(v)) {}
    LogValue(std::string v) : value(std::move(v)) {}
    LogValue(std::vector<double> v) : value(std::move(v)) {}
    LogValue(std::vector<std::string> v) : value(std::move(v)) {}
};

struct LogField {
    std::string_view name;
    LogValue value;
};

// Starts logging to the file (nullptr stops it). The log does not own it.
void open_game_log(std::FILE* file);
bool game_log_open();
// The file the log goes to; nullptr when none.
std::FILE* game_log_file();
// Writes {"t": game seconds, "event": event, fields...} and a newline.
void log_event(std::string_view event, const std::vector<LogField>& fields);
