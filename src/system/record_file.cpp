// The record-file services over the file calls: records read from the file as
// it was opened, records written collected until the close.
#include "system/record_file.h"

#include <algorithm>
#include <map>

#include "screen/screen.h"
#include "system/file_calls.h"
#include "system/message_line.h"

PER_GAME std::string record_buffer;
PER_GAME std::string record_file_path;
PER_GAME std::function<RecordFileRead()> record_file_source;
PER_GAME std::function<void(const RecordFileRead&)> record_file_watcher;
PER_GAME std::function<void(const std::string&)> record_file_sink;
PER_GAME std::function<void()> record_file_opening;
PER_GAME std::function<void(bool written)> record_file_closed;

namespace {

struct RecordFile {
    bool open = false;
    std::string name;  // as the game named it
    StoredFile stored;
    RecordFileRead read;     // the bytes as opened, and the records waiting
    long length = 0;         // the file's length as opened
    WaitingRecords waiting;  // where the waiting records came from
    std::string held_back;   // to leave waiting where the file is not held
    int record_length = 16;
    std::map<int, std::string> written;  // record number -> its bytes
};

PER_GAME RecordFile file;

constexpr std::size_t largest_table_bytes = 64 << 10;

// The file the game names, where the front end keeps it.
const std::string& path_of(const std::string& name) {
    return record_file_path.empty() ? name : record_file_path;
}

// Ends the program over a file-system failure, naming the file and the reason.
[[noreturn]] void file_failure(const FileTrouble& trouble) {
    std::string message = "Cannot " + trouble.action + " the honours file " + file.name;
    if (!file.stored.path.empty() && file.stored.path != file.name) message += " (" + file.stored.path + ")";
    message += ": " + trouble.reason;
    close_stored_file(file.stored);
    file = RecordFile{};
    if (!record_file_source && record_file_closed) record_file_closed(false);
    fail_program(message);
}

// The bytes of a record as the file held them when opened, blanks where the
// record runs past its end.
std::string stored_record(int number) {
    std::string record(file.record_length, ' ');
    std::size_t start = std::size_t(number - 1) * file.record_length;
    if (start < file.read.contents.size()) record = file.read.contents.substr(start, file.record_length);
    record.resize(file.record_length, ' ');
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

// Puts the new contents in place of the file on the file system.
void replace_file(const std::string& contents) {
    if (FileTrouble trouble = replace_stored(file.stored, contents)) file_failure(trouble);
}

// Puts the new contents in the file named to receive what a run from a
// source writes, if any.
void replace_received(const std::string& contents) {
    if (record_file_path.empty()) return;
    if (FileTrouble trouble = open_stored_file(file.stored, record_file_path)) file_failure(trouble);
    replace_file(contents);
}

// Opens the file on the file system and takes its bytes as far as a table reaches.
void open_on_disk(const std::string& name) {
    if (record_file_opening) record_file_opening();
    if (FileTrouble trouble = open_stored_file(file.stored, path_of(name))) file_failure(trouble);
    file.length = file.stored.length;
    file.read.contents.assign(std::size_t(std::min<long>(file.length, largest_table_bytes)), '\0');
    if (FileTrouble trouble = read_stored(file.stored, 0, file.read.contents)) file_failure(trouble);
    file.waiting = read_waiting(file.stored);
    file.read.waiting = file.waiting.bytes;
}

// Puts the new contents in place of the file, entering the records that
// waited beside it; or, where another program holds the file, leaves this
// game's records waiting and says so once.
void write_on_disk(const std::string& contents) {
    if (!file.stored.held_elsewhere) {
        // The game writes its whole table back at every close; where that is
        // the file as it stands, replacing and syncing it would change nothing.
        bool unchanged = file.waiting.files.empty() && file.length == long(contents.size()) &&
                         file.read.contents == contents;
        if (!unchanged) replace_file(contents);
        remove_waiting(file.waiting);
        return;
    }
    if (file.held_back.empty()) return;
    if (FileTrouble trouble = leave_waiting(file.stored, file.held_back)) file_failure(trouble);
    static bool told = false;
    if (!told)
        tell_on_stderr("the honours file " + file.name +
                       " is held by another program: this game's scores wait "
                       "beside it and enter it when that program lets go");
    told = true;
}

}  // namespace

void open_record_file(const std::string& name, int record_length) {
    if (file.open) close_record_file();
    file = RecordFile{};
    file.name = name;
    file.record_length = record_length;
    if (record_file_source) {
        file.read = record_file_source();
        file.length = long(file.read.contents.size());
    } else {
        open_on_disk(name);
    }
    if (record_file_watcher) record_file_watcher(file.read);
    file.open = true;
}

long record_file_length() {
    return file.length;
}

const std::string& waiting_records() {
    return file.read.waiting;
}

bool record_file_held() {
    return !file.stored.held_elsewhere;
}

void hold_back_records(const std::string& records) {
    file.held_back = records;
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
    bool written = !file.written.empty();
    if (written && record_file_sink) record_file_sink(new_contents());
    else if (written && record_file_source) replace_received(new_contents());
    else if (written) write_on_disk(new_contents());
    close_stored_file(file.stored);
    file = RecordFile{};
    if (!record_file_source && record_file_closed) record_file_closed(written);
}
