// The game's log: JSON Lines written to a file the front end opened.
#include "control/game_log.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "screen/screen.h"

namespace {

PER_GAME std::FILE* log_file = nullptr;

// The shortest decimal digits that read back as `value` (finite, above 0),
// and the power of ten of the first: value ~ d.ddd x 10^exponent. Made with
// printf and strtod alone (whole numbers with their own digits), so that
// every C++ library prints the same bytes.
struct Digits {
    std::string digits;
    int exponent = 0;
};

template <typename Real>
Real read_back(const char* text) {
    if constexpr (std::is_same_v<Real, float>) return std::strtof(text, nullptr);
    else return std::strtod(text, nullptr);
}

// Below 2^24 whole numbers are held exactly in single and in double
// precision, at most one apart.
constexpr double exact_whole_limit = 16777216.0;

// The shortest digits of a whole number below that limit: its own, as no
// shorter digits read back to it. The log's numbers are mostly such, and
// printf and strtod are slow where long double is done in software (the page).
Digits whole_digits(long whole) {
    Digits result{std::to_string(whole), 0};
    result.exponent = static_cast<int>(result.digits.size()) - 1;
    while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
    return result;
}

template <typename Real>
Digits shortest_digits(Real value) {
    if (value < exact_whole_limit && value == std::floor(value)) return whole_digits(static_cast<long>(value));
    char buffer[48];
    for (int precision = 1;; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, static_cast<double>(value));
        if (read_back<Real>(buffer) == value || precision == std::numeric_limits<Real>::max_digits10) break;
    }
    Digits result;
    const char* at = buffer;
    for (; *at != 'e'; ++at)
        if (*at != '.') result.digits += *at;
    result.exponent = std::atoi(at + 1);
    return result;
}

// As std::to_chars writes a number without a format: the shortest of the
// fixed and the scientific forms of its shortest digits, fixed on a tie (a
// whole number in fixed form shows its exact value).
template <typename Real>
void append_shortest(std::string& out, Real value) {
    if (std::signbit(value)) out += '-';
    value = std::fabs(value);
    if (value == 0) {
        out += '0';
        return;
    }
    const auto [digits, exponent] = shortest_digits(value);
    const int count = static_cast<int>(digits.size());
    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    scientific += exponent < 0 ? "e-" : "e+";
    if (std::abs(exponent) < 10) scientific += '0';
    scientific += std::to_string(std::abs(exponent));
    std::string fixed;
    if (exponent >= count - 1 && value < exact_whole_limit) {
        fixed = std::to_string(static_cast<long>(value));
    } else if (exponent >= count - 1) {
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    } else {
        fixed = "0." + std::string(-exponent - 1, '0') + digits;
    }
    out += fixed.size() <= scientific.size() ? fixed : scientific;
}

// A number as JSON: the shortest text that reads back to the same value
// (a value held in single precision prints as that float).
void append_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    float single = static_cast<float>(value);
    if (static_cast<double>(single) == value) append_shortest(out, single);
    else append_shortest(out, value);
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
    const long long millis = game_time_ns() / 1'000'000;
    const std::string thousandths = std::to_string(millis % 1000);
    out += std::to_string(millis / 1000);
    out += '.';
    if (thousandths.size() < 3) out.append(3 - thousandths.size(), '0');
    out += thousandths;
}

}  // namespace

void open_game_log(std::FILE* file) {
    log_file = file;
}

bool game_log_open() {
    return log_file != nullptr;
}

std::FILE* game_log_file() {
    return log_file;
}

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
