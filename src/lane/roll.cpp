// The ball's roll down the lane view, its curve, and the run along the gutter.
#include "lane/lane.h"
#include "setup/setup.h"

namespace {

void draw_lane_ball(float x) {
    put_sprite(x, game.anim_y, game.lane_ball, SpriteMode::exclusive_or);
}

// While the ball runs straight, an arrow key read here starts its curve; any
// other key read here is dropped.
void look_for_curve_key() {
    game.roll_key = poll_key();
    const int turn = roll_key_turn();
    if (turn > 0) game.curve = 0.3f;
    else if (turn < 0) game.curve = -0.3f;
}

}  // namespace

int roll_key_turn() {
    if (game.roll_key.size() != 2) return 0;
    const std::string scan = game.roll_key.substr(1);
    if (scan == game.key_right) return 1;
    if (scan == game.key_left) return -1;
    return 0;
}

// Rolls the ball from the hand to the end of the lane; false when it fell into
// the gutter, which has then recorded the ball.
bool roll_ball() {
    game.gutter_x = 0;
    game.anim_x = game.anim_x + 2;
    while (game.anim_x <= 230) {
        draw_lane_ball(game.anim_x - 2);
        game.anim_y = game.anim_y + game.curve;
        // The ball's top-left pixel is empty, so this sees only the lane.
        if (read_pixel(game.anim_x, game.anim_y) == 2) roll_in_gutter();
        draw_lane_ball(game.anim_x);
        if (game.curve == 0) look_for_curve_key();
        busy_wait(0, game.players[game.current_player].speed_delay);
        game.anim_x = game.anim_x + 2;
    }
    if (game.anim_x == game.gutter_x) return false;
    game.lane_end_y = game.anim_y;
    return true;
}

// Runs the ball along the lane edge to the end and records it with no pins.
void roll_in_gutter() {
    draw_lane_ball(game.anim_x - 2);
    for (game.gutter_x = game.anim_x; game.gutter_x <= 230; game.gutter_x = game.gutter_x + 2) {
        draw_lane_ball(game.gutter_x);
        gutter_sound();
        busy_wait(0, game.delay_unit);
        draw_lane_ball(game.gutter_x - 2);
    }
    game.pins_this_ball = game.first_ball_pins;
    record_ball();
    game.anim_x = 230;
}

// The tune of a ball in the gutter.
void gutter_sound() {
    if (game.sound_on != 0) play_notes("T220O0BG");
}
