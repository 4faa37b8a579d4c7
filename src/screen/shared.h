// What the game's services (screen.h) and a front end's view of the PC (pc.h)
// both name: the screen modes and the game's clock.
#pragma once

#include <cstdint>

enum class ScreenMode { text, graphics };

// Game time since power-on, in nanoseconds; reading it costs nothing (for the
// log and the front ends).
std::int64_t game_time_ns();
