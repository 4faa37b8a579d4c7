// The survey of the close-up: a pin whose box border is broken has fallen.
#include "lane/lane.h"

namespace {

// Reads the box's left, right, bottom and top edges in turn, six pixels each,
// and stops at the first pixel not of the pins' colour.
bool pin_box_whole(int pin) {
    const int16 x = game.pin_spots[pin].x;
    const int16 y = game.pin_spots[pin].y;
    const int16 x2 = static_cast<int16>(x + 5);
    const int16 y2 = static_cast<int16>(y - 5);
    for (int16 k = 0; k <= 5; ++k) {
        if (read_pixel(x, y - k) != game.pin_colour) return false;
        if (read_pixel(x2, y - k) != game.pin_colour) return false;
        if (read_pixel(x + k, y) != game.pin_colour) return false;
        if (read_pixel(x + k, y2) != game.pin_colour) return false;
    }
    return true;
}

}  // namespace

// Turns the pins down after a ball into the counts of the turn's first and later ball.
void record_ball() {
    if (game.ball_in_frame == 1) game.first_ball_pins = game.pins_this_ball;
    if (game.ball_in_frame > 1) game.second_ball_pins = game.pins_this_ball - game.first_ball_pins;
    game.ball_in_frame += 1;
    game.pins_this_ball = 0;
}

// Counts every pin not standing, clears the boxes of the fallen and records the ball.
void survey_pins() {
    for (int pin = 1; pin <= 10; ++pin) {
        if (pin_box_whole(pin)) continue;
        game.pins_this_ball = static_cast<int16>(game.pins_this_ball + 1);
        game.pin_down[pin] = 1;
        const int16 x = game.pin_spots[pin].x;
        const int16 y = game.pin_spots[pin].y;
        fill_box(x, y, x + 5, y - 5, 0);
    }
    record_ball();
}
