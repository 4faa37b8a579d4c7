// Scoring: the score sheet, the scoring rules with marks and totals, and the
// prompts and messages around each turn.
#pragma once

#include "control/game_state.h"

void draw_score_sheet();
void enter_score();
void game_over_dialogue();
// The turn's end, shared with the practice rule of game control.
void pass_turn();   // the next player, or the next frame after the last player
void clear_turn();  // ball 1 at a full rack, the turn's pin counts 0

void show_frame_header();
void show_practice_label();
void prompt_turn();
void celebrate();
