// Scoring: the score sheet, the scoring rules with marks and totals, and the
// prompts and messages around each turn, the exit screen among them.
#pragma once

#include "control/game_state.h"

void draw_score_sheet();
void enter_score();
void game_over_dialogue();

void show_frame_header();
void show_practice_label();
void prompt_turn();
void celebrate();
[[noreturn]] void show_exit_screen();
