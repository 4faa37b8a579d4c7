// The one global record of the running game. Every routine reads and writes it
// directly; nothing else carries state from one routine to the next.
// Integers are 16-bit signed, fractional values 32-bit floats, texts strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/screen.h"

using int16 = std::int16_t;

struct Player {
    std::string name;       // 2 to 12 characters
    float score = 0;        // running total of the frames whose score is complete
    int16 bonus_count = 0;  // what is still owed to earlier frames: 0, 5, 10, 20
    int16 speed_delay = 0;  // busy-wait passes per roll step
};

// Bottom-left corner of a pin's 6 x 6 box in the pin-deck view.
struct PinSpot {
    int16 x = 0;
    int16 y = 0;
};

struct HonoursEntry {
    std::string name;        // up to 12 characters
    std::string score_text;  // as number_to_text makes it, or 4 characters from the file
};

struct GameState {
    // ---- shared fields
    std::array<PinSpot, 11> pin_spots{};  // 1..10
    std::array<Player, 5> players{};      // 1..player_count; 0 names "all players"
    std::array<int16, 11> pin_down{};     // 1..10: 1 once the pin has fallen this turn
    std::string version_text;
    int16 palette = 0;
    int16 background = 0;
    int16 graphics_active = 0;  // 1 while the graphics screen is up
    std::string key_up, key_down, key_left, key_right, key_esc, key_enter;
    std::array<int16, 8> probe_offsets{};
    int16 current_player = 0;
    int16 frame = 0;
    std::string pin_mark;
    int16 ball_in_frame = 0;
    float end_requested = 0;  // -1 once the end of practice is asked
    float curve = 0;
    std::string last_key;
    int16 delay_unit = 0;
    int16 first_ball_pins = 0;
    int16 pins_this_ball = 0;
    int16 pin_colour = 0;
    std::string cheer_word;
    int16 flash_count = 0;
    int16 second_ball_pins = 0;
    int16 practice_mode = 0;    // -1 while practice balls are bowled
    float extra_balls_due = 0;  // 1 while frame-10 bonus balls are owed
    float tenth_frame_entries = 0;
    int16 player_count = 0;
    std::string credit_line;
    int16 label_colour = 0;  // 28 on the text screen, 1 on graphics
    int16 sound_on = 0;      // -1 when sound was chosen

    // ---- lane play
    float anim_x = 0, anim_y = 0;
    int16 bowler_step = 0;
    float gutter_x = 0;
    std::string roll_key;
    float lane_end_y = 0;
    // Where the ball left the hand: the roll moves anim_y on, so the game log
    // keeps the release here.
    float release_line = 0;
    float contact_x = 0, contact_y = 0;
    float streak_x0 = 0, streak_y0 = 0;  // scatter: start of the streaks
    float streak_dx = 0, streak_dy = 0;  // scatter: direction of the streak
    Sprite lane_ball, deck_ball;
    Sprite bowler_stance, bowler_walk_1, bowler_walk_2, bowler_walk_3;
    Sprite bowler_swing_1, bowler_swing_2, bowler_swing_3;
    Sprite bowler_backswing, bowler_release;

    // ---- set-up
    std::string title_text;
    float common_speed = 0;
    float setup_index = 0;  // the working index over player slots

    // ---- honours table
    std::array<HonoursEntry, 16> honours_table{};  // 1..15; 0 stays empty
    int16 honours_due = 0;                         // -1 from "Game Over" until the game is in the table
};

extern PER_GAME GameState game;
