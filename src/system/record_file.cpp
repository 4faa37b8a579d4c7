// The record-file services over the file calls: records read from the file as
// it was opened, records written collected until the close.
#include "system/record_file.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "screen/screen.h"
#include "system/file_calls.h"

PER_GAME std::string record_buffer;
PER_GAME std::string record_file_path;

namespace {

struct RecordFile {
    bool open = false;
    std::string name;  // as the game named it
    StoredFile stored;
    int record_length = 16;
    std::map<int, std::string> written;  // record number -> its bytes
};

PER_GAME RecordFile file;

// The file kept in memory instead of on the file system, when it is.
struct MemoryFile {
    bool in_use = false;
    std::string contents;
};

PER_GAME MemoryFile memory;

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
    fail_program(message);
}

// The bytes of a record as the file held them when opened, blanks where the
// record runs past its end.
std::string stored_record(int number) {
    std::string record(file.record_length, ' ');
    std::size_t start = std::size_t(number - 1) * file.record_length;
    if (memory.in_use) {
        if (start < memory.contents.size()) record = memory.contents.substr(start, file.record_length);
    } else if (FileTrouble trouble = read_stored(file.stored, long(number - 1) * file.record_length, record))
        file_failure(trouble);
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

// Puts the new contents in place of the file kept in memory, and in the file
// named to receive it.
void replace_memory(const std::string& contents) {
    memory.contents = contents;
    if (record_file_path.empty()) return;
    if (FileTrouble trouble = open_stored_file(file.stored, record_file_path)) file_failure(trouble);
    replace_file(contents);
}

}  // namespace

void keep_record_file_in_memory(const std::string& contents) {
    memory = MemoryFile{true, contents};
}

std::string record_file_in_memory() {
    return memory.in_use ? memory.contents : std::string();
}

void keep_record_file_on_disk() {
    memory = MemoryFile{};
}

std::string record_file_contents(const std::string& name) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_of(name), error)) return "";
    std::ifstream stream(path_of(name), std::ios::binary);
    std::string contents(largest_table_bytes, '\0');
    stream.read(contents.data(), std::streamsize(contents.size()));
    contents.resize(stream ? contents.size() : std::size_t(stream.gcount()));
    return contents;
}

void open_record_file(const std::string& name, int record_length) {
    if (file.open) close_record_file();
    file = RecordFile{};
    file.name = name;
    file.record_length = record_length;
    if (memory.in_use) file.stored.length = long(memory.contents.size());
    else if (FileTrouble trouble = open_stored_file(file.stored, path_of(name))) file_failure(trouble);
    file.open = true;
}

long record_file_length() {
    return file.stored.length;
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
    if (!file.written.empty()) {
        if (memory.in_use) replace_memory(new_contents());
        else replace_file(new_contents());
    }
    close_stored_file(file.stored);
    file = RecordFile{};
}
