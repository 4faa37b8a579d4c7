// Files and directories for the tests: whole files as bytes, and a scratch
// directory of a test's own.
#pragma once

#include <filesystem>
#include <string>

// The bytes of a file ("" when it cannot be read), and a file made of bytes.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A fresh directory for one test's files, removed with all it holds when it
// goes (whatever permissions the test left on it). `entered` makes it the
// current directory meanwhile, for the game's routines that keep the honours
// file where they run.
class ScratchDirectory {
public:
    enum Use { apart, entered };
    explicit ScratchDirectory(Use use = apart);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path path;

private:
    std::filesystem::path previous_;
};
