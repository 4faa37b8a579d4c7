// The files of a run, checked before it starts: the script or replay it is
// given to read, read whole, or refused in one line when it cannot be what it
// claims to be; the files it writes, refused where they would destroy another
// or could not be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/replay.h"

namespace {

constexpr std::size_t largest_input_bytes = 64 << 20;

// A file open for reading, closed when it goes; stdio rather than iostreams,
// which would bring the locale's whole machinery into the web edition.
using InputStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

InputStream open_for_reading(const std::string& path) {
    return InputStream(std::fopen(path.c_str(), "rb"), &std::fclose);
}

// True when both names lead to one file: one that exists, or the same path
// where neither exists yet.
bool same_file(const std::string& one, const std::string& other) {
    if (one.empty() || other.empty()) return false;
    struct stat first {
    }, second{};
    bool first_there = stat(one.c_str(), &first) == 0, second_there = stat(other.c_str(), &second) == 0;
    if (first_there && second_there) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (first_there || second_there) return false;
    std::error_code error;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(one, error), error) ==
           std::filesystem::weakly_canonical(std::filesystem::absolute(other, error), error);
}

[[noreturn]] void refuse_file(const std::string& path, const std::string& why) {
    throw ProgramEnd{status_bad_argument, path + ": " + why};
}

// Refuses a file to be written that is a file the run reads (the script, the
// replay, or the honours table, named or found, which is read and written), or
// another file it writes.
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
                refuse_file(*output, std::string("the ") + output_kind + " would be written over the " +
                                         input_kind + " it reads");
    if (same_file(options.log_path, options.record_path))
        refuse_file(options.record_path, "the replay to record would be written over the log");
}

// The folder a missing file would be made in (a dangling link's target's).
std::filesystem::path folder_for(const std::string& path) {
    std::error_code error;
    std::filesystem::path file = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) {
        std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (!error) file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Refuses a table the run could not keep before a key is read: found only at
// a game's end, it would lose that game's scores. A table the player may read
// but not write is taken, as one may look at it.
void refuse_unusable_table(const std::string& path) {
    if (path.empty()) return;
    auto refuse = [&path](const std::string& why) {
        refuse_file(path, "cannot hold the honours table (" + why + ")");
    };
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) refuse("it is a directory");
        if (!S_ISREG(status.st_mode)) refuse("it is not a regular file");
        return;
    }
    if (errno != ENOENT) refuse(std::strerror(errno));
    std::string folder = folder_for(path).string();
    if (stat(folder.c_str(), &status) != 0) refuse("its folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) refuse(folder + " is not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        refuse("no file can be made in " + folder + ": " + std::strerror(errno));
}

// The bytes of a file as far as a table reaches, and a byte more; empty when
// it cannot be read.
std::string table_bytes(const std::string& path) {
    InputStream stream = open_for_reading(path);
    if (!stream) return {};
    std::string bytes((64 << 10) + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream.get()));
    return bytes;
}

// A replay writes the table it ends with only where that destroys none: to a
// new file, or to one that holds the table the replay starts from.
void refuse_table_for_replay(const Options& options) {
    struct stat status {};
    if (options.honours_path.empty() || stat(options.honours_path.c_str(), &status) != 0) return;
    std::optional<std::string> start = first_table(*options.input_text, options.replay_path);
    if (start && table_bytes(options.honours_path) != *start)
        refuse_file(options.honours_path,
                    "holds another table than the replay starts from, which the replay would replace (name a new "
                    "file, or one holding that table)");
}

}  // namespace

void read_inputs(Options& options) {
    refuse_output_over_input(options);
    refuse_unusable_table(options.table_path);
    if (!options.script_path.empty())
        options.input_text = std::make_shared<const std::string>(read_input_file(options.script_path, "script"));
    if (!options.replay_path.empty()) {
        options.input_text = std::make_shared<const std::string>(read_input_file(options.replay_path, "replay"));
        refuse_table_for_replay(options);
    }
}

std::string read_input_file(const std::string& path, const std::string& kind) {
    auto refuse = [&path](const std::string& why) { throw ProgramEnd{status_bad_argument, path + ": " + why}; };
    // A file or a pipe; a pipe's length shows only as it is read.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)))
        refuse("cannot read the " + kind);
    if (status.st_size > static_cast<off_t>(largest_input_bytes))
        refuse("the " + kind + " is too large to be one");
    InputStream file = open_for_reading(path);
    if (!file) refuse("cannot read the " + kind);
    std::string text;
    // Room for the whole file at once: a string grown as it is read would hold
    // its old and new copies at the largest step, twice the file.
    if (S_ISREG(status.st_mode)) text.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
        text.append(chunk, got);
        if (text.size() > largest_input_bytes) refuse("the " + kind + " is too large to be one");
    }
    if (text.empty()) refuse("the " + kind + " is empty");
    if (text.find('\0') != std::string::npos) refuse("not a " + kind + " (binary data)");
    return text;
}
