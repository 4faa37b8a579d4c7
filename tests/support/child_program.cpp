// Starting programs as child processes, their output and error kept in files
// beside nothing else of the test's.
#include "child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_writes.h"
#include "test_files.h"

#ifndef KEGLARIX_BINARY
#error "the test support needs the program's path as KEGLARIX_BINARY"
#endif

namespace {

// A fresh file for a child's output, open for writing; its path in `path`.
int output_file(std::filesystem::path& path) {
    std::string pattern = (std::filesystem::temp_directory_path() / "keglarix-child-XXXXXX").string();
    // mkstemp writes the real name over the X's in the string itself, so the path may be taken
    // from it only afterwards.
    int fd = mkstemp(pattern.data());
    path = pattern;
    return fd;
}

}  // namespace

ChildProgram::ChildProgram(const std::vector<std::string>& command, const std::filesystem::path& directory,
                           const std::vector<std::string>& unset, const std::vector<std::string>& set,
                           const std::function<int()>& before_exec) {
    int out = output_file(out_path_), err = output_file(err_path_);
    std::vector<std::string> words = command;
    pid_ = fork();
    // The parent closes its copies of the output files and is done. A failed fork comes this way
    // too, with pid_ at -1, which the other methods treat as no running child. The child never
    // returns from this constructor: it ends in execvp or _exit.
    if (pid_ != 0) {
        close(out);
        close(err);
        return;
    }
    int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Taking out comes before adding, so a name in both lists ends up with its value from `set`.
    // putenv keeps the pointer it is given, which is fine here because the strings outlive the
    // step to execvp.
    for (const std::string& name : unset) unsetenv(name.c_str());
    for (const std::string& pair : set) putenv(const_cast<char*>(pair.c_str()));
    // _exit rather than exit, so that the child neither flushes output buffers copied from the
    // test nor runs its exit handlers.
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (before_exec) {
        // Runs after the redirections, so it can replace them as output_to_full_disk does, and
        // before the closing loop, which also closes what it left open from 3 to 255.
        int status = before_exec();
        if (status != 0) _exit(status);
    }
    // Nothing of the test's own is left open in the program.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

ChildProgram::~ChildProgram() {
    // running() reaps a child that has already ended, so only a live one is killed. The files go
    // last, as finish reads them.
    if (!finished_ && pid_ > 0) finish(running());
    std::error_code error;
    std::filesystem::remove(out_path_, error);
    std::filesystem::remove(err_path_, error);
}

void ChildProgram::ended(int raw) {
    finished_ = true;
    // Only one of the two applies: an exit with 3 gives status 3 and signal 0, a SIGKILL leaves
    // status at -1 and gives signal 9.
    if (WIFEXITED(raw)) end_.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) end_.signal = WTERMSIG(raw);
}

bool ChildProgram::running() {
    if (pid_ <= 0 || finished_) return false;
    int raw = 0;
    // WNOHANG gives 0 while the child lives. A child can be reaped only once, hence the finished_
    // check above.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) ended(raw);
    return !finished_;
}

void ChildProgram::signal(int number) {
    // Once reaped, the child's number may pass to another process, so a signal is sent only after
    // running() has found it not yet reaped.
    if (running()) kill(pid_, number);
}

std::string ChildProgram::out() const {
    return read_file(out_path_);
}

std::string ChildProgram::err() const {
    return read_file(err_path_);
}

bool ChildProgram::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // An ended child writes nothing more, so a single look settles it.
    if (!running()) return done();
    // Readable once the program has ended.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    bool held = false;
    {
        FileWrites writes({out_path_, err_path_}, ended);
        held = writes.until(done, limit);
    }
    if (ended >= 0) close(ended);
    return held;
}

bool ChildProgram::says(const std::string& text, std::chrono::milliseconds limit) {
    return until([&] { return err().find(text) != std::string::npos; }, limit);
}

bool ChildProgram::ends_within(std::chrono::milliseconds limit) {
    // The condition itself reaps the child: the pidfd wakes the wait, and the last look calls
    // running(), which collects the status.
    return until([&] { return !running(); }, limit);
}

ProgramRun ChildProgram::finish(bool kill) {
    if (!finished_ && pid_ > 0) {
        if (kill) ::kill(pid_, SIGKILL);
        int raw = 0;
        // A signal arriving in the test can interrupt the wait, which is then simply taken up
        // again.
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        ended(raw);
    }
    end_.out = read_file(out_path_);
    end_.err = read_file(err_path_);
    return end_;
}

ProgramRun run_program_in(const std::vector<std::string>& command, const std::filesystem::path& directory,
                          const std::vector<std::string>& unset, const std::vector<std::string>& set,
                          const std::function<int()>& before_exec) {
    // The temporary lives until the return value is made, so the output is read before its
    // destructor removes the files.
    return ChildProgram(command, directory, unset, set, before_exec).finish();
}

std::vector<std::string> keglarix_command(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{KEGLARIX_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

ProgramRun run_keglarix(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& unset, const std::vector<std::string>& set,
                        const std::function<int()>& before_exec) {
    std::vector<std::string> settings{"XDG_CONFIG_HOME=" + (directory / ".config").string(),
                                      "XDG_DATA_HOME=" + (directory / ".local/share").string()};
    // The caller's settings come after the defaults, and the later putenv of a name replaces the
    // earlier one.
    settings.insert(settings.end(), set.begin(), set.end());
    return run_program_in(keglarix_command(arguments), directory, unset, settings, before_exec);
}

int output_to_full_disk() {
    int full = open("/dev/full", O_WRONLY);
    // Writes to /dev/full fail for want of space. dup2 returns the new descriptor, so 1 means
    // success.
    return full >= 0 && dup2(full, 1) == 1 ? 0 : 125;
}

bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}
