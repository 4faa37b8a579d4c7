// What the game's services (screen.h) and a front end's view of the PC (pc.h)
// both name: the screen modes and the game's clock.
#pragma once

#include <cstdint>

enum class ScreenMode { text, graphics };

// Game time since power-on, in nanoseconds; reading it costs nothing (for the
// log and the front ends).
std::int64_t game_time_ns();

// Marks a global that holds the state of the one running game. A program that
// runs several games at once, one a thread (the server), builds the game with
// KEGLARIX_GAME_PER_THREAD, and each thread then has a game of its own.
#if defined(KEGLARIX_GAME_PER_THREAD)
#define PER_GAME thread_local
#else
#define PER_GAME
#endif
