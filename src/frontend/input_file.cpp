// The files a run is given to read (scripts, replays): read whole, or refused
// in one line when they cannot be what they claim to be.
#include <sys/stat.h>

#include <fstream>

#include "frontend/frontend.h"

namespace {

constexpr std::size_t largest_input_bytes = 64 << 20;

}  // namespace

std::string read_input_file(const std::string& path, const std::string& kind) {
    auto refuse = [&path](const std::string& why) { throw ProgramEnd{status_bad_argument, path + ": " + why}; };
    // A file or a pipe; a pipe's length shows only as it is read.
    struct stat status{};
    if (stat(path.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)))
        refuse("cannot read the " + kind);
    if (status.st_size > static_cast<off_t>(largest_input_bytes)) refuse("the " + kind + " is too large to be one");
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
