// The temporary current directory of the soak, kill and environment tests.
#include "scratch_directory.h"

#include <stdlib.h>

#include <string>

// Makes a uniquely named directory under the system's temporary path and enters it; the destructor
// returns to the remembered directory before deleting it.
ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "keglarix-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overloads report a failure without throwing, which a destructor must not do.
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
}
