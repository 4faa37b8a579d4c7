// Starting the real program as a child process, its standard error kept in a
// file beside it and its standard input and output on /dev/null.
#include "child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef KEGLARIX_BINARY
#error "the soak tests need the program's path as KEGLARIX_BINARY"
#endif

// Runs the program in a forked child and collects how it ended. The constructor returns in the
// parent at once, while the child redirects its streams, changes its environment and directory,
// runs the hook and then becomes the program. finish waits for the child and reads its standard
// error back from the temporary file; the destructor kills and reaps a child not yet finished,
// then removes that file.
ChildProgram::ChildProgram(const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory,
                           const std::vector<std::string>& unset,
                           const std::vector<std::string>& set,
                           const std::function<int()>& before_exec) {
    char pattern[] = "/tmp/keglarix-err-XXXXXX";
    int err = mkstemp(pattern);
    err_path_ = pattern;
    std::vector<std::string> words{KEGLARIX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ != 0) {
        close(err);
        return;
    }
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    for (const std::string& name : unset) unsetenv(name.c_str());
    // putenv keeps the pointer itself, which is enough here because the strings outlive the exec.
    for (const std::string& pair : set) putenv(const_cast<char*>(pair.c_str()));
    // _exit leaves out the exit handlers and buffered output that the child copied from the test
    // program.
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (before_exec) {
        // The hook runs with the streams and the directory already changed, so it can act on the
        // directory the program will start in.
        int status = before_exec();
        if (status != 0) _exit(status);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

ChildProgram::~ChildProgram() {
    if (!finished_) finish(true);
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove(err_path_, error);
}

ChildEnd ChildProgram::finish(bool kill) {
    ChildEnd end;
    if (kill) ::kill(pid_, SIGKILL);
    int status = 0;
    // A signal caught by the test program can interrupt the wait, which is then taken up again.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    finished_ = true;
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    std::ifstream in(err_path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    end.err = text.str();
    return end;
}

ChildEnd run_program_in(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                        const std::vector<std::string>& unset, const std::vector<std::string>& set,
                        const std::function<int()>& before_exec) {
    return ChildProgram(arguments, directory, unset, set, before_exec).finish();
}

bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}
