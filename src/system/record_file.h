// The record file: fixed-length records numbered from 1, in a file created
// empty when missing. Reads come from the file as it was opened; writes are
// kept until the close, which puts records 1 to the last one written in place
// of the old file whole, so an interrupted write never leaves a torn file. One
// game at a time holds the file from its open to its close. A symbolic link
// stays and the file it leads to is replaced, keeping its owner, group and
// mode. A file that may be read but not written can be opened and read; only
// writing it fails. A file-system error ends the program through fail_program.
#pragma once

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
// Keeps the record file in memory from here on, starting from the bytes given,
// so that nothing reaches the file system: a replay plays against the table it
// carries. A record_file_path set as well receives the whole file at every
// close that wrote it.
void keep_record_file_in_memory(const std::string& contents);
// The bytes of the file kept in memory now; empty when it is on the file system.
std::string record_file_in_memory();
// Keeps the record file on the file system again, as at the start.
void keep_record_file_on_disk();
// The bytes of the file a game opening `name` would find now, as far as a
// table can reach (64 KiB); empty when there is none or it cannot be read.
std::string record_file_contents(const std::string& name);
// The record moved by read_record and write_record.
extern PER_GAME std::string record_buffer;
