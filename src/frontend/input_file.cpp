// The files a run is given to read (scripts, replays): read whole, or refused
// in one line when they cannot be what they claim to be.
#include <sys/stat.h>

#include <fstream>
#include <utility>

#include "frontend/frontend.h"
#include "frontend/options.h"

namespace {

constexpr std::size_t largest_input_bytes = 64 << 20;

// True when both names lead to one file that exists.
bool same_file(const std::string& one, const std::string& other) {
    struct stat first {
    }, second{};
    return !one.empty() && !other.empty() && stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Refuses a file to be written that is a file the run reads: the script, the
// replay, or the honours table (named or found, which is read and written).
void refuse_output_over_input(const Options& options) {
    const std::pair<const std::string*, const char*> inputs[] = {{&options.script_path, "script"},
                                                                 {&options.replay_path, "replay"},
                                                                 {&options.table_path, "honours table"}};
    const std::pair<const std::string*, const char*> outputs[] = {{&options.log_path, "log"},
                                                                  {&options.record_path, "replay to record"},
                                                                  {&options.table_path, "honours table"}};
    for (const auto& [output, output_kind] : outputs)
        for (const auto& [input, input_kind] : inputs)
            if (output != input && same_file(*output, *input))
                throw ProgramEnd{status_bad_argument, *output + ": the " + output_kind +
                                                          " would be written over the " + input_kind +
                                                          " it reads"};
}

}  // namespace

void read_inputs(Options& options) {
    refuse_output_over_input(options);
    if (!options.script_path.empty()) options.input_text = read_input_file(options.script_path, "script");
    if (!options.replay_path.empty()) options.input_text = read_input_file(options.replay_path, "replay");
}

std::string read_input_file(const std::string& path, const std::string& kind) {
    auto refuse = [&path](const std::string& why) { throw ProgramEnd{status_bad_argument, path + ": " + why}; };
    // A file or a pipe; a pipe's length shows only as it is read.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)))
        refuse("cannot read the " + kind);
    if (status.st_size > static_cast<off_t>(largest_input_bytes))
        refuse("the " + kind + " is too large to be one");
    std::ifstream file(path, std::ios::binary);
    if (!file) refuse("cannot read the " + kind);
    std::string text;
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (text.size() > largest_input_bytes) refuse("the " + kind + " is too large to be one");
    }
    if (text.empty()) refuse("the " + kind + " is empty");
    if (text.find('\0') != std::string::npos) refuse("not a " + kind + " (binary data)");
    return text;
}
