// The program's entry: reads the command line and starts the chosen front end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/script.h"
#include "frontend/user_files.h"
#include "system/record_file.h"
#include "frontend/together.h"

namespace {

// Opens the log the game writes its events to; a file that cannot be
// created is a bad argument.
std::FILE* open_log(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw ProgramEnd{status_bad_argument, path + ": cannot write the log"};
    open_game_log(file);
    return file;
}

// Writes the help or the version; a standard output that takes none of it
// (a full disk, a closed pipe) is no normal end.
int print_and_end(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw ProgramEnd{status_runtime_error,
                         std::string("cannot write the standard output: ") + std::strerror(errno)};
    return status_normal;
}

bool in_user_folder(const Options& options) {
#if defined(KEGLARIX_WINDOW)
    return !options.headless;
#else
    (void)options;
    return false;
#endif
}

// The honours table of a run, known before any output is opened so that
// none is opened over it. A replay plays against the table it carries; it
// writes one only where asked. The player's own folder is the desktop
// window's: a headless run keeps to its directory, so that a script plays the
// same wherever it is run, and the web page keeps the table in the browser.
std::string table_of_run(const Options& options) {
    if (!options.replay_path.empty()) return options.honours_path;
    return honours_file(options, in_user_folder(options));
}

int start(const Options& options) {
    if (options.help) return print_and_end(usage_text());
    if (options.version) return print_and_end(std::string(version_line) + "\n");
    record_file_path = options.table_path;
#if defined(KEGLARIX_NETWORK)
    if (!options.join_url.empty()) return run_joined(options);
#else
    if (!options.join_url.empty()) throw ProgramEnd{status_bad_argument, "built without playing together"};
#endif
    if (options.headless) return run_headless(options);
#if defined(KEGLARIX_WINDOW)
    return run_window(options);
#elif defined(KEGLARIX_WEB)
    return run_web(options);
#else
    throw ProgramEnd{status_bad_argument, "built without the window: use --headless --script FILE"};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* log = nullptr;
    std::string log_path;
    int status = status_normal;
    try {
        Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
#if defined(KEGLARIX_WINDOW_PROGRAM_FOLDER)
        if (!options.headless && !options.help && !options.version) start_window_program(argv);
#endif
        log_path = options.log_path;
        if (!options.help && !options.version) {
            options.table_path = table_of_run(options);
            read_inputs(options);
        }
        log = open_log(options.log_path);
        status = start(options);
    } catch (const ProgramEnd& end) {
        report_end(end);
        status = end.status;
    }
    open_game_log(nullptr);
    // A log that lost lines (a full disk) is no normal end.
    bool log_lost = log && std::ferror(log) != 0;
    if (log && std::fclose(log) != 0) log_lost = true;
    if (log_lost && status == status_normal) {
        report_end(ProgramEnd{status_runtime_error, log_path + ": the log could not be written"});
        status = status_runtime_error;
    }
    return status;
}
