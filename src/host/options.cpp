// The command line: options, the starting clock and the usage text.
#include <chrono>
#include <ctime>

#include "host/host.h"

namespace {

// Leaves by throwing, so the code after a failed check is not reached and callers need no error
// return.
[[noreturn]] void bad_argument(const std::string& message) {
    throw ProgramEnd{status_bad_argument, message + " (try --help)"};
}

// Two digits at `at`, no greater than `limit`.
std::optional<int> two_digits(std::string_view text, std::size_t at, int limit) {
    // Tested first, so the loop reads only characters inside the text.
    if (at + 2 > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

// The value of an option given as "--name VALUE" or "--name=VALUE".
std::string option_value(const std::vector<std::string>& arguments, std::size_t& i,
                         std::string_view name, const std::optional<std::string>& attached) {
    // An attached value counts even when empty, so "--log=" takes nothing from the next argument.
    if (attached) return *attached;
    if (i + 1 >= arguments.size()) bad_argument(std::string(name) + " needs a value");
    // `i` is the caller's own loop index: stepping it here keeps the value from being read as the
    // next option. The value is taken as it stands, even if it begins with a dash.
    return arguments[++i];
}

}  // namespace

// Gives nanoseconds since midnight, or nothing unless the whole text fits one of the two accepted
// shapes.
std::optional<std::int64_t> parse_clock(std::string_view text) {
    // The length is settled first because the fixed positions read below, up to 8, rely on it.
    if (text.size() != 8 && text.size() != 11) return std::nullopt;
    if (text[2] != ':' || text[5] != ':') return std::nullopt;
    auto hours = two_digits(text, 0, 23);
    auto minutes = two_digits(text, 3, 59);
    auto seconds = two_digits(text, 6, 59);
    // Starts at zero, not empty, so the eight-character form passes the check below; only a
    // malformed fraction empties it.
    std::optional<int> hundredths = 0;
    if (text.size() == 11) hundredths = text[8] == '.' ? two_digits(text, 9, 99) : std::nullopt;
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    // 01:02:03.04 gives 3723 seconds, then 372304 hundredths, and 3,723,040,000,000 ns on return.
    // The LL makes the sum 64-bit from the first product.
    std::int64_t centiseconds = ((*hours * 60LL + *minutes) * 60 + *seconds) * 100 + *hundredths;
    return centiseconds * 10'000'000;
}

std::int64_t time_of_day_now_ns() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Taken from the same clock reading as the seconds, so the two parts cannot fall on either
    // side of a second's change.
    auto fraction = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1'000'000'000LL;
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1'000'000'000LL +
           fraction;
}

// Reads the arguments left to right, so a repeated option keeps its last value; rules between
// options wait until all are read.
Options parse_options(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> attached;
        // Splits at the first equals sign only: "--log=a=b" becomes the name "--log" and the value
        // "a=b".
        if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            attached = name.substr(equals + 1);
            name.resize(equals);
        }
        bool takes_value = name == "--script" || name == "--clock" || name == "--log";
        if (attached && !takes_value) bad_argument(name + " takes no value");
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--script") {
            options.script_path = option_value(arguments, i, name, attached);
        } else if (name == "--log") {
            options.log_path = option_value(arguments, i, name, attached);
        } else if (name == "--clock") {
            std::string value = option_value(arguments, i, name, attached);
            options.day_start_ns = parse_clock(value);
            if (!options.day_start_ns) bad_argument("--clock wants HH:MM:SS or HH:MM:SS.hh, not \"" + value + "\"");
        } else {
            bad_argument("unknown argument \"" + arguments[i] + "\"");
        }
    }
    // Help and version skip the pairing rules below, so "--help --headless" is accepted, though a
    // bad argument anywhere has already thrown.
    if (options.help || options.version) return options;
    // Checked after the loop so that --script and --headless may come in either order.
    if (options.headless && options.script_path.empty()) bad_argument("--headless needs --script FILE");
    if (!options.headless && !options.script_path.empty()) bad_argument("--script needs --headless");
    return options;
}

std::string usage_text() {
    return "usage: keglarix [--clock HH:MM:SS[.hh]] [--log FILE]\n"
           "       keglarix --headless --script FILE [--clock HH:MM:SS[.hh]] [--log FILE]\n"
           "       keglarix --help | --version\n"
           "\n"
           "Ten-pin bowling for one to four players. With no option the game opens in a window.\n"
           "\n"
           "  --headless         play without a window, from a script of keys and commands\n"
           "  --script FILE      the script a headless run plays (see README.md)\n"
           "  --clock TIME       the time of day at which the game's clock starts\n"
           "                     (default: now); the same script and clock give the same run\n"
           "  --log FILE         write the game's events to FILE, one JSON object a line\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "Exit status: 0 normal end, 1 runtime error, 2 bad argument or script line.\n";
}
