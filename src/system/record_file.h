// The record file: fixed-length records numbered from 1, in a file created
// empty when missing. Reads come from the file as it was opened; writes are
// kept until the close, which puts records 1 to the last one written in place
// of the old file whole, so an interrupted write never leaves a torn file. One
// game at a time holds the file from its open to its close. A symbolic link
// stays and the file it leads to is replaced, keeping its owner, group and
// mode. A file that may be read but not written can be opened and read; only
// writing it fails. A file-system error ends the program through fail_program.
#pragma once

#include <functional>
#include <string>

#include "screen/screen.h"

void open_record_file(const std::string& name, int record_length);
long record_file_length();
void read_record(int number);
void write_record(int number);
void close_record_file();
// Where the file the game names lies when the front end keeps it elsewhere
// than the current directory; empty: the name as given.
extern PER_GAME std::string record_file_path;
// The records that games which found the file held by another program left
// waiting beside it, read at the open (whole records, one after another), for
// an update to enter first. A close that writes the file while holding it
// removes them.
const std::string& waiting_records();
// False when another program held the file for longer than a game waits: a
// close then leaves the records given to hold_back_records beside the file,
// for the next update that holds it, instead of writing the file.
bool record_file_held();
void hold_back_records(const std::string& records);

// What an open reads: the file's bytes as far as a table can reach, and the
// records waiting beside it.
struct RecordFileRead {
    std::string contents;
    std::string waiting;
};
// Where each open takes what it reads from instead of the file system, when
// set: a replay plays against the tables it carries, and nothing else is read.
// A record_file_path set as well receives the whole file at every close that
// wrote it.
extern PER_GAME std::function<RecordFileRead()> record_file_source;
// Told what each open read, when set: a recording keeps every table the game
// read.
extern PER_GAME std::function<void(const RecordFileRead&)> record_file_watcher;
// Where each close that wrote the file puts the file's new contents, when
// set, instead of the file system: a room keeps its table itself.
extern PER_GAME std::function<void(const std::string&)> record_file_sink;
// Told before each open of the file on the file system and after each close,
// when set: a front end that keeps the table elsewhere as well (the page, in
// the browser's storage) brings it in under a lock of its own before the game
// reads it, and takes it back out, written or not, before letting go.
extern PER_GAME std::function<void()> record_file_opening;
extern PER_GAME std::function<void(bool written)> record_file_closed;
// The record moved by read_record and write_record.
extern PER_GAME std::string record_buffer;
