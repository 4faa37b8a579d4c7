// What the lane tests share: a game ready to bowl, and sprite reading.
#pragma once

#include <functional>

#include "control/game_state.h"
#include "lane/lane.h"
#include "prepared_game.h"
#include "setup/setup.h"
#include "test_pc.h"

// The prepared game of one player, "Tess", with a front end that acts at
// the waits as feed_steps tells it.
void prepare_lane_game();

// A sprite's size in pixels and one of its pixels, read back from its words.
int sprite_width(const Sprite& sprite);
int sprite_height(const Sprite& sprite);
int sprite_pixel(const Sprite& sprite, int column, int row);

// Waits on which the test acts on the screen before it presses the next key.
struct WaitStep {
    std::function<void()> before;
    Key key;
};
void feed_steps(std::initializer_list<WaitStep> steps);

// Bowls the aimed ball from the stance at `aim_y` to the hand: the lane view,
// then the delivery.
void release_ball_at(float aim_y);
