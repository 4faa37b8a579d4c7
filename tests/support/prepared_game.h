// A game as start-up and set-up leave it for play, made without playing them.
#pragma once

#include <string>
#include <vector>

#include "control/game_state.h"

struct GameToPrepare {
    std::vector<std::string> players{"Ann"};
    int delay_unit = 200;  // as a calibration of a fast PC leaves it
    int background = 1, palette = 0;
};

// Powers on the test PC and fills in what start-up, the opening dialogue and
// the player set-up leave: the key texts, the colours, the probe offsets and
// the pin mark, the pin spots and the sprites, silent, the players named and
// player 1 due to bowl ball 1 of frame 1.
void prepare_game(const GameToPrepare& how = {});
