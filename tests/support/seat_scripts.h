// Whole games played from several seats, for the tests of playing together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A whole game of a room's clock split into one script for each seat: the
// keys the game asks of that seat, each after "wait turn"; the host's first
// waits for every seat. Enter answers every prompt, each player names
// itself, and the host ends the game with Esc, Y and a key.
std::vector<std::string> seat_scripts(std::int64_t day_start_ns, int seats);

// The scripts, and the replay of the game they play (the room's stream). A
// game that does not end normally throws std::runtime_error.
struct SeatGame {
    std::vector<std::string> scripts;
    std::string replay;
};
SeatGame seat_game(std::int64_t day_start_ns, int seats);
