// Aiming the bowler and the delivery that brings the ball to the hand.
#include <gtest/gtest.h>

#include "lane_fixture.h"
#include "setup/setup.h"

namespace {

class Bowler : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_lane_game();
        draw_lane_scene();
    }
};

// Steps that press one key each, with nothing done to the screen.
void press_each(int count, Key k) {
    for (int i = 0; i < count; ++i) feed_steps({{nullptr, k}});
}

// Frame pixels drawn at (x, y) as they stand on the screen.
void expect_frame_at(const Sprite& frame, int x, int y) {
    for (int row = 0; row < sprite_height(frame); ++row)
        for (int column = 0; column < sprite_width(frame); ++column)
            ASSERT_EQ(graphics_pixel_at(x + column, y + row), sprite_pixel(frame, column, row))
                << "column " << column << " row " << row;
}

TEST_F(Bowler, StandsAt84AndDeliversOnEnter) {
    press_each(1, enter_key());
    EXPECT_EQ(aim_bowler(), AimOutcome::deliver);
    EXPECT_EQ(game.anim_x, 16.0f);
    EXPECT_EQ(game.anim_y, 84.0f);
    expect_frame_at(game.bowler_stance, 16, 84);
}

TEST_F(Bowler, KeysMoveTheBowlerWithinTheLimits) {
    struct Case {
        int ups, downs;
        float expected_y;
    };
    for (const Case c : {Case{1, 0, 83}, {12, 0, 72}, {20, 0, 72}, {0, 12, 96}, {0, 30, 96}, {20, 3, 75}}) {
        prepare_lane_game();
        draw_lane_scene();
        press_each(c.ups, up_key());
        press_each(c.downs, down_key());
        press_each(1, enter_key());
        EXPECT_EQ(aim_bowler(), AimOutcome::deliver);
        EXPECT_EQ(game.anim_y, c.expected_y) << c.ups << " up, " << c.downs << " down";
        expect_frame_at(game.bowler_stance, 16, static_cast<int>(c.expected_y));
        // The empty rows of the stance wiped every earlier image.
        EXPECT_EQ(graphics_pixel_at(16 + 6, static_cast<int>(c.expected_y) - 1), 0);
        EXPECT_EQ(graphics_pixel_at(16 + 6, static_cast<int>(c.expected_y) + 21), 0);
    }
}

// A marker put into the stance's empty corner before a key shows whether that
// key redrew the figure.
TEST_F(Bowler, RedrawsOnArrowsOnlyEvenAtTheLimits) {
    struct Case {
        const char* what;
        int ups_before;
        Key pressed;
        bool redrawn;
        float y_after;
    };
    const Case cases[] = {
        {"Up", 0, up_key(), true, 83},
        {"Up at 72", 12, up_key(), true, 72},
        {"Down at 96", -12, down_key(), true, 96},
        {"a letter", 0, key('x'), false, 84},
        {"Left", 0, left_key(), false, 84},
        {"Right", 0, right_key(), false, 84},
        {"a served hot key", 0, key('c'), false, 84},
        {"another extended key", 0, extended(71), false, 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare_lane_game();
        draw_lane_scene();
        press_each(std::max(c.ups_before, 0), up_key());
        press_each(std::max(-c.ups_before, 0), down_key());
        const int y = 84 - c.ups_before;
        int marker_after = -1;
        feed_steps({{[y] { poke_pixel(16, y, 1); }, c.pressed},
                    {[&marker_after, y] { marker_after = graphics_pixel_at(16, y); }, enter_key()}});
        EXPECT_EQ(aim_bowler(), AimOutcome::deliver);
        EXPECT_EQ(marker_after, c.redrawn ? 0 : 1);
        EXPECT_EQ(game.anim_y, c.y_after);
    }
}

TEST_F(Bowler, EscInPracticeAbandonsTheBall) {
    game.practice_mode = -1;
    press_each(1, up_key());
    press_each(1, esc_key());
    EXPECT_EQ(aim_bowler(), AimOutcome::abandon);
    EXPECT_EQ(game.end_requested, -1.0f);
}

TEST_F(Bowler, EscInTheGameAnsweredNoGoesOnAiming) {
    press_each(1, up_key());
    press_each(1, esc_key());
    press_each(1, key('n'));
    press_each(1, up_key());
    press_each(1, enter_key());
    EXPECT_EQ(aim_bowler(), AimOutcome::deliver);
    EXPECT_EQ(game.anim_y, 82.0f);
    EXPECT_EQ(game.end_requested, 0.0f);
}

TEST_F(Bowler, DeliveryReleasesTheBallOnTheAimedLine) {
    struct Case {
        float aim_y, ball_y;
    };
    for (const Case c : {Case{72, 83}, {84, 95}, {96, 107}}) {
        SCOPED_TRACE(c.aim_y);
        prepare_lane_game();
        release_ball_at(c.aim_y);
        EXPECT_EQ(game.anim_x, 54.0f);
        EXPECT_EQ(game.anim_y, c.ball_y);
        const int y = static_cast<int>(c.ball_y);
        // The release frame stays, and the ball shows as a plus at its hand.
        for (int row = 0; row < 21; ++row)
            for (int column = 0; column < 16; ++column) {
                const bool ball = (column == 13 && (row == 11 || row == 13)) ||
                                  (row == 12 && column >= 12 && column <= 14);
                ASSERT_EQ(graphics_pixel_at(42 + column, y - 11 + row),
                          ball ? 2 : sprite_pixel(game.bowler_release, column, row))
                    << "column " << column << " row " << row;
            }
        // Nothing of the earlier frames is left behind the figure.
        for (int x = 16; x < 42; ++x)
            for (int row = 0; row < 23; ++row) ASSERT_EQ(graphics_pixel_at(x, y - 11 + row), 0) << x << "," << row;
    }
}

// With every frame blank but a mark in the backswing's top-left corner, the
// mark stays where the backswing stood: at x 38, 2 pixels below the stance
// (the frames after it stand further right).
TEST_F(Bowler, TheBackswingIsDrawnTwoPixelsBelowTheStance) {
    const Sprite blank{8, 3, 0, 0}, marked{8, 3, 0xC0, 0};
    for (Sprite* frame : {&game.bowler_stance, &game.bowler_walk_1, &game.bowler_walk_2, &game.bowler_walk_3,
                          &game.bowler_swing_1, &game.bowler_swing_2, &game.bowler_swing_3, &game.bowler_release})
        *frame = blank;
    game.bowler_backswing = marked;
    set_screen_mode(ScreenMode::graphics);
    game.anim_x = 16;
    game.anim_y = 84;
    deliver_ball();
    for (int y = 80; y < 92; ++y) EXPECT_EQ(graphics_pixel_at(38, y), y == 86 ? 3 : 0) << "y " << y;
}

TEST_F(Bowler, DeliveryPauseFollowsTheSpeed) {
    struct Case {
        int16 speed_delay;
        std::int64_t passes;
    };
    for (const Case c : {Case{0, 6000}, {3000, 12000}, {4000, 14000}, {4001, 8000}, {4003, 8002}, {9000, 10500}}) {
        game.players[1].speed_delay = c.speed_delay;
        const std::int64_t start = game_time_ns();
        delivery_pause();
        EXPECT_EQ(game_time_ns() - start, c.passes * pc_costs::busy_pass) << c.speed_delay;
    }
}

TEST_F(Bowler, DeliveryPausesTwelveTimes) {
    const auto delivery_time = [](int16 speed_delay) {
        prepare_lane_game();
        draw_lane_scene();
        game.players[1].speed_delay = speed_delay;
        game.anim_x = 16;
        game.anim_y = 84;
        const std::int64_t start = game_time_ns();
        deliver_ball();
        return game_time_ns() - start;
    };
    // 1000 more units of speed delay add 2000 passes to each pause.
    EXPECT_EQ(delivery_time(1000) - delivery_time(0), 12 * 2000 * pc_costs::busy_pass);
}

TEST_F(Bowler, DeliveryReadsNoKeys) {
    press_key(right_key());
    press_key(key('x'));
    release_ball_at(84);
    EXPECT_EQ(keys_waiting(), 2u);
}

}  // namespace
