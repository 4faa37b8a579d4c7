// The honours table: the top-fifteen file "keglarix.scr", its update after
// every game, and its screen.
#pragma once

#include <string>

#include "control/game_state.h"

void load_honours();
void update_honours();
void show_honours();

// Text operations of the table.
std::string left_justify(int width, const std::string& text);
std::string number_to_text(double number);
double text_to_number(const std::string& text);

// The record file: fixed 16-byte records, numbered from 1, created empty when
// missing. Reads come from the file as it was opened; writes are kept until the
// close, which puts records 1 to the last one written in place of the old file
// whole, so an interrupted write never leaves a torn file. A symbolic link
// stays and the file it leads to is replaced. A file-system error ends the
// program through fail_program.
void open_record_file(const std::string& name, int record_length);
long record_file_length();
void read_record(int number);
void write_record(int number);
void close_record_file();
// Where the file the game names lies when the front end keeps it elsewhere
// than the current directory; empty: the name as given.
extern std::string record_file_path;
// The record moved by read_record and write_record.
extern std::string record_buffer;
// The bytes a close may still write before the disk counts as full; -1, no
// limit, except where a test makes the disk fill up half-way.
extern long record_file_space;
