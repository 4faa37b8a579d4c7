// A player's files: the folders of the data and the settings, and the honours
// table a run reads and writes.
#pragma once

#include <filesystem>
#include <string>

#include "frontend/options.h"

// $XDG_DATA_HOME/keglarix (~/.local/share/keglarix); empty without a home.
std::filesystem::path data_directory();
// $XDG_CONFIG_HOME/keglarix (~/.config/keglarix); empty without a home.
std::filesystem::path config_directory();
// Where F12 puts its pictures: the data directory's "screenshots".
std::filesystem::path screenshot_directory();
// The honours table of a run: the file --honours names; else the table's
// file here when it exists or the front end keeps no user folder; else the
// one in the data directory (made when missing).
std::string honours_file(const Options& options, bool in_user_folder);
