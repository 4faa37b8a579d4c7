// The front ends: the command line, the headless script runner, the SDL2
// window, and the picture files they write. Each one attaches itself to the
// modelled PC, runs the game and turns its end into the program's exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/pc.h"

// Exit statuses: a normal end, a runtime error, a bad argument or script line.
inline constexpr int status_normal = 0;
inline constexpr int status_runtime_error = 1;
inline constexpr int status_bad_argument = 2;

inline constexpr const char* program_name = "keglarix";
inline constexpr const char* version_line = "KEGLARIX " KEGLARIX_VERSION;

// ---- Command line -------------------------------------------------------------

// How the window shows the PC's picture.
struct ViewSettings {
    int scale = 0;              // window N x 320 x 240; 0: as below
    int width = 0, height = 0;  // the window's size; 0: the largest multiple that fits
    bool fullscreen = false;
    bool integer_scaling = false;  // whole multiples only
    bool square_pixels = false;    // 320 x 200 instead of 4:3
};

// What the window keeps between runs, or what a command line gave for one
// run; each is empty where nothing was said.
struct Settings {
    std::optional<int> width{}, height{};
    std::optional<bool> fullscreen{}, integer_scaling{}, square_pixels{};
    std::optional<int> volume{};  // 0 to 100
};

inline constexpr int default_volume = 100;

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool mute = false;
    int scale = 0;      // --scale
    Settings settings;  // the window's, given for this run
    std::string script_path;
    std::string log_path;
    std::string record_path;
    std::string replay_path;
    std::string join_url;                      // --join: the room of a server
    std::string honours_path;                  // --honours
    std::string table_path;                    // the table the run reads and writes; empty: none
    std::optional<std::int64_t> day_start_ns;  // --clock, else the real time of day
    std::string input_text;                    // the script or replay, read before any output is opened
};

// Reads the arguments; a bad one throws ProgramEnd with status 2 and a message.
Options parse_options(const std::vector<std::string>& arguments);
// The whole number a text is, when it is one from `low` to `high`.
std::optional<int> whole_number(std::string_view text, int low, int high);
// "HH:MM:SS" or "HH:MM:SS.hh" as nanoseconds after midnight.
std::optional<std::int64_t> parse_clock(std::string_view text);
// The present local time of day, nanoseconds after midnight.
std::int64_t time_of_day_now_ns();
std::string usage_text();

// ---- A player's files -------------------------------------------------------------

// $XDG_DATA_HOME/keglarix (~/.local/share/keglarix); empty without a home.
std::filesystem::path data_directory();
// $XDG_CONFIG_HOME/keglarix (~/.config/keglarix); empty without a home.
std::filesystem::path config_directory();
// Where F12 puts its pictures: the data directory's "screenshots".
std::filesystem::path screenshot_directory();
// The honours table of a run: the file --honours names; else keglarix.scr here
// when it exists or the front end keeps no user folder; else the one in the
// data directory (made when missing).
std::string honours_file(const Options& options, bool in_user_folder);

// ---- Settings -------------------------------------------------------------------

// The settings file, keglarix.conf in the config directory; empty without one.
std::filesystem::path settings_path();
// The settings a file's text holds; throws ProgramEnd (status 1) with
// "line N: what is wrong" for a damaged one.
Settings parse_settings(std::string_view text);
// The file's text for the settings: every one, with its default where unset.
std::string settings_text(const Settings& settings);
// Reads the settings file: nothing when it is missing; a file that cannot be
// read or is damaged is named in one line on stderr and ignored.
Settings read_settings(const std::filesystem::path& path);
// Puts the settings file in place whole (its folder made when missing); a
// failure is one line on stderr.
bool write_settings(const std::filesystem::path& path, const Settings& settings);
// The settings with those of `given` in their place where it has them.
Settings overlay(Settings settings, const Settings& given);
// The window's view for the settings and a --scale.
ViewSettings view_of(const Settings& settings, int scale);

// ---- Running the game -----------------------------------------------------------

// Powers the PC on with the front end attached and runs the game until it ends.
ProgramEnd run_program(std::int64_t day_start_ns, FrontEnd& front_end);
// The same, writing a replay of the run when the options ask for one.
ProgramEnd run_and_record(const Options& options, std::int64_t day_start_ns, FrontEnd& front_end);
class ReplayFrontEnd;
// A front end's run: the replay's, when it plays one (its keys come through
// `front_end`), else the player's, recorded when the options ask.
ProgramEnd run_replay_or_play(const Options& options, const ReplayFrontEnd* replay, FrontEnd& front_end);
// Drops the tones nobody plays, so that a silent run does not pile them up.
void discard_tones();
// Prints the message of an end, if any, on stderr in one line.
void report_end(const ProgramEnd& end);

// ---- Headless scripts -------------------------------------------------------------

enum class ScriptVerb { key, type, push, wait, wait_turn, wait_seats, dump, png, quit };

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::quit;
    std::vector<Key> keys;     // key, type, push
    std::int64_t wait_ns = 0;  // wait
    int seats = 0;             // wait seats
    std::string file;          // dump (empty: standard output), png
    int line = 0;
};

// Later than any game runs (some 36 years): the game's clock must never
// overflow on its way to a time a script or replay asks for.
inline constexpr std::int64_t latest_game_ns = std::int64_t(1) << 60;

struct Script {
    std::string path;
    std::vector<ScriptCommand> commands;
};

// Parses a script's text; a bad line throws ProgramEnd with status 2 and
// "PATH:LINE: what is wrong".
Script parse_script(std::string_view text, const std::string& path);
// Reads and parses a script file.
Script load_script(const std::string& path);
// The whole text of a script or replay file (`kind` names it in messages); one
// that is missing, not a file or pipe, empty, binary or over 64 MB throws
// ProgramEnd with status 2 and "PATH: what is wrong".
std::string read_input_file(const std::string& path, const std::string& kind);
// Reads the script or replay of a run into the options, first refusing an
// output that would be written over it (status 2).
void read_inputs(Options& options);
// Decodes the UTF-8 character at `at` and moves past it; U+FFFD when malformed.
char32_t next_code_point(std::string_view text, std::size_t& at);
// The key that types a character, in code page 437; none for control
// characters and characters the code page lacks.
std::optional<Key> typed_key(char32_t code_point);
// A key by its script name (Enter, Esc, Up, F1, Home, Tab, Ctrl+A, ..., or one
// character).
std::optional<Key> key_by_name(std::string_view name);
// Ctrl with a letter: the control character of the letter, with its scan code.
std::optional<Key> control_key(char letter);

// Plays a script: its keys at the game's waits, its pushes as soon as they
// are due, its waits on the game's clock.
class HeadlessFrontEnd : public FrontEnd {
public:
    explicit HeadlessFrontEnd(Script script);
    void await_key() override;
    void keep_pace() override;

protected:
    // Puts the script's keys into the game, at a wait for a key or while it
    // is busy; a client of a room sends them to the server as well.
    virtual void give_keys(const std::vector<Key>& keys, bool at_wait);
    const ScriptCommand* current() const;
    void next_command();
    // Carries out a command at a wait for a key; true when a key is now queued.
    bool carry_out_at_wait(const ScriptCommand& command);
    // The pushes and the waits run out while the game is busy.
    void carry_out_when_busy();

private:
    void write_dump(const ScriptCommand& command) const;
    void write_png_of(const ScriptCommand& command) const;

    Script script_;
    std::size_t index_ = 0;
    std::size_t key_index_ = 0;       // within a key or type command
    std::int64_t wait_start_ns_ = 0;  // when the current wait was reached
    bool awaiting_ = false;
};

int run_headless(const Options& options);

// ---- Replays ---------------------------------------------------------------------

// One thing the front end did to the PC: at a wait for a key (entered at
// `at_ns`), the clock moved on to `until_ns` and the keys went in; or while
// the game was busy, at `at_ns`, the keys went in; or the program was ended
// there.
struct ReplayEvent {
    enum Kind { await, busy, quit_at_await, quit_when_busy } kind = await;
    std::int64_t at_ns = 0;
    std::int64_t until_ns = 0;
    std::vector<Key> keys;
    int line = 0;
};

struct Replay {
    std::string path;
    std::int64_t day_start_ns = 0;
    std::vector<ReplayEvent> events;
    std::string honours;  // the honours file as the recorded run found it
};

// A key as a replay writes it, "CHARACTER:SCAN", and back.
std::string key_text(const Key& key);
std::optional<Key> parse_key(std::string_view word);
// The first lines of a replay: its format, the clock and the honours file
// the run starts from.
std::string replay_head(std::int64_t day_start_ns, const std::string& honours);
// An event as its line of a replay (no newline), and a line as its event (a
// bad one throws ProgramEnd with status 2, naming the path and line number).
std::string replay_line(const ReplayEvent& event);
ReplayEvent parse_replay_line(std::string_view line, const std::string& path, int number);
// Parses a replay's text; anything wrong throws ProgramEnd with status 2.
Replay parse_replay(std::string_view text, const std::string& path);
// Reads a replay file: a missing, empty, binary or enormous one is refused.
Replay load_replay(const std::string& path);

// Writes a replay of what the front end it wraps does to the PC.
class RecordingFrontEnd : public FrontEnd {
public:
    RecordingFrontEnd(FrontEnd& inner, std::FILE* file, std::int64_t day_start_ns);
    void await_key() override;
    void keep_pace() override;
    void key_taken(const Key& key) override { inner_.key_taken(key); }

private:
    void write_line(const std::string& line);
    std::string keys_since(std::size_t queued_before) const;

    FrontEnd& inner_;
    std::FILE* file_;
    bool awaiting_ = false;
};

// Does to the PC exactly what a recorded front end did, so the game runs
// the same; used alone (headless) or by the window to show it in real time.
class ReplayFrontEnd : public FrontEnd {
public:
    // While it exists, the honours file is the replay's own copy, in memory.
    explicit ReplayFrontEnd(Replay replay);
    ~ReplayFrontEnd() override;
    ReplayFrontEnd(const ReplayFrontEnd&) = delete;
    ReplayFrontEnd& operator=(const ReplayFrontEnd&) = delete;
    void await_key() override;
    void keep_pace() override;
    // The game time at which the coming wait for a key ends, if one is due.
    std::optional<std::int64_t> next_wait_end() const;
    std::int64_t day_start_ns() const { return replay_.day_start_ns; }

private:
    [[noreturn]] void out_of_step(const ReplayEvent& event) const;

    Replay replay_;
    std::size_t index_ = 0;
    bool awaiting_ = false;
};

// ---- Window -------------------------------------------------------------------------

int run_window(const Options& options);
// The web page's own front end: the canvas, the page's keys and Web Audio.
int run_web(const Options& options);

// ---- Picture files --------------------------------------------------------------------

// Writes the picture as an RGB PNG; false when the file cannot be written.
bool write_png(const std::string& path, const Picture& picture);
// Writes the picture to the first free "keglarix-NNNN.png" in the directory
// (made when missing), never over a file; its path, or empty when none could
// be written.
std::string write_numbered_png(const Picture& picture, const std::filesystem::path& directory);
