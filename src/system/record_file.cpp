// The record-file services over the file calls: records read from the file as
// it was opened, records written collected until the close.
#include "system/record_file.h"

#include <map>

#include "screen/screen.h"
#include "system/file_calls.h"

std::string record_buffer;
std::string record_file_path;

namespace {

struct RecordFile {
    bool open = false;
    std::string name;                        // as the game named it
    StoredFile stored;
    int record_length = 16;
    std::map<int, std::string> written;      // record number -> its bytes
};

RecordFile file;

// Ends the program over a file-system failure, naming the file and the reason.
[[noreturn]] void file_failure(const FileTrouble& trouble) {
    std::string message = "Cannot " + trouble.action + " the honours file " + file.name;
    if (!file.stored.path.empty() && file.stored.path != file.name)
        message += " (" + file.stored.path + ")";
    message += ": " + trouble.reason;
    close_stored_file(file.stored);
    file = RecordFile{};
    fail_program(message);
}

// The bytes of a record as the file held them when opened, blanks where the
// record runs past its end.
std::string stored_record(int number) {
    std::string record(file.record_length, ' ');
    if (FileTrouble trouble =
            read_stored(file.stored, long(number - 1) * file.record_length, record))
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

}  // namespace

void open_record_file(const std::string& name, int record_length) {
    if (file.open) close_record_file();
    file = RecordFile{};
    file.name = name;
    file.record_length = record_length;
    const std::string& path = record_file_path.empty() ? name : record_file_path;
    if (FileTrouble trouble = open_stored_file(file.stored, path)) file_failure(trouble);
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
    if (!file.written.empty())
        if (FileTrouble trouble = replace_stored(file.stored, new_contents())) file_failure(trouble);
    close_stored_file(file.stored);
    file = RecordFile{};
}
