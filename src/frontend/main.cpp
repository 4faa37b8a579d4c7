// The program's entry: reads the command line and runs the front end it chooses.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "frontend/front_ends.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/user_files.h"
#include "system/record_file.h"

namespace {

// Opens the log the game writes its events to ("-": the standard output); a
// file that cannot be created is a bad argument.
std::FILE* open_log(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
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

// The honours table of a run, known before any output is opened so that
// none is opened over it. A replay plays against the table it carries; it
// writes one only where asked. The player's own folder is the desktop
// window's: a headless run keeps to its directory, so that a script plays the
// same wherever it is run, and the web page keeps the table in the browser.
std::string table_of_run(const Options& options, const FrontEndChoice& front_end) {
    if (!options.replay_path.empty()) return options.honours_path;
    return honours_file(options, front_end.user_folders);
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* log = nullptr;
    std::string log_path;
    int status = status_normal;
    try {
        Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) return print_and_end(usage_text());
        if (options.version) return print_and_end(std::string(version_line) + "\n");
        const FrontEndChoice& front_end = chosen_front_end(options);
        if (front_end.hand_over) front_end.hand_over(argv);
        log_path = options.log_path;
        options.table_path = table_of_run(options, front_end);
        read_inputs(options);
        log = open_log(options.log_path);
        record_file_path = options.table_path;
        status = front_end.run(options);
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
