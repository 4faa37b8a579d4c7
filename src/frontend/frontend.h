// What every front end shares: the program's exit statuses and name, and
// running the game with a front end attached, a replay or a recording around
// it. Each subject has a header of its own: options.h (the command line),
// settings.h, user_files.h, script.h (headless scripts), replay.h and
// picture_file.h.
#pragma once

#include <cstdint>

#include "frontend/options.h"
#include "screen/pc.h"

// Exit statuses: a normal end, a runtime error, a bad argument or script line.
inline constexpr int status_normal = 0;
inline constexpr int status_runtime_error = 1;
inline constexpr int status_bad_argument = 2;

inline constexpr const char* program_name = "keglarix";
inline constexpr const char* version_line = "KEGLARIX " KEGLARIX_VERSION;

// Later than any game runs (some 36 years): the game's clock must never
// overflow on its way to a time a script or replay asks for.
inline constexpr std::int64_t latest_game_ns = std::int64_t(1) << 60;

// Powers the PC on with the front end attached and runs the game until it ends.
ProgramEnd run_program(std::int64_t day_start_ns, FrontEnd& front_end);
// The same, writing a replay of the run when the options ask for one.
ProgramEnd run_and_record(const Options& options, std::int64_t day_start_ns, FrontEnd& front_end);
class ReplayFrontEnd;
// A front end's run: the replay's, when it plays one (its keys come through
// `front_end`), else the player's, recorded when the options ask.
ProgramEnd run_replay_or_play(const Options& options, const ReplayFrontEnd* replay, FrontEnd& front_end);
// Prints the message of an end, if any, on stderr in one line.
void report_end(const ProgramEnd& end);

// The SDL2 window, and the web page's own front end: the canvas, the page's
// keys and Web Audio.
int run_window(const Options& options);
// The window lives in a program of its own (keglarix-window), so that a
// headless run loads none of its libraries: this one becomes that program,
// with the same command line; a failure to start it throws (status 1).
[[noreturn]] void start_window_program(char** argv);
int run_web(const Options& options);
// The page in a room of keglarix-server (index.html?room=CODE): a program of
// its own, loaded only by a page that joins one.
int run_web_together(const Options& options);
