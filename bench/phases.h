// What the phase benchmark's fallbacks report: the routines of the game that
// are not in the library yet.
#pragma once

#include <set>
#include <string>

// Names of the fallbacks called so far.
extern std::set<std::string> missing_routines;
