// A fresh temporary directory made the current one for as long as it lives,
// then removed with all it holds: the honours file lives in the current one.
#pragma once

#include <filesystem>

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_, previous_;
};
