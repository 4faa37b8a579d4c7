// What the lane tests share: a game ready to bowl, and sprite reading.
#pragma once

#include <functional>

#include "control/game_state.h"
#include "lane/lane.h"
#include "prepared_game.h"
#include "setup/setup.h"
#include "sprite_pixels.h"
#include "test_pc.h"

// The prepared game of one player, "Tess", with a front end that acts at
// the waits as feed_steps tells it.
void prepare_lane_game();

// Waits on which the test acts on the screen before it presses the next key.
struct WaitStep {
    std::function<void()> before;
    Key key;
};
void feed_steps(std::initializer_list<WaitStep> steps);

// Bowls the aimed ball from the stance at `aim_y` to the hand: the lane view,
// then the delivery.
void release_ball_at(float aim_y);
