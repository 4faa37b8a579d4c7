// Helpers of the front-end tests: temporary directories, files, PNGs, and
// running the program itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "screen/pc_internal.h"
#include "test_files.h"

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// An RGB PNG as 0xRRGGBB pixels; an empty picture when it cannot be read.
Picture read_png(const std::filesystem::path& path);

struct ProgramRun {
    int status = -1;
    std::string out, err;
};
// Runs the program in `directory` with the arguments (no stdin), through
// `launcher` when given (such as "env -u DISPLAY"), with the directory's
// ".config" and ".local/share" as its XDG folders.
ProgramRun run_keglarix(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                        const std::string& launcher = "");
