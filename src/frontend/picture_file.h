// The PC's picture written as a PNG file.
#pragma once

#include <filesystem>
#include <string>

#include "screen/pc.h"

// Writes the picture as an RGB PNG; false when the file cannot be written.
bool write_png(const std::string& path, const Picture& picture);
// Writes the picture to the first free "keglarix-NNNN.png" in the directory
// (made when missing), never over a file; its path, or empty when none could
// be written, with why in `reason` when it is given.
std::string write_numbered_png(const Picture& picture, const std::filesystem::path& directory,
                               std::string* reason = nullptr);
