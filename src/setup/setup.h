// Set-up: the opening dialogue, the player set-up, the speed calibration with
// the counting loop behind every pause, and the key poller with its hot keys.
#pragma once

#include "control/game_state.h"

void opening_dialogue();
// The eleven constant sprites of the lane and the pin deck, made on the title screen.
void load_sprite_set();
void player_setup();
int16 ask_speed_factor();

// Measures the PC: passes of a clock-reading loop in three seconds, x 1.333.
void calibrate_speed(int16& unit);
// The empty counting loop: a 16-bit counter from first to last inclusive.
void busy_wait(int16 first, int16 last);

// The prompt sound: 880 Hz for 4 clock ticks.
void prompt_beep();

void get_key();
void get_key_upper();
// Repeats get_key_upper until the answer is Y or N; other keys are ignored.
void await_yes_or_no();
void on_escape();
void ask_end_game();
// The title picture once more, then back to the operating system on any key.
[[noreturn]] void show_exit_screen();
