// Programs started as child processes: the game itself or a tool, in a
// directory of the test's, with changes to its environment. Its standard
// input is /dev/null; its output and its error are kept in files of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// How a child ended and what it wrote.
struct ProgramRun {
    int status = -1;  // its exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

class ChildProgram {
public:
    // Starts the command (a program's path, or a name looked up on PATH, and
    // its arguments) in the directory; `unset` names variables taken out of
    // its environment, `set` adds NAME=VALUE ones, and `before_exec` runs in
    // the child just before the program starts (a non-zero result ends the
    // child with that status instead).
    ChildProgram(const std::vector<std::string>& command, const std::filesystem::path& directory,
                 const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
                 const std::function<int()>& before_exec = {});
    // Kills the child when it is still running.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it runs still; once it has ended, `status` tells how.
    bool running();
    int status() const { return end_.status; }
    void signal(int number);
    // What it has written so far on its standard output and error.
    std::string out() const;
    std::string err() const;
    // Waits until `done` holds, looking again each time the program writes
    // its output or error and when it ends (for what it says, or its end);
    // false when it ended, or the limit passed, without it.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Whether it says `text` on its standard error within the limit.
    bool says(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Whether it ends within the limit.
    bool ends_within(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits for the end (killing it first when `kill` is set).
    ProgramRun finish(bool kill = false);

private:
    void ended(int raw);

    pid_t pid_ = -1;
    std::filesystem::path out_path_, err_path_;
    bool finished_ = false;
    ProgramRun end_;
};

// Runs the command to its end.
ProgramRun run_program_in(const std::vector<std::string>& command, const std::filesystem::path& directory,
                          const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
                          const std::function<int()>& before_exec = {});

// The game's command line: the program built beside the tests, then the arguments.
std::vector<std::string> keglarix_command(const std::vector<std::string>& arguments);
// Runs the game in `directory` with the arguments, with the directory's
// ".config" and ".local/share" as its XDG folders (never the real home's),
// unless `set` names others.
ProgramRun run_keglarix(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
                        const std::function<int()>& before_exec = {});

// For `before_exec`: the standard output on a full disk (status 125 when it
// cannot be had).
int output_to_full_disk();

// Whether a message is one line ending in a newline.
bool one_line(const std::string& text);
