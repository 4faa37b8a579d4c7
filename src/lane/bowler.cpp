// The bowler: placing the figure across the lane, and the delivery that walks
// it up to the line and lets the ball go.
#include "lane/lane.h"
#include "setup/setup.h"

namespace {

// Reads keys until one moves the bowler or ends the aiming; true to move.
bool await_aiming_key(AimOutcome& outcome) {
    for (;;) {
        get_key();
        const std::string& key = game.last_key;
        if (key.size() == 1) {
            if (key == game.key_enter) {
                outcome = AimOutcome::deliver;
                return false;
            }
            if (game.end_requested != 0) {
                outcome = AimOutcome::abandon;
                return false;
            }
            continue;
        }
        const std::string scan = key.size() > 1 ? key.substr(1) : std::string();
        if (scan == game.key_up) {
            game.bowler_step = -1;
            return true;
        }
        if (scan == game.key_down) {
            game.bowler_step = 1;
            return true;
        }
    }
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
    AimOutcome outcome = AimOutcome::deliver;
    for (;;) {
        show_frame(game.bowler_stance);
        if (!await_aiming_key(outcome)) return outcome;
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
    // Above 4000 the pause shrinks to 6000 + a / 2: the program's own formula.
    const float n = 2 * a + 6000 + 1.5f * (a * t);
    busy_wait(1, nearest_int(n));
}
