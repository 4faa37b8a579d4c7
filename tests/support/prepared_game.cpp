// The one prepared game the tests of play start from.
#include "prepared_game.h"

#include "control/control.h"
#include "lane/lane.h"
#include "setup/setup.h"
#include "test_pc.h"

// Starts the test PC first, then writes straight into the shared game state, so a test can enter
// play without feeding keys to the opening dialogue.
void prepare_game(const GameToPrepare& how) {
    start_test_pc();
    set_key_texts();
    game.probe_offsets = {2, 4, 6, 8, 10, 12, 14, 16};
    game.pin_mark = "NU1ND1NR1NL1";
    game.pin_colour = 3;
    game.background = static_cast<int16>(how.background);
    game.palette = static_cast<int16>(how.palette);
    game.delay_unit = static_cast<int16>(how.delay_unit);
    game.player_count = static_cast<int16>(how.players.size());
    // Players are numbered from 1, so how.players[0] names game.players[1].
    for (std::size_t p = 0; p < how.players.size(); ++p) game.players[p + 1].name = how.players[p];
    game.current_player = 1;
    game.frame = 1;
    game.ball_in_frame = 1;
    load_pin_spots();
    load_sprite_set();
}
