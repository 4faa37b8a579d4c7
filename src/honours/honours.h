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

// The record file: fixed 16-byte records, numbered from 1. The table is
// written whole and replaces the old file only when closed, so an interrupted
// write never leaves a torn file.
void open_record_file(const std::string& name, int record_length);
long record_file_length();
void read_record(int number);
void write_record(int number);
void close_record_file();
// The record moved by read_record and write_record.
extern std::string record_buffer;
