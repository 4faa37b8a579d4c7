// The record file on the operating system's file system: one update of a
// table at a time under a lock, and each new table put in place whole, in a
// file of its own renamed over the old one, or written over the old one where
// no such file can be made.
#include "system/file_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// How long a game waits for another one to finish its update of the table.
constexpr int lock_patience_seconds = 5;
constexpr auto lock_retry = std::chrono::milliseconds(2);
// What one game leaves waiting is four players' records; more is no such file.
constexpr std::size_t largest_waiting_bytes = 4 << 10;

FileTrouble trouble(const char* action, int error) {
    return {action, std::strerror(error)};
}

// Follows a chain of symbolic links to the file they lead to, which need not
// exist yet; a loop is left for the open to report.
std::string follow_links(const std::string& name) {
    fs::path path = name;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

// The directory holding the file, as a path that names it.
fs::path directory_of(const std::string& path) {
    fs::path file = path;
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Opens for reading and writing, or for reading only where writing is refused.
// Never blocks, whatever kind of file the name leads to.
FileTrouble open_descriptor(StoredFile& file) {
    file.writable = true;
    file.descriptor = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (file.descriptor >= 0) return {};
    int refusal = errno;
    if (refusal != EACCES && refusal != EPERM && refusal != EROFS) return trouble("open", refusal);
    file.descriptor = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.descriptor < 0) return trouble("open", errno == ENOENT ? refusal : errno);
    file.writable = false;
    file.write_refusal = refusal;
    return {};
}

// Waits for the lock that serializes the updates of the table. A file system
// without locks is used unlocked.
FileTrouble take_lock(StoredFile& file) {
#ifdef LOCK_EX
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lock_patience_seconds);
    while (::flock(file.descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return {};
        if (std::chrono::steady_clock::now() >= deadline) {
            file.held_elsewhere = true;
            return {};
        }
        std::this_thread::sleep_for(lock_retry);
    }
    file.locked = true;
#endif
    return {};
}

// True while the name still leads to the file held open: a game that waited
// for the lock may find a new table put in its place meanwhile.
bool still_named(const StoredFile& file) {
    struct stat named {
    }, held{};
    return ::stat(file.path.c_str(), &named) == 0 && ::fstat(file.descriptor, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Notes what the open file is; only a regular file can hold the table.
FileTrouble take_status(StoredFile& file) {
    struct stat status {};
    if (::fstat(file.descriptor, &status) != 0) return trouble("open", errno);
    if (!S_ISREG(status.st_mode)) return {"open", "not a regular file"};
    file.length = status.st_size;
    file.owner = status.st_uid;
    file.group = status.st_gid;
    file.mode = status.st_mode & 07777;
    return {};
}

// Writes all of the bytes at the offset; false with errno set.
bool write_all(int descriptor, const std::string& bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done, offset + off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        done += count;
    }
    return true;
}

// The passing name of a new table: the table's name, this process and a count,
// so that a later game can tell whose leftover it is.
std::string passing_name(const StoredFile& file, int count) {
    return file.path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(count);
}

// The process that left a passing name, or 0 when the name is no such leftover.
pid_t leftover_owner(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix)) return 0;
    std::string rest = name.substr(prefix.size());
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return 0;
    if (rest.find_first_not_of("0123456789-") != std::string::npos) return 0;
    if (rest.find('-', dash + 1) != std::string::npos || dash > 9) return 0;
    return pid_t(std::stol(rest.substr(0, dash)));
}

// The start of the names of the files of waiting records beside the table.
std::string waiting_prefix(const StoredFile& file) {
    return file.path + ".waiting-";
}

// Removes the new tables that games killed before their rename left beside the
// table. Only under the lock: then no game is making one now.
void remove_leftovers(const StoredFile& file) {
    if (!file.locked) return;
    std::string prefix = fs::path(file.path).filename().string() + ".new-";
    std::error_code error;
    for (auto entry = fs::directory_iterator(directory_of(file.path), error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        pid_t owner = leftover_owner(entry->path().filename().string(), prefix);
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

// A new file for the table beside the old one, made ready or refused.
struct NewFile {
    enum Outcome { ready, refused, failed, unsupported } outcome = failed;
    std::string name;
    FileTrouble trouble;
};

NewFile refused_file() {
    return {NewFile::refused, "", {}};
}

NewFile failed_file(int error) {
    return {NewFile::failed, "", trouble("write", error)};
}

// Gives a new file the table's owner, group and mode; false where one of them
// cannot be kept, for the new file would then lock others out.
bool keep_ownership(int descriptor, const StoredFile& file) {
    return ::fchown(descriptor, file.owner, file.group) == 0 && ::fchmod(descriptor, file.mode) == 0;
}

// Fills a new file and syncs it; 0, or the error.
int fill(int descriptor, const std::string& contents) {
    return write_all(descriptor, contents, 0) && ::fsync(descriptor) == 0 ? 0 : errno;
}

// The new table in a file with no name until it is whole, so that a game
// killed while writing it leaves nothing behind; then it gets a passing name.
NewFile write_unnamed(const StoredFile& file, const std::string& contents) {
#ifdef O_TMPFILE
    int descriptor = ::open(directory_of(file.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) return {NewFile::unsupported, "", {}};
    NewFile made = {NewFile::unsupported, "", {}};
    if (!keep_ownership(descriptor, file)) made = refused_file();
    else if (int error = fill(descriptor, contents)) made = failed_file(error);
    std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    for (int count = 0; made.outcome == NewFile::unsupported && count < 100; ++count) {
        std::string name = passing_name(file, count);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            made = {NewFile::ready, name, {}};
        else if (errno != EEXIST) break;
    }
    ::close(descriptor);
    return made;
#else
    (void)file;
    (void)contents;
    return {NewFile::unsupported, "", {}};
#endif
}

// The new table under a passing name from the start, where a file cannot be
// made without one.
NewFile write_named(const StoredFile& file, const std::string& contents) {
    std::string name;
    int descriptor = -1;
    for (int count = 0; descriptor < 0 && count < 100; ++count) {
        name = passing_name(file, count);
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? refused_file() : failed_file(errno);
    NewFile made = {NewFile::ready, name, {}};
    if (!keep_ownership(descriptor, file)) made = refused_file();
    else if (int error = fill(descriptor, contents)) made = failed_file(error);
    if (::close(descriptor) != 0 && made.outcome == NewFile::ready) made = failed_file(errno);
    if (made.outcome != NewFile::ready) ::unlink(name.c_str());
    return made;
}

// Makes the renaming of a file in the directory last, where it can; once the
// new table has its name, a directory that cannot be synced is no failed write.
void sync_directory(const std::string& path) {
    int descriptor = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Writes the table over the old one where no new file can stand beside it, as
// the record writes themselves would, and syncs it.
FileTrouble write_in_place(const StoredFile& file, const std::string& contents) {
    if (!write_all(file.descriptor, contents, 0) || ::ftruncate(file.descriptor, off_t(contents.size())) != 0 ||
        ::fsync(file.descriptor) != 0)
        return trouble("write", errno);
    return {};
}

}  // namespace

FileTrouble open_stored_file(StoredFile& file, const std::string& name) {
    file = StoredFile{};
    file.path = follow_links(name);
    for (int attempt = 0;; ++attempt) {
        FileTrouble failure = open_descriptor(file);
        if (!failure) failure = take_status(file);
        if (!failure) failure = take_lock(file);
        if (failure) {
            close_stored_file(file);
            return failure;
        }
        if (file.held_elsewhere || still_named(file) || attempt == 100) break;
        close_stored_file(file);
    }
    return take_status(file);
}

FileTrouble read_stored(const StoredFile& file, long offset, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::pread(file.descriptor, bytes.data() + done, bytes.size() - done,
                                off_t(offset) + off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return trouble("read", errno);
        if (count == 0) break;
        done += count;
    }
    bytes.resize(done);
    return {};
}

FileTrouble replace_stored(StoredFile& file, const std::string& contents) {
    if (!file.writable) return trouble("write", file.write_refusal);
    remove_leftovers(file);
    NewFile made = write_unnamed(file, contents);
    if (made.outcome == NewFile::unsupported) made = write_named(file, contents);
    if (made.outcome == NewFile::failed) return made.trouble;
    if (made.outcome == NewFile::refused) return write_in_place(file, contents);
    if (::rename(made.name.c_str(), file.path.c_str()) != 0) {
        int error = errno;
        ::unlink(made.name.c_str());
        return trouble("replace", error);
    }
    sync_directory(file.path);
    return {};
}

WaitingRecords read_waiting(const StoredFile& file) {
    WaitingRecords waiting;
    std::string prefix = fs::path(waiting_prefix(file)).filename().string();
    std::error_code error;
    for (auto entry = fs::directory_iterator(directory_of(file.path), error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        if (leftover_owner(entry->path().filename().string(), prefix) > 0) waiting.files.push_back(entry->path());
    std::sort(waiting.files.begin(), waiting.files.end());
    for (const std::string& name : waiting.files) {
        int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) continue;
        StoredFile one;
        one.descriptor = descriptor;
        std::string bytes(largest_waiting_bytes, '\0');
        if (read_stored(one, 0, bytes)) bytes.clear();
        ::close(descriptor);
        waiting.bytes += bytes.substr(0, bytes.size() - bytes.size() % 16);
    }
    return waiting;
}

FileTrouble leave_waiting(const StoredFile& file, const std::string& records) {
    std::string passing;
    int descriptor = -1;
    for (int count = 0; descriptor < 0 && count < 100; ++count) {
        passing = passing_name(file, count);
        descriptor = ::open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode & 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) return trouble("leave the scores beside", errno);
    int error = fill(descriptor, records);
    if (::close(descriptor) != 0 && !error) error = errno;
    // Linked rather than renamed to its name, so that it never takes the place of another.
    for (int count = 0; !error && count < 1000; ++count) {
        std::string name = waiting_prefix(file) + std::to_string(::getpid()) + "-" + std::to_string(count);
        if (::link(passing.c_str(), name.c_str()) == 0) break;
        if (errno != EEXIST) error = errno;
    }
    ::unlink(passing.c_str());
    if (error) return trouble("leave the scores beside", error);
    sync_directory(file.path);
    return {};
}

void remove_waiting(const WaitingRecords& waiting) {
    for (const std::string& name : waiting.files) ::unlink(name.c_str());
}

void close_stored_file(StoredFile& file) {
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
    file.locked = false;
}
