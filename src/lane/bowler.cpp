// The bowler: aiming across the lane, and the delivery up to the ball's release.
#include "lane/lane.h"
#include "setup/setup.h"

namespace {

// Sets bowler_step for an Up or Down arrow; false for any other extended key.
bool take_bowler_step() {
    const std::string scan = game.last_key.size() > 1 ? game.last_key.substr(1) : std::string();
    if (scan == game.key_up) game.bowler_step = -1;
    else if (scan == game.key_down) game.bowler_step = 1;
    else return false;
    return true;
}

void show_frame(const Sprite& frame) {
    put_sprite(game.anim_x, game.anim_y, frame, SpriteMode::pset);
}

// One frame, then the step of two pixels towards the lane.
void show_frame_and_step(const Sprite& frame) {
    show_frame(frame);
    game.anim_x = game.anim_x + 2;
}

}  // namespace

// Moves the bowler up and down the lane's end until Enter, or an end of practice.
AimOutcome aim_bowler() {
    game.anim_x = 16;
    game.anim_y = 84;
    for (;;) {
        show_frame(game.bowler_stance);
        // Keys that move nothing cause no redraw.
        for (;;) {
            get_key();
            if (game.last_key.size() == 1) {
                if (game.last_key == game.key_enter) return AimOutcome::deliver;
                if (game.end_requested != 0) return AimOutcome::abandon;
            } else if (take_bowler_step()) {
                break;
            }
        }
        game.anim_y = game.anim_y + game.bowler_step;
        if (game.anim_y < 72) game.anim_y = 72;
        if (game.anim_y > 96) game.anim_y = 96;
    }
}

// Walks the bowler two strides, swings the arm and leaves the ball at the hand.
void deliver_ball() {
    for (int stride = 1; stride <= 2; ++stride) {
        show_frame_and_step(game.bowler_stance);
        show_frame_and_step(game.bowler_walk_1);
        delivery_pause();
        show_frame_and_step(game.bowler_walk_2);
        delivery_pause();
        show_frame_and_step(game.bowler_walk_3);
        delivery_pause();
    }
    show_frame_and_step(game.bowler_swing_1);
    delivery_pause();
    show_frame_and_step(game.bowler_swing_2);
    delivery_pause();
    show_frame_and_step(game.bowler_swing_3);
    delivery_pause();
    put_sprite(game.anim_x, game.anim_y + 2, game.bowler_backswing, SpriteMode::pset);
    game.anim_x = game.anim_x + 2;
    delivery_pause();
    show_frame_and_step(game.bowler_swing_3);
    delivery_pause();
    show_frame(game.bowler_release);
    delivery_pause();
    game.anim_x = game.anim_x + 12;
    game.anim_y = game.anim_y + 11;
    put_sprite(game.anim_x, game.anim_y, game.lane_ball, SpriteMode::exclusive_or);
}

// The step sound and the wait between two frames of the delivery.
void delivery_pause() {
    if (game.sound_on != 0) play_notes("T200O0L64G");
    const float a = game.players[game.current_player].speed_delay;
    const float t = a > 4000 ? -1 : 0;
    // Above 4000 the pause drops to 6000 + a / 2.
    const float n = 2 * a + 6000 + 1.5f * (a * t);
    busy_wait(1, nearest_int(n));
}
