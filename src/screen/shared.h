// What the game's services (screen.h) and a front end's view of the PC (pc.h)
// both name: the screen modes, the game's clock and the code page's text.
#pragma once

#include <cstdint>
#include <string>

enum class ScreenMode { text, graphics };

// Game time since power-on, in nanoseconds; reading it costs nothing (for the
// log and the front ends).
std::int64_t game_time_ns();

// One code-page-437 character as UTF-8 (the game writes its log so, and front
// ends show the screen's text so).
std::string cp437_to_utf8(std::uint8_t character);

// Marks a global that holds the state of the one running game. A program that
// runs several games at once, one a thread (the server), builds the game with
// KEGLARIX_GAME_PER_THREAD, and each thread then has a game of its own.
#if defined(KEGLARIX_GAME_PER_THREAD)
#define PER_GAME thread_local
#else
#define PER_GAME
#endif
