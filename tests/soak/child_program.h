// The real program started as a child process: its arguments, its
// environment changes, the directory it runs in, and how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ChildEnd {
    int status = -1;       // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string err;       // what it wrote on standard error
};

class ChildProgram {
public:
    // Starts `keglarix` with the arguments in the directory; `unset` names
    // variables taken out of its environment, `set` adds NAME=VALUE ones, and
    // `before_exec` runs in the child just before the program starts (a
    // non-zero result ends the child with that status instead).
    ChildProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                 const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
                 const std::function<int()>& before_exec = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end (killing it first when `kill` is set).
    ChildEnd finish(bool kill = false);

private:
    pid_t pid_ = -1;
    std::filesystem::path err_path_;
    bool finished_ = false;
};

// Starts the program and waits for its end.
ChildEnd run_program_in(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                        const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
                        const std::function<int()>& before_exec = {});

// Whether a message is one line ending in a newline.
bool one_line(const std::string& text);
