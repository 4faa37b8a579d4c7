// The ball's roll down the lane: straight, curving, into the gutter.
#include <gtest/gtest.h>

#include "lane_fixture.h"

namespace {

class Roll : public ::testing::Test {
protected:
    void SetUp() override { prepare_lane_game(); }
};

// The five pixels of the lane ball drawn at (x, y) on the empty lane.
void expect_ball_at(int x, int y) {
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}})
        EXPECT_EQ(graphics_pixel_at(x + dx, y + dy), 2) << x + dx << "," << y + dy;
}

// Pixels of the ball's colour left on the lane and its edges from x to x_end.
int ball_pixels_between(int x, int x_end, int y_top, int y_bottom) {
    int count = 0;
    for (int y = y_top; y <= y_bottom; ++y)
        for (int column = x; column <= x_end; ++column)
            if (y != 80 && y != 112) count += graphics_pixel_at(column, y) == 2;
    return count;
}

TEST_F(Roll, StraightBallReachesThePinsOnItsLine) {
    for (float aim_y : {72.0f, 84.0f, 96.0f}) {
        prepare_lane_game();
        release_ball_at(aim_y);
        const float line = aim_y + 11;
        EXPECT_TRUE(roll_ball());
        EXPECT_EQ(game.anim_y, line);
        EXPECT_EQ(game.lane_end_y, line);
        EXPECT_EQ(game.anim_x, 232.0f);
        EXPECT_EQ(game.gutter_x, 0.0f);
        // One ball image, at the end of the lane.
        expect_ball_at(230, static_cast<int>(line));
        EXPECT_EQ(ball_pixels_between(58, 236, 81, 111), 5);
        EXPECT_EQ(game.ball_in_frame, 1) << "not recorded yet";
    }
}

// The time a roll takes with the given gutter step pause; the lane's own
// pause is one pass.
std::int64_t roll_time(float aim_y, Key arrow, int16 delay_unit) {
    prepare_lane_game();
    game.delay_unit = delay_unit;
    release_ball_at(aim_y);
    press_key(arrow);
    const std::int64_t start = game_time_ns();
    roll_ball();
    return game_time_ns() - start;
}

TEST_F(Roll, CurvingBallDropsIntoTheGutter) {
    struct Case {
        float aim_y;
        Key arrow;
        int leaves_at_x;  // the step at which the ball first meets the edge
        int edge_y;
        float final_y;  // the line it keeps along the gutter
        double tolerance;
    };
    const Case cases[] = {
        // 55 single-precision additions of 0.3 to 95 first round to 112.
        {84, right_key(), 166, 112, 111.50017f, 2e-5},
        // 9 additions of -0.3 to 83 round to 80.
        {72, left_key(), 74, 80, 80.3f, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaves_at_x);
        prepare_lane_game();
        release_ball_at(c.aim_y);
        game.first_ball_pins = 0;
        press_key(c.arrow);
        EXPECT_FALSE(roll_ball());
        EXPECT_NEAR(game.anim_y, c.final_y, c.tolerance);
        EXPECT_EQ(game.anim_x, 232.0f);
        EXPECT_EQ(game.gutter_x, 232.0f);
        // The gutter run leaves no image behind and the edge whole.
        EXPECT_EQ(ball_pixels_between(58, 236, c.edge_y - 3, c.edge_y + 3), 0);
        for (int x = 64; x <= 254; ++x)
            ASSERT_EQ(graphics_pixel_at(x, c.edge_y), x >= 231 && x <= 233 ? 3 : 2) << x;
        // Recorded as a first ball with no pins.
        EXPECT_EQ(game.ball_in_frame, 2);
        EXPECT_EQ(game.first_ball_pins, 0);
        EXPECT_EQ(game.pins_this_ball, 0);
        // Each gutter step from there to x 230 waits the gutter pause.
        const int gutter_steps = (230 - c.leaves_at_x) / 2 + 1;
        EXPECT_EQ(roll_time(c.aim_y, c.arrow, 1100) - roll_time(c.aim_y, c.arrow, 100),
                  gutter_steps * 1000 * pc_costs::busy_pass);
    }
}

TEST_F(Roll, GutterBallAsSecondBallCountsNoPins) {
    release_ball_at(84);
    game.ball_in_frame = 2;
    game.first_ball_pins = 6;
    press_key(right_key());
    EXPECT_FALSE(roll_ball());
    EXPECT_EQ(game.second_ball_pins, 0);
    EXPECT_EQ(game.first_ball_pins, 6);
    EXPECT_EQ(game.ball_in_frame, 3);
}

TEST_F(Roll, ArrowsAfterTheCurveHasStartedStayQueued) {
    release_ball_at(96);
    press_key(left_key());
    press_key(right_key());
    press_key(key('x'));
    EXPECT_TRUE(roll_ball());
    EXPECT_NEAR(game.lane_end_y, 107 - 87 * 0.3, 1e-3);
    ASSERT_EQ(keys_waiting(), 2u);
    EXPECT_EQ(waiting_keys()[0].scan, scan_right);
    EXPECT_EQ(waiting_keys()[1].character, 'x');
}

TEST_F(Roll, KeysReadWhileStraightAreDropped) {
    game.practice_mode = -1;
    release_ball_at(84);
    for (Key k : {key('x'), esc_key(), key('c'), up_key()}) press_key(k);
    EXPECT_TRUE(roll_ball());
    EXPECT_EQ(keys_waiting(), 0u);
    EXPECT_EQ(game.curve, 0.0f);
    EXPECT_EQ(game.lane_end_y, 95.0f);
    EXPECT_EQ(game.end_requested, 0.0f);
    EXPECT_EQ(game.background, 1);
}

TEST_F(Roll, CurveKeyReadLaterStartsTheCurveThen) {
    release_ball_at(96);
    // Three keys dropped first, so the arrow is read at the fourth step and the
    // curve acts from the fifth: 84 additions to the end of the lane.
    for (Key k : {key('x'), key('y'), key('z'), left_key()}) press_key(k);
    EXPECT_TRUE(roll_ball());
    float expected = 107;
    for (int i = 0; i < 84; ++i) expected = expected + -0.3f;
    EXPECT_EQ(game.lane_end_y, expected);
    EXPECT_EQ(game.curve, -0.3f);
}

}  // namespace
