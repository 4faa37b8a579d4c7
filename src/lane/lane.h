// Lane play: the lane view, the bowler's aim and delivery, the ball's roll and
// gutter, the pin-deck close-up and the survey of the pins that fell.
#pragma once

#include "control/game_state.h"

// Fixed data read at start-up: the ten pin_spots, pin 1 first.
void load_pin_spots();

void draw_lane_scene();

enum class AimOutcome { deliver, abandon };
AimOutcome aim_bowler();
void deliver_ball();
void delivery_pause();

// True when the ball reached the pins; a gutter ball is already recorded.
bool roll_ball();
// Which way the key the roll last read turns the ball: -1 left, 1 right, 0 not
// at all. The roll reads no key once the ball curves, so after the roll this
// is the way the ball curved.
int roll_key_turn();
void roll_in_gutter();
void gutter_sound();

void play_pin_deck();
// The close-up's parts: the boxes and the ball's entry; one step of the ball
// (true once a step without contact finds it past the pins); the probe of a
// step, giving the number of the first probe that met something (its point in
// contact_x, contact_y, its nudge added to curve) or 0.
void set_up_pin_deck();
bool roll_deck_step();
int16 probe_contact();
void flash_streaks();
void crash_sound();

void survey_pins();
// Turns the pins counted after a ball into the turn's counts, and moves on a ball.
void record_ball();
