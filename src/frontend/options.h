// The command line: what a run was asked to do, read from its arguments, and
// the script or replay it plays, read before any output is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings.h"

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
    std::string submit_url, submit_path;       // --submit URL FILE: a replay for a server's world table
    std::string honours_path;                  // --honours
    std::string table_path;                    // the table the run reads and writes; empty: none
    std::optional<std::int64_t> day_start_ns;  // --clock, else the real time of day
    // The script or replay, read before any output is opened.
    std::shared_ptr<const std::string> input_text;
};

// Every option of the command line, once: the parser knows them by it and
// the shell's completion lists them from it.
struct OptionName {
    enum Value { none, file, number, time, address };
    const char* name;
    Value value;  // what follows it
};
std::span<const OptionName> option_names();
// The bash completion of the options (dist/keglarix.bash-completion).
std::string bash_completion_script();

// Reads the arguments; a bad one throws ProgramEnd with status 2 and a message.
Options parse_options(const std::vector<std::string>& arguments);
// The whole number a text is, when it is one from `low` to `high`.
std::optional<int> whole_number(std::string_view text, int low, int high);
// "HH:MM:SS" or "HH:MM:SS.hh" as nanoseconds after midnight.
std::optional<std::int64_t> parse_clock(std::string_view text);
// The present local time of day, nanoseconds after midnight.
std::int64_t time_of_day_now_ns();
std::string usage_text();

// The whole text of a script or replay file (`kind` names it in messages); one
// that is missing, not a file or pipe, empty, binary or over 64 MB throws
// ProgramEnd with status 2 and "PATH: what is wrong".
std::string read_input_file(const std::string& path, const std::string& kind);
// Reads the script or replay of a run into the options, first refusing an
// output that would be written over it or another output, and a table that
// could not be kept (status 2).
void read_inputs(Options& options);
