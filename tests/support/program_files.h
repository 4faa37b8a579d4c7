// Helpers of the front-end tests: scratch directories, files, PNGs, and
// running the program itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "screen/pc.h"
#include "test_files.h"

// An RGB PNG as 0xRRGGBB pixels; an empty picture when it cannot be read.
Picture read_png(const std::filesystem::path& path);
