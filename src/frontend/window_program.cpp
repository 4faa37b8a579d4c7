// Starting the window's program: the one that links SDL and opens a window.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/frontend.h"

namespace {

// Beside this program when it is there (a build folder), else in the folder
// the installation keeps it in, found from this program's own.
std::filesystem::path window_program() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path beside = folder / "keglarix-window";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return (folder / KEGLARIX_WINDOW_PROGRAM_FOLDER / "keglarix-window").lexically_normal();
}

}  // namespace

void start_window_program(char** argv) {
    std::filesystem::path program = window_program();
    execv(program.c_str(), argv);
    throw ProgramEnd{status_runtime_error,
                     "cannot start the window's program " + program.string() + ": " + std::strerror(errno)};
}
