// The game's log: JSON Lines written to a file the front end opened.
#include "control/game_log.h"

#include <charconv>
#include <cmath>

#include "screen/screen.h"

namespace {

std::FILE* log_file = nullptr;

// A number as JSON: the shortest text that reads back to the same value
// (a value held in single precision prints as that float).
void append_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    std::to_chars_result done;
    float single = static_cast<float>(value);
    if (static_cast<double>(single) == value)
        done = std::to_chars(buffer, buffer + sizeof buffer, single);
    else
        done = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, done.ptr);
}

// A game text as a JSON string: code page 437 bytes become UTF-8.
void append_string(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else if (byte >= 0x80) {
            out += cp437_to_utf8(byte);
        } else {
            out += c;
        }
    }
    out += '"';
}

template <typename T, typename Append>
void append_list(std::string& out, const std::vector<T>& items, Append append) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        append(out, items[i]);
    }
    out += ']';
}

void append_value(std::string& out, const LogValue& value) {
    const auto& v = value.value;
    if (auto* number = std::get_if<double>(&v)) {
        append_number(out, *number);
    } else if (auto* text = std::get_if<std::string>(&v)) {
        append_string(out, *text);
    } else if (auto* flag = std::get_if<bool>(&v)) {
        out += *flag ? "true" : "false";
    } else if (auto* numbers = std::get_if<std::vector<double>>(&v)) {
        append_list(out, *numbers, append_number);
    } else if (auto* texts = std::get_if<std::vector<std::string>>(&v)) {
        append_list(out, *texts, [](std::string& o, const std::string& s) { append_string(o, s); });
    }
}

// Game seconds since the program started, to the millisecond.
void append_time(std::string& out) {
    long long millis = game_time_ns() / 1'000'000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", millis / 1000, millis % 1000);
    out += buffer;
}

}  // namespace

void open_game_log(std::FILE* file) { log_file = file; }

bool game_log_open() { return log_file != nullptr; }

void log_event(std::string_view event, const std::vector<LogField>& fields) {
    if (!log_file) return;
    std::string line = "{\"t\": ";
    append_time(line);
    line += ", \"event\": ";
    append_string(line, event);
    for (const LogField& field : fields) {
        line += ", ";
        append_string(line, field.name);
        line += ": ";
        append_value(line, field.value);
    }
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), log_file);
    std::fflush(log_file);
}
