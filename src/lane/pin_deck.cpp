// The pin-deck close-up: the ball's steps, its probes and the streaks of a contact.
#include <cmath>
#include <cstdlib>

#include "lane/lane.h"
#include "scoring/scoring.h"
#include "setup/setup.h"

namespace {

// A probe point ahead of the ball, as signed probe distances (each one of
// 2, 4, .. 16, or 0) from the ball's reference point.
struct Probe {
    int x, y;
    float curve_nudge;
};

// Read in this order; two of them steer the ball when they are the contact.
constexpr Probe probes[17] = {
    {4, 4, 0},   {6, 4, 0},    {8, 2, -0.095f},  {10, 0, 0},  {10, -2, 0}, {10, -4, 0},
    {10, 4, 0},  {10, -6, 0},  {10, 6, 0},       {10, -8, 0}, {10, 8, 0},  {10, -10, 0},
    {10, 10, 0}, {10, -12, 0}, {8, -14, 0.095f}, {6, -16, 0}, {4, -16, 0},
};

// A signed distance of the probe table, taken from probe_offsets.
int16 probe_distance(int distance) {
    if (distance == 0) return 0;
    const int16 offset = game.probe_offsets[std::abs(distance) / 2 - 1];
    return static_cast<int16>(distance < 0 ? -offset : offset);
}

void draw_pin_boxes() {
    for (int pin = 1; pin <= 10; ++pin) {
        if (game.pin_down[pin] != 0) continue;
        const float x = game.pin_spots[pin].x;
        const float y = game.pin_spots[pin].y;
        fill_box(x, y, x + 5, y - 5, game.pin_colour);
    }
}

// A further streak comes one time in nine.
bool one_in_nine() {
    return std::floor(random_unit() * 9) == 1;
}

}  // namespace

// Runs the ball across the close-up until a step without contact finds it past the pins.
void play_pin_deck() {
    set_up_pin_deck();
    while (!roll_deck_step()) {
    }
}

// Draws the close-up with the standing pins and brings the ball in on its lane line.
void set_up_pin_deck() {
    game.graphics_active = 1;
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(game.background, game.palette);
    clear_screen();
    show_frame_header();
    draw_pin_boxes();
    game.anim_x = 148;
    game.anim_y = game.lane_end_y * 3 - 182;
    game.curve = game.curve * 1.9f;
}

// Moves the ball one step; a step with contact flashes its streaks and goes
// straight on, one without waits or, past the pins, ends the deck.
bool roll_deck_step() {
    game.anim_x = game.anim_x + 2;
    game.anim_y = game.anim_y + game.curve;
    put_sprite(game.anim_x - 6, game.anim_y - 12, game.deck_ball, SpriteMode::pset);
    if (probe_contact() != 0) {
        flash_streaks();
        return false;
    }
    if (game.anim_x > 204) return true;
    busy_wait(0, game.delay_unit);
    return false;
}

// Reads the probes in order; the first not of the background is the contact.
int16 probe_contact() {
    for (int16 number = 1; number <= 17; ++number) {
        const Probe& probe = probes[number - 1];
        const float x = game.anim_x + probe_distance(probe.x);
        const float y = game.anim_y + probe_distance(probe.y);
        if (read_pixel(x, y) == 0) continue;
        game.contact_x = x;
        game.contact_y = y;
        if (probe.curve_nudge != 0) game.curve = game.curve + probe.curve_nudge;
        return number;
    }
    return 0;
}

// Flashes one or more streaks from the ball's centre towards the contact.
void flash_streaks() {
    game.streak_x0 = game.anim_x + 2;
    game.streak_y0 = game.anim_y - 5;
    game.streak_dx = game.contact_x - game.streak_x0;
    game.streak_dy = game.streak_y0 - game.contact_y;
    for (;;) {
        float& dx = game.streak_dx;
        float& dy = game.streak_dy;
        if (std::fabs(dy) < 3 || std::fabs(dx) < 3) {
            dx = dx * 2;
            dy = dy * 2;
        }
        while (std::fabs(dy) > 5 || std::fabs(dx) > 5) {
            dx = dx / 1.3f;
            dy = dy / 1.3f;
        }
        const float x1 = game.streak_x0 + 13 * dx;
        const float y1 = game.streak_y0 - 11 * dy;
        draw_line(game.streak_x0, game.streak_y0, x1, y1, 2);
        draw_line(game.streak_x0, game.streak_y0, x1, y1, 0);
        if (one_in_nine()) {
            dy = dy * 4;  // a steeper streak
            continue;
        }
        if (one_in_nine()) {
            dx = dx * 3;  // a flatter streak
            continue;
        }
        if (std::floor(random_unit() * 2) == 1) crash_sound();
        return;
    }
}

// The tune of the ball crashing into the pins.
void crash_sound() {
    if (game.sound_on != 0) play_notes("T200O0L64GACFBD");
}
