// The record file on the real file system: reads straight from the file as it
// was opened, writes collected in memory and put in place whole at close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "honours/honours.h"

std::string record_buffer;
std::string record_file_path;
long record_file_space = -1;

namespace {

struct RecordFile {
    bool open = false;
    std::string name;                        // as the game named it
    std::filesystem::path path;              // the file itself, links followed
    int descriptor = -1;
    long length = 0;                         // bytes when opened
    int record_length = 16;
    mode_t mode = 0644;
    std::map<int, std::string> written;      // record number -> its bytes
};

RecordFile file;

// Ends the program over a file-system failure, naming the file and the reason.
[[noreturn]] void file_failure(const std::string& action, int error) {
    std::string message = "Cannot " + action + " the honours file " + file.name;
    if (file.path != file.name) message += " (" + file.path.string() + ")";
    message += ": " + std::string(std::strerror(error));
    if (file.descriptor >= 0) ::close(file.descriptor);
    file = RecordFile{};
    fail_program(message);
}

// Follows a chain of symbolic links to the file they lead to, which need not
// exist yet; a loop is left for the open to report.
std::filesystem::path follow_links(const std::filesystem::path& name) {
    std::filesystem::path path = name;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path;
        std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// The directory holding the file, as a path that names it.
std::filesystem::path directory_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The bytes of a record as the file held them when opened, blanks where the
// record runs past its end.
std::string stored_record(int number) {
    std::string record(file.record_length, ' ');
    off_t start = off_t(number - 1) * file.record_length;
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t count = ::pread(file.descriptor, record.data() + done, record.size() - done,
                                start + done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) file_failure("read", errno);
        if (count == 0) break;
        done += count;
    }
    return record;
}

// The whole new file: records 1 to the last one written, any record not
// written taken over from the old file.
std::string new_contents() {
    int last = file.written.rbegin()->first;
    std::string contents;
    for (int number = 1; number <= last; ++number) {
        auto found = file.written.find(number);
        contents += found != file.written.end() ? found->second : stored_record(number);
    }
    return contents;
}

// Writes all of the bytes, as far as the disk has room; false with errno set.
bool write_all(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (record_file_space >= 0) chunk = std::min<std::size_t>(chunk, record_file_space);
        if (chunk == 0) {
            errno = ENOSPC;
            return false;
        }
        ssize_t count = ::write(descriptor, bytes.data() + done, chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += count;
        if (record_file_space >= 0) record_file_space -= count;
    }
    return true;
}

// Makes the renaming of a file in the directory last; false with errno set.
bool sync_directory(const std::filesystem::path& directory) {
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return false;
    // Some file systems cannot sync a directory; the rename stands there anyway.
    bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
    int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

// Writes the contents into a file just made, in the old file's mode, and syncs
// it; false with errno set.
bool fill_file(int descriptor, const std::string& contents) {
    return ::fchmod(descriptor, file.mode) == 0 && write_all(descriptor, contents) &&
           ::fsync(descriptor) == 0;
}

// The new contents in a file of their own beside the old one, still without a
// name: a process killed while writing them leaves nothing behind. Once synced
// the file gets a passing name, to be renamed over the old one at once. Empty
// where the file system cannot make such a file.
std::string write_unnamed(const std::filesystem::path& directory, const std::string& contents) {
#ifdef O_TMPFILE
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) return "";
    std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    bool written = fill_file(descriptor, contents);
    int error = errno;
    std::string name;
    for (int attempt = 0; written && name.empty() && attempt < 100; ++attempt) {
        std::string candidate = (directory / (file.path.filename().string() + ".new-" +
                                              std::to_string(::getpid()) + "-" + std::to_string(attempt)))
                                    .string();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    ::close(descriptor);
    if (!written) file_failure("write", error);
    return name;
#else
    (void)directory;
    (void)contents;
    return "";
#endif
}

// The new contents under a passing name beside the old file, synced.
std::string write_named(const std::filesystem::path& directory, const std::string& contents) {
    std::string temporary = (directory / (file.path.filename().string() + ".new-XXXXXX")).string();
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) file_failure("write", errno);
    bool written = fill_file(descriptor, contents);
    int error = errno;
    if (::close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        file_failure("write", error);
    }
    return temporary;
}

// Puts the new contents in place: a fresh file beside the old one, synced, then
// renamed over it, so the old file or the new one is there at every moment.
void replace_file(const std::string& contents) {
    std::filesystem::path directory = directory_of(file.path);
    std::string temporary = write_unnamed(directory, contents);
    if (temporary.empty()) temporary = write_named(directory, contents);
    if (::rename(temporary.c_str(), file.path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        file_failure("replace", error);
    }
    if (!sync_directory(directory)) file_failure("write", errno);
}

}  // namespace

void open_record_file(const std::string& name, int record_length) {
    if (file.open) close_record_file();
    file = RecordFile{};
    file.name = name;
    file.path = follow_links(record_file_path.empty() ? name : record_file_path);
    file.record_length = record_length;
    file.descriptor = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file.descriptor < 0) file_failure("open", errno);
    struct stat status {};
    if (::fstat(file.descriptor, &status) != 0) file_failure("open", errno);
    if (!S_ISREG(status.st_mode)) file_failure("open", EINVAL);
    file.length = status.st_size;
    file.mode = status.st_mode & 07777;
    file.open = true;
}

long record_file_length() {
    return file.length;
}

void read_record(int number) {
    record_buffer = stored_record(number);
}

void write_record(int number) {
    std::string record = record_buffer;
    record.resize(file.record_length, ' ');
    file.written[number] = record;
}

void close_record_file() {
    if (!file.open) return;
    if (!file.written.empty()) replace_file(new_contents());
    ::close(file.descriptor);
    file = RecordFile{};
}
