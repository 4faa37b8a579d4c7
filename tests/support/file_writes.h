// Waiting for what another process or thread writes to files: inotify tells
// of each write, so that a test sleeps until there is something new to look
// at, and no longer than its limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

class FileWrites {
public:
    // Watches the files, which must be there; `ended`, when given, is a
    // descriptor that becomes readable once no more writes will come (a
    // process's pidfd).
    explicit FileWrites(const std::vector<std::filesystem::path>& files, int ended = -1);
    ~FileWrites();
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // Until `done` holds, looking again after each write; false when the
    // limit passed, or the writer ended, without it.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    int inotify_ = -1;
    int ended_ = -1;
};
