// The survey of the close-up: which boxes are whole, and the ball's count.
#include <gtest/gtest.h>

#include "lane_fixture.h"

namespace {

// Each test draws the rack, damages chosen pin boxes with wipe and lets survey_pins judge them, so
// no ball has to roll. The lane_end_y of 95 is the line a straight ball aimed at 84 would keep.
class Survey : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_lane_game();
        game.lane_end_y = 95;
    }
    // Wipes one pixel of the pin's box, at (dx, dy) from its bottom-left corner.
    static void wipe(int pin, int dx = 0, int dy = 0, int colour = 0) {
        // Screen rows grow downwards, so dy is subtracted to count up from the bottom of the box.
        poke_pixel(game.pin_spots[pin].x + dx, game.pin_spots[pin].y - dy, colour);
    }
    // Counts the non-black pixels of the 6 by 6 box: 36 for an untouched pin, 0 for one that has
    // been erased.
    static int lit_in_box(int pin) {
        int lit = 0;
        for (int dy = 0; dy <= 5; ++dy)
            for (int dx = 0; dx <= 5; ++dx)
                lit += graphics_pixel_at(game.pin_spots[pin].x + dx, game.pin_spots[pin].y - dy) != 0;
        return lit;
    }
};

TEST_F(Survey, FreshRackUntouchedCountsNothing) {
    set_up_pin_deck();
    survey_pins();
    EXPECT_EQ(game.first_ball_pins, 0);
    EXPECT_EQ(game.pins_this_ball, 0);
    // A ball that fells nothing is still recorded, so the frame moves on to its second ball.
    EXPECT_EQ(game.ball_in_frame, 2);
    for (int pin = 1; pin <= 10; ++pin) {
        EXPECT_EQ(game.pin_down[pin], 0);
        EXPECT_EQ(lit_in_box(pin), 36);
    }
}

TEST_F(Survey, SecondBallCountsTheEarlierPinsAgain) {
    set_up_pin_deck();
    for (int pin : {1, 2, 3, 4, 5, 6, 8}) wipe(pin, 2, 5);
    survey_pins();
    EXPECT_EQ(game.first_ball_pins, 7);
    EXPECT_EQ(game.ball_in_frame, 2);
    for (int pin = 1; pin <= 10; ++pin) {
        const bool down = pin != 7 && pin != 9 && pin != 10;
        EXPECT_EQ(game.pin_down[pin], down ? 1 : 0) << pin;
        EXPECT_EQ(lit_in_box(pin), down ? 0 : 36) << pin;
    }

    // The rack is set up again without resetting the game, so pin_down carries over. Only pins 7
    // and 10 are wiped here, yet everything except pin 9 must end up down, and the second ball
    // gets 9 - 7 = 2.
    set_up_pin_deck();
    wipe(7, 5, 0);
    wipe(10, 0, 3);
    survey_pins();
    // 9 found down, the 7 of the first ball among them.
    EXPECT_EQ(game.first_ball_pins, 7);
    EXPECT_EQ(game.second_ball_pins, 2);
    EXPECT_EQ(game.ball_in_frame, 3);
    EXPECT_EQ(game.pins_this_ball, 0);
    for (int pin = 1; pin <= 10; ++pin) EXPECT_EQ(game.pin_down[pin], pin == 9 ? 0 : 1) << pin;
}

TEST_F(Survey, OneBorderPixelFellsThePin) {
    struct Case {
        int dx, dy, colour;
        bool falls;
    };
    // Offsets 0 and 5 are the border. A border pixel changed to colour 1 or 2 fells the pin just
    // as a black one does, so being lit is not enough, while changes inside the box are ignored.
    const Case cases[] = {
        {0, 0, 0, true},  {5, 5, 0, true},  {5, 0, 0, true},  {0, 5, 0, true}, {0, 3, 0, true},
        {5, 2, 0, true},  {3, 0, 0, true},  {2, 5, 0, true},  {4, 5, 2, true}, {0, 1, 1, true},
        {2, 2, 0, false}, {3, 4, 0, false}, {1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " colour " << c.colour);
        prepare_lane_game();
        set_up_pin_deck();
        wipe(5, c.dx, c.dy, c.colour);
        // Taken after the wipe, so the survey may not repair the damaged inner pixel either.
        const auto before = graphics_pixels();
        survey_pins();
        EXPECT_EQ(game.first_ball_pins, c.falls ? 1 : 0);
        EXPECT_EQ(game.pin_down[5], c.falls ? 1 : 0);
        if (c.falls) EXPECT_EQ(lit_in_box(5), 0);
        else EXPECT_EQ(graphics_pixels(), before) << "a standing pin is left as it is";
        EXPECT_EQ(lit_in_box(4), 36);
    }
}

// pins_down is the total missing from the rack, not what this ball felled. The second ball is
// therefore the difference from the first: 10 down after a 3 gives 7.
TEST(RecordBall, SplitsTheRackIntoFirstAndSecondBall) {
    start_test_pc();
    const struct {
        int ball_in_frame, first_before, second_before, pins_down;
        int first, second;
    } cases[] = {
        {1, 0, 0, 7, 7, 0},   // first ball
        {1, 0, 0, 0, 0, 0},   // first ball in the gutter
        {2, 7, 0, 9, 7, 2},   // second ball adds two
        {2, 7, 0, 7, 7, 0},   // second ball in the gutter: the rack as the first left it
        {2, 3, 0, 10, 3, 7},  // spare
    };
    for (const auto& c : cases) {
        game.ball_in_frame = int16(c.ball_in_frame);
        game.first_ball_pins = int16(c.first_before);
        game.second_ball_pins = int16(c.second_before);
        game.pins_this_ball = int16(c.pins_down);
        record_ball();
        EXPECT_EQ(game.first_ball_pins, c.first) << c.ball_in_frame << "/" << c.pins_down;
        EXPECT_EQ(game.second_ball_pins, c.second) << c.ball_in_frame << "/" << c.pins_down;
        EXPECT_EQ(game.ball_in_frame, c.ball_in_frame + 1);
        EXPECT_EQ(game.pins_this_ball, 0);
    }
}

}  // namespace
