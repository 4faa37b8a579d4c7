// Whole files as bytes, and the tests' scratch directories.
#include "test_files.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

// Reads and writes whole files as raw bytes, and ties a temporary directory to the life of a
// ScratchDirectory. The constructor creates the directory and, if asked, remembers the current one
// before moving in. The destructor moves back, gives the owner access again and then deletes the
// tree, using error codes so that a failed step does not throw.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ScratchDirectory::ScratchDirectory(Use use) {
    std::string pattern = (std::filesystem::temp_directory_path() / "keglarix-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    // mkdtemp has written the unique name over the X's in place.
    path = pattern;
    if (use == entered) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    if (!previous_.empty()) std::filesystem::current_path(previous_, error);
    // A test may have locked a directory to see the game refused: unlock
    // every one, so that all of it can go.
    const auto unlock = std::filesystem::perms::owner_all;
    // The top directory comes first, because the iterator below has to open it.
    std::filesystem::permissions(path, unlock, std::filesystem::perm_options::add, error);
    for (auto entry = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (error) break;
        // Links are passed over, since changing permissions through one would alter its target,
        // perhaps outside the scratch directory.
        if (entry->is_directory(error) && !entry->is_symlink(error))
            std::filesystem::permissions(entry->path(), unlock, std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path, error);
}
