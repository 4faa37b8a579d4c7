// The operating system's file calls behind the record file: a file opened and
// locked for one update, read where it lies, and replaced whole. Only the
// record file's services use these; each call says what failed and why, and
// leaves ending the program to its caller.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A failed call: what could not be done ("open", "write", ...) and why.
struct FileTrouble {
    std::string action;  // empty: nothing failed
    std::string reason;
    explicit operator bool() const { return !action.empty(); }
};

struct StoredFile {
    std::string path;  // the file itself, symbolic links followed
    int descriptor = -1;
    bool writable = false;        // opened for writing as well as reading
    int write_refusal = 0;        // why it could not be opened for writing
    bool locked = false;          // holds the lock on the table's updates
    bool held_elsewhere = false;  // another program held the lock too long: opened without it
    long length = 0;              // bytes when opened
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0644;
};

// Opens the file for reading and writing, or for reading only where writing is
// refused, creating it empty when missing; holds its update lock until the
// close, waiting a few seconds at most for a game that holds it, and opens it
// without the lock (held_elsewhere) when another program holds it longer.
FileTrouble open_stored_file(StoredFile& file, const std::string& name);

// The records that games which found the table held left beside it, in the
// order they were left, and the files they are in.
struct WaitingRecords {
    std::string bytes;
    std::vector<std::string> files;
};

// Reads the records waiting beside the table; none where its folder cannot be read.
WaitingRecords read_waiting(const StoredFile& file);
// Leaves records beside the table, whole or not at all, for the next update
// that holds it.
FileTrouble leave_waiting(const StoredFile& file, const std::string& records);
// Removes the files of waiting records that an update has entered.
void remove_waiting(const WaitingRecords& waiting);
// The bytes from `offset` as far as the file has them, up to `count`.
FileTrouble read_stored(const StoredFile& file, long offset, std::string& bytes);
// Puts the contents in place of the whole file.
FileTrouble replace_stored(StoredFile& file, const std::string& contents);
// Closes the file and lets go of its lock.
void close_stored_file(StoredFile& file);
