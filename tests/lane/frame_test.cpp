// A whole frame bowled from the lane view to the survey, twice on the same clock.
#include <gtest/gtest.h>

#include "lane_fixture.h"

namespace {

struct FrameResult {
    std::array<int16, 11> pin_down;
    int16 first_ball_pins, second_ball_pins, ball_in_frame;
    bool operator==(const FrameResult&) const = default;
};

// One ball: aimed with the given keys, an arrow pressed during the delivery.
void bowl_ball(std::initializer_list<Key> aim_keys, std::optional<Key> curve_key) {
    draw_lane_scene();
    for (Key k : aim_keys) feed_steps({{nullptr, k}});
    feed_steps({{nullptr, enter_key()}});
    ASSERT_EQ(aim_bowler(), AimOutcome::deliver);
    deliver_ball();
    if (curve_key) press_key(*curve_key);
    if (!roll_ball()) return;
    play_pin_deck();
    survey_pins();
}

FrameResult bowl_frame() {
    prepare_lane_game();
    seed_random(timer_seconds());
    bowl_ball({up_key()}, std::nullopt);
    bowl_ball({down_key(), down_key()}, right_key());
    return {game.pin_down, game.first_ball_pins, game.second_ball_pins, game.ball_in_frame};
}

TEST(Frame, SameClockGivesTheSamePins) {
    const FrameResult first = bowl_frame();
    const FrameResult second = bowl_frame();
    EXPECT_EQ(first, second);
    EXPECT_GT(first.first_ball_pins, 0) << "a ball at the head pin fells some";
    EXPECT_EQ(first.ball_in_frame, 3);
    int down = 0;
    for (int pin = 1; pin <= 10; ++pin) down += first.pin_down[pin];
    EXPECT_EQ(down, first.first_ball_pins + first.second_ball_pins);
}

}  // namespace
