// The soak run: whole programs played against the game library with random
// keys, the game watched through its log and at every wait for a key, and its
// state, score sheet and honours file checked for what a legal game can show.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "standard_scorer.h"

struct SoakFigures {
    long programs = 0;  // program runs, start-up to exit
    long games = 0;     // games played to "Game Over"
    long balls = 0;
    long keys = 0;  // keys pressed at waits and typed ahead
    long typed_ahead = 0;
    long honours_writes = 0;
    long key_limits = 0;  // runs stopped by the key limit, not by the exit
    // How much of the game the keys reached: games over by the number of
    // players, and the kinds of ball.
    long one_player_games = 0, two_player_games = 0, three_player_games = 0, four_player_games = 0;
    long practice_balls = 0, strikes = 0, spares = 0, gutter_balls = 0, curved_balls = 0;
    long full_tables = 0;  // honours updates that found all fifteen places taken
    long invariant_failures = 0;
    long crashes = 0;                   // any other end: an error status, an exception
    std::vector<std::string> failures;  // the first few, each with its run's seed

    // Every count with its name, for adding figures up and sending them on.
    struct Count {
        const char* name;
        long SoakFigures::*count;
    };
    static const std::vector<Count>& counts();
    void add(const SoakFigures& other);
};

// Plays `programs` runs in the current directory (which holds the honours file
// they share), the first with run seed `seed`, the next seed + 1, and so on.
// A run is stopped after `key_limit` keys.
SoakFigures soak(std::uint64_t seed, long programs, long key_limit = 40000);

// One run as soak() plays it, recorded as a replay into `replay`; its game
// log is kept in `log`.
SoakFigures soak_recorded(std::uint64_t seed, std::FILE* replay, std::string& log);

// The figures as lines for a person to read.
std::string figures_text(const SoakFigures& figures);

// What is wrong with the bytes of an honours file, or "" when they are a table
// the game can have written. An empty file is what the honours screen leaves
// before any game has ended; `empty_allowed` says whether that may still be.
std::string honours_file_fault(std::string_view bytes, bool empty_allowed);

// What is wrong with the score sheet on the text screen between turns, or ""
// when its marks and totals are those of the balls bowled (and when no sheet
// is shown at all).
std::string sheet_fault(const std::vector<StandardGame>& players);

// What is wrong with the game's state as any moment of a legal game leaves it,
// or "". `in_play` says whether a game has begun (frame, ball and player are
// only set from then on).
std::string state_fault(bool in_play);
