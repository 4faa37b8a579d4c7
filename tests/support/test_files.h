// Whole files as bytes, for the tests that make files and read them back.
#pragma once

#include <filesystem>
#include <string>

// The bytes of a file ("" when it cannot be read), and a file made of bytes.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
