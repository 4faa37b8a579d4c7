// The command line: options, the starting clock and the usage text.
#include <charconv>
#include <chrono>
#include <ctime>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/settings.h"

namespace {

// Ends the run with status 2: main catches the end, prints its message and returns the status.
// Callers use a value straight after the test that refuses a bad one, as this does not return.
[[noreturn]] void bad_argument(const std::string& message) {
    throw ProgramEnd{status_bad_argument, message + " (try --help)"};
}

// Two digits at `at`, no greater than `limit`.
std::optional<int> two_digits(std::string_view text, std::size_t at, int limit) {
    if (at + 2 > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Each digit moves the one before it up a place: "37" gives 3, then 3 * 10 + 7 = 37. Signs
        // and blanks are refused above, so the value lies from 0 to 99 before `limit` is applied.
        value = value * 10 + (text[i] - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

// The value of an option given as "--name VALUE" or "--name=VALUE".
std::string option_value(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name,
                         const std::optional<std::string>& attached) {
    // An attached value counts even when it is empty: "--log=" gives an empty path, which open_log
    // takes for no log.
    if (attached) return *attached;
    if (i + 1 >= arguments.size()) bad_argument(std::string(name) + " needs a value");
    // Steps `i` onto the value, so that the loop in parse_options goes on after it. The argument
    // is taken whatever it looks like: "--log --mute" names a log file called --mute.
    return arguments[++i];
}

}  // namespace

// Gives the nanoseconds since midnight, or nothing for a text of another shape. Each field needs
// both its digits: "9:05:00" is refused for its length.
std::optional<std::int64_t> parse_clock(std::string_view text) {
    // The length is settled first, as the tests below index the text at 2, 5 and 8.
    if (text.size() != 8 && text.size() != 11) return std::nullopt;
    if (text[2] != ':' || text[5] != ':') return std::nullopt;
    auto hours = two_digits(text, 0, 23);
    auto minutes = two_digits(text, 3, 59);
    auto seconds = two_digits(text, 6, 59);
    // Zero stands for the hundredths the short form leaves out. A long form without its dot clears
    // it and is refused together with the other bad fields.
    std::optional<int> hundredths = 0;
    if (text.size() == 11) hundredths = text[8] == '.' ? two_digits(text, 9, 99) : std::nullopt;
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    // 01:02:03.45 is 3723 seconds, so 372345 hundredths, and at 10000000 ns each that makes
    // 3723450000000 ns.
    std::int64_t centiseconds = ((*hours * 60LL + *minutes) * 60 + *seconds) * 100 + *hundredths;
    return centiseconds * 10'000'000;
}

// The local wall clock as nanoseconds since midnight. run_headless starts the game from it when no
// --clock is given, so such a run depends on when it was started.
std::int64_t time_of_day_now_ns() {
    using namespace std::chrono;
    // One reading serves both the seconds and the fraction; two readings could fall on either side
    // of a second's end and not belong together.
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The tm fields stop at whole seconds, so the part below a second comes from the time since
    // the epoch. At 13:00:05.25 the fields give 46805 seconds and this adds 250000000 ns.
    auto fraction = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1'000'000'000LL;
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1'000'000'000LL + fraction;
}

namespace {

// The whole number from `low` to `high` an option's value gives.
int number_of(const std::string& name, const std::string& value, int low, int high) {
    // Both limits are allowed values: --scale 16 is taken, and 17 is refused with the limits in
    // the message.
    std::optional<int> number = whole_number(value, low, high);
    if (!number)
        bad_argument(name + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + value + "\"");
    return *number;
}

// Sets a window setting an option without a value stands for; false when it is none.
bool set_window_flag(Settings& settings, const std::string& name) {
    // The options come in pairs that write true and false to one setting, so the later of a pair
    // on the command line wins. The settings are optionals, and one that no option names is left
    // untouched. --no-aspect writes true because the setting is its opposite, square pixels.
    struct Flag {
        const char* name;
        std::optional<bool> Settings::*setting;
        bool value;
    } flags[] = {
        {"--fullscreen", &Settings::fullscreen, true},
        {"--windowed", &Settings::fullscreen, false},
        {"--integer-scaling", &Settings::integer_scaling, true},
        {"--no-integer-scaling", &Settings::integer_scaling, false},
        {"--no-aspect", &Settings::square_pixels, true},
        {"--aspect", &Settings::square_pixels, false},
    };
    for (const Flag& flag : flags)
        if (name == flag.name) {
            // The dot in flag.setting binds tighter than .*, so this reads as
            // settings.*(flag.setting).
            settings.*flag.setting = flag.value;
            return true;
        }
    return false;
}

// Sets the flag an option without a value stands for; false when it is none.
bool set_flag(Options& options, const std::string& name) {
    // The flags found here can only be turned on. A name that is none of them leaves a null
    // pointer and goes on to set_window_flag.
    bool* flag = name == "--help" || name == "-h" ? &options.help
                 : name == "--version"            ? &options.version
                 : name == "--headless"           ? &options.headless
                 : name == "--mute"               ? &options.mute
                                                  : nullptr;
    if (flag) *flag = true;
    return flag != nullptr || set_window_flag(options.settings, name);
}

// Sets what an option with a value stands for; false when it is none.
bool set_value(Options& options, const std::string& name, const std::string& value) {
    // An option given twice keeps its last value. An option that takes a value needs a branch here
    // as well as its entry in option_table, because parse_options does not look at the false
    // returned for a name this chain lacks.
    if (name == "--script") options.script_path = value;
    else if (name == "--log") options.log_path = value;
    else if (name == "--record") options.record_path = value;
    else if (name == "--replay") options.replay_path = value;
    else if (name == "--join") options.join_url = value;
    else if (name == "--submit") options.submit_url = value;
    else if (name == "--honours") {
        // An empty name would pass for no --honours at all: refuse_table_for_replay, for one,
        // returns at once on an empty path.
        if (value.empty()) bad_argument("--honours wants a file name");
        options.honours_path = value;
    } else if (name == "--scale") options.scale = number_of(name, value, 1, 16);
    else if (name == "--volume") options.settings.volume = number_of(name, value, 0, 100);
    else if (name == "--clock") {
        // An unreadable time leaves the option empty, which elsewhere means that no clock was
        // given; the next line refuses it before it can be taken for that.
        options.day_start_ns = parse_clock(value);
        if (!options.day_start_ns) bad_argument("--clock wants HH:MM:SS or HH:MM:SS.hh, not \"" + value + "\"");
    } else return false;
    return true;
}

// Names have to match whole: "--vol" does not stand for --volume. The pointer leads into the
// static option_table, so it stays good for the whole run; null means there is no such option.
const OptionName* option_named(const std::string& name) {
    for (const OptionName& option : option_names())
        if (name == option.name) return &option;
    return nullptr;
}

// Options that cannot go together, or that need another.
void check_combination(const Options& options) {
    // Called once, after the last argument, so the order of the options does not matter. An empty
    // path counts as an option not given.
    bool has_script = !options.script_path.empty(), has_replay = !options.replay_path.empty();
    if (has_script && has_replay) bad_argument("--script and --replay cannot go together");
    // Together with the test on --join below, which rules out a replay, this means that a headless
    // join needs a script.
    if (options.headless && !has_script && !has_replay)
        bad_argument("--headless needs --script FILE or --replay FILE");
    if (!options.headless && has_script) bad_argument("--script needs --headless");
    // The clock is tested for being there, not for its value: --clock 00:00:00 is 0 ns and still
    // counts as given.
    if (has_replay && options.day_start_ns) bad_argument("--clock cannot go with --replay, which has its own");
    if (has_replay && !options.record_path.empty()) bad_argument("--record cannot go with --replay");
    if (!options.join_url.empty() && (has_replay || options.day_start_ns))
        bad_argument("--join plays the room's game: it cannot go with --replay or --clock");
    if (!options.submit_url.empty() &&
        (options.headless || has_script || has_replay || !options.join_url.empty() || !options.log_path.empty() ||
         !options.record_path.empty()))
        bad_argument("--submit URL FILE sends a replay and plays nothing: it goes with no other option");
}

// The one list behind both the parser and the shell completion. The second field tells
// parse_options whether a value follows, and its kind chooses what the completion offers: file
// names for a file, nothing for a number, a time or an address. A new entry also needs its place
// in set_value, set_flag or set_window_flag, and its lines in usage_text.
constexpr OptionName option_table[] = {
    {"--scale", OptionName::number},
    {"--fullscreen", OptionName::none},
    {"--windowed", OptionName::none},
    {"--integer-scaling", OptionName::none},
    {"--no-integer-scaling", OptionName::none},
    {"--no-aspect", OptionName::none},
    {"--aspect", OptionName::none},
    {"--volume", OptionName::number},
    {"--mute", OptionName::none},
    {"--headless", OptionName::none},
    {"--script", OptionName::file},
    {"--clock", OptionName::time},
    {"--log", OptionName::file},
    {"--record", OptionName::file},
    {"--replay", OptionName::file},
    {"--join", OptionName::address},
    {"--submit", OptionName::address},
    {"--honours", OptionName::file},
    {"--help", OptionName::none},
    {"-h", OptionName::none},
    {"--version", OptionName::none},
};

// The names of the options that take a value of a kind, between bars, as a
// case pattern of the shell.
std::string shell_pattern(OptionName::Value value) {
    // For OptionName::number this gives "--scale | --volume". A kind that no option had would give
    // an empty string and leave the completion's case without a pattern.
    std::string pattern;
    for (const OptionName& option : option_table)
        if (option.value == value) pattern += (pattern.empty() ? "" : " | ") + std::string(option.name);
    return pattern;
}

}  // namespace

std::span<const OptionName> option_names() {
    return option_table;
}

std::string bash_completion_script() {
    std::string words;
    for (const OptionName& option : option_table) words += (words.empty() ? "" : " ") + std::string(option.name);
    // In the shell script, _init_completion -s splits "--log=fi" into the option and the part
    // typed so far, so both ways of giving a value reach the same case. Past the case, $split is
    // true only after a name outside its patterns, and then nothing is offered.
    return "# Bash completion of keglarix(6)'s options. Made from the program's option\n"
           "# table (cmake --build build --target completion); not edited by hand.\n"
           "# shellcheck shell=bash\n"
           "_keglarix() {\n"
           "    # shellcheck disable=SC2034  # words and cword: for the helpers\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n"
           "    case $prev in\n"
           "    " +
           shell_pattern(OptionName::file) +
           ")\n"
           "        _filedir\n"
           "        return\n"
           "        ;;\n"
           "    " +
           shell_pattern(OptionName::number) + " | " + shell_pattern(OptionName::time) + " | " +
           shell_pattern(OptionName::address) +
           ")\n"
           "        return\n"
           "        ;;\n"
           "    esac\n"
           "    $split && return\n"
           "    mapfile -t COMPREPLY < <(compgen -W '" +
           words +
           "' -- \"$cur\")\n"
           "}\n"
           "complete -F _keglarix keglarix\n";
}

// Reads from left to right: each argument is parted from an attached value, looked up, and sent on
// to set_value or set_flag. The first bad argument throws, so the caller gets complete options or
// none.
Options parse_options(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> attached;
        // Cuts at the first equals sign, so a value may hold more of them: "--log=a=b" names the
        // file a=b. A short option is not cut: "-h=1" is looked up whole and refused.
        if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            // The value is copied out before the resize cuts it off the name.
            attached = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionName* option = option_named(name);
        if (!option) {
            // Quotes the argument as it was typed, since `name` may have lost its value by now.
            bad_argument("unknown argument \"" + arguments[i] + "\"");
        } else if (option->value != OptionName::none) {
            // --submit takes two values. This call reads the address, attached or not; the one
            // below reads the file from the argument after it, which is why it passes no attached
            // value.
            set_value(options, name, option_value(arguments, i, name, attached));
            // The replay's file follows a server's address.
            if (name == "--submit") options.submit_path = option_value(arguments, i, "--submit URL", std::nullopt);
        } else if (attached) {
            // Refused rather than dropped: "--mute=0" would otherwise set the flag it seems to
            // clear.
            bad_argument(name + " takes no value");
        } else {
            set_flag(options, name);
        }
    }
    // main prints the help or the version and ends, so it does not matter whether the other
    // options could run together: "--help --headless" shows the help. An unknown argument has been
    // refused before this point.
    if (!options.help && !options.version) check_combination(options);
    return options;
}

// Written by hand and not drawn from option_table, so the limits given here have to be kept in
// step with those in set_value. main prints the text as it is: its last line carries its own line
// end, while main adds one to the version.
std::string usage_text() {
    return "usage: keglarix [OPTIONS]                  play in a window\n"
           "       keglarix --headless --script FILE  play a script without a window\n"
           "       keglarix --replay FILE [--headless] play back a recorded game\n"
           "       keglarix --join URL                play in a room of keglarix-server\n"
           "\n"
           "Ten-pin bowling for one to four players.\n"
           "\n"
           "Window:\n"
           "  --scale N          a window N times 320 x 240 (default: the size it last had,\n"
           "                     else the largest that fits)\n"
           "  --fullscreen       start on the whole desktop (Alt+Enter or F11 toggles it)\n"
           "  --windowed         start in a window\n"
           "  --integer-scaling  every pixel a block of whole window pixels, all one size, never\n"
           "                     blended, as near 4:3 as whole blocks come (square pixels with\n"
           "                     --no-aspect); black around it (--no-integer-scaling: not;\n"
           "                     Ctrl+F11 toggles it)\n"
           "  --no-aspect        square pixels (320 x 200) instead of the monitor's 4:3\n"
           "                     (--aspect: 4:3; Ctrl+F12 toggles it)\n"
           "  --volume N         loudness from 0 to 100 (default 100; Alt+Up, Alt+Down)\n"
           "  --mute             no sound, whatever the game is told\n"
           "                     These are kept in the settings file (below) when changed\n"
           "                     in the window; given here they win for this run.\n"
           "Runs:\n"
           "  --headless         no window and no sound: play --script or --replay\n"
           "  --script FILE      the keys and commands a headless run plays (see README.md)\n"
           "  --clock TIME       the time of day (HH:MM:SS or HH:MM:SS.hh) at which the game's\n"
           "                     clock starts (default: now); same script and clock, same run\n"
           "  --log FILE         write the game's events to FILE (\"-\": the standard output),\n"
           "                     one JSON object a line\n"
           "  --record FILE      write a replay of this run to FILE\n"
           "  --replay FILE      play back a replay written with --record\n"
           "  --join URL         play in a room of keglarix-server (http://HOST:PORT/rooms/CODE):\n"
           "                     in the window, whose turn it is in its title; with --headless\n"
           "                     --script, the script's keys for this client's seat, \"wait\n"
           "                     turn\" until the game asks this seat; --log and --record as\n"
           "                     in any run\n"
           "  --submit URL FILE  send the replay FILE to the world table of keglarix-server at\n"
           "                     URL (http://HOST:PORT), which runs it again and enters its\n"
           "                     scores; prints the answer; status 0 entered, 3 refused, 4\n"
           "                     entered already, 1 no answer\n"
           "  --honours FILE     keep the honours table in FILE (with --replay: write the\n"
           "                     table the replay ends with there, into a new file or one\n"
           "                     holding the table the replay starts from; else it writes\n"
           "                     none)\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "Keys: Up/Down aim, Enter bowls, Left/Right curve, Esc ends practice or asks to end,\n"
           "S shows the honours, C and P change colours. A gamepad plays too: D-pad or\n"
           "left stick the arrows, A/Start Enter, B/Back Esc, Y and X the keys Y and N.\n"
           "Alt+M turns the sound off and on. Other keys and buttons may be bound to the\n"
           "game's in the settings file (see keglarix.conf(5)).\n"
           "\n"
           "Files:\n"
           "  honours table  --honours FILE; else keglarix.scr in the current directory if\n"
           "                 there is one (always, headless); else\n"
           "                 $XDG_DATA_HOME/keglarix/keglarix.scr (~/.local/share/keglarix)\n"
           "  screenshots    F12: $XDG_DATA_HOME/keglarix/screenshots/keglarix-NNNN.png\n"
           "  settings       $XDG_CONFIG_HOME/keglarix/keglarix.conf (~/.config/keglarix)\n"
           "\n"
           "Exit status: 0 normal end, 1 runtime error, 2 bad argument, script or replay.\n";
}
