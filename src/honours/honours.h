// The honours table: the top-fifteen file "keglarix.scr", its update after
// every game, and its screen.
#pragma once

#include <string>

#include "control/game_state.h"
#include "system/record_file.h"

// The file of the table, in the current directory unless the front end keeps
// it elsewhere.
inline constexpr const char* honours_file_name = "keglarix.scr";

void load_honours();
void update_honours();
// The update without the screen after it: for a game ended at "Game Over".
void enter_honours();
void show_honours();

// Text operations of the table.
std::string left_justify(int width, const std::string& text);
std::string number_to_text(double number);
double text_to_number(const std::string& text);
