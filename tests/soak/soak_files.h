// Files the soak, kill and environment tests make and read back: whole files
// as bytes, honours records, and the script of one short whole game.
#pragma once

#include <filesystem>
#include <string>

#include "test_files.h"

// One 16-byte record of an honours file: the name in 12 bytes, the score text in 4.
std::string honours_record(std::string name, std::string score);
// One player, no sound, no practice, the fastest ball and Enter at every wait:
// a whole game, the honours update at its end and on into the next set-up.
std::string whole_game_script();
