// Game control: start-up, the game's beginning and end, and the loop that
// plays one ball per pass.
#pragma once

#include "control/game_state.h"

void start_up();       // once, at program start; ends by beginning the game
void begin_game();     // score sheet, player 1, frame 1, the first prompt
void ball_loop();      // one pass: one ball and what follows it
void finish_turn();    // text screen, score entry, the next prompt
void new_game();       // clears the game and asks for players again
void leave_game();     // ends practice and begins the real game
void set_key_texts();  // the key texts of arrows, Esc and Enter (start-up)

// The pieces of one pass of the ball loop.
bool bowl_ball();      // lane to survey and the cheer; false when the aim was abandoned
bool practice_rule();  // in practice: passes a finished turn on; true when it took over
void end_of_ball();    // the practice rule, then the end-of-turn test
bool turn_is_over();   // two balls, a strike, or a frame-10 bonus turn complete

// Where every run begins: GameState as fresh as at program start.
void start_run();
// The whole program: a fresh run, start-up, then ball after ball until the
// program ends (through end_program, which never returns here).
void run_game();
