// Whole turns through the ball loop and the real lane: the keys a player
// presses, the balls they make, the game log and the marks on the sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/game_log.h"
#include "lane/lane.h"
#include "log_line.h"
#include "prepared_game.h"
#include "scoring/scoring.h"
#include "test_pc.h"

namespace {

class BallLoop : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_game({.delay_unit = 50});
        log = std::tmpfile();
        open_game_log(log);
        feed({enter_key()});
        begin_game();
    }
    void TearDown() override {
        open_game_log(nullptr);
        std::fclose(log);
    }
    // One pass of the loop with the keys already typed: Enter delivers, an arrow
    // typed with it is read by the roll and starts the curve.
    static void bowl(std::initializer_list<Key> keys) {
        for (const Key& k : keys) press_key(k);
        ball_loop();
    }
    // The logged events of one kind.
    std::vector<LogLine> logged(const std::string& event) {
        std::string text;
        std::rewind(log);
        for (int c; (c = std::fgetc(log)) != EOF;) text += static_cast<char>(c);
        std::fseek(log, 0, SEEK_END);
        return log_events(text, event);
    }
    static int pins_standing() {
        int standing = 0;
        for (int pin = 1; pin <= 10; ++pin) standing += game.pin_down[pin] == 0;
        return standing;
    }
    std::FILE* log = nullptr;
};

TEST_F(BallLoop, GutterBallsCountNothingAndEarnNoMessage) {
    ASSERT_EQ(logged("prompt").size(), 1u);
    bowl({enter_key(), right_key()});
    EXPECT_EQ(game.ball_in_frame, 2);
    EXPECT_EQ(game.first_ball_pins, 0);
    EXPECT_EQ(pins_standing(), 10);
    // Still the lane, in its own colours: no flashing message went over it.
    EXPECT_EQ(display_view().mode, ScreenMode::graphics);
    EXPECT_EQ(display_view().graphics_background, game.background);

    feed({enter_key()});
    bowl({enter_key(), right_key()});
    EXPECT_EQ(game.frame, 2);
    EXPECT_EQ(text_at(5, 19, 1), "0");
    EXPECT_EQ(text_at(7, 16, 3), "  0");

    auto balls = logged("ball");
    ASSERT_EQ(balls.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const LogLine& ball = balls[n];
        EXPECT_EQ(ball.number("ball"), n + 1);
        EXPECT_FALSE(ball.flag("practice"));
        EXPECT_EQ(ball.number("player"), 1);
        EXPECT_EQ(ball.number("frame"), 1);
        EXPECT_EQ(ball.number("pins"), 0);
        EXPECT_TRUE(ball.flag("gutter"));
        EXPECT_EQ(ball.number("line"), 95);
        EXPECT_EQ(ball.text("curve"), "Right");
        EXPECT_FALSE(ball.fields.contains("lane_end_y"));
        EXPECT_EQ(ball.numbers("standing"), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
    auto totals = logged("total");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].number("player"), 1);
    EXPECT_EQ(totals[0].number("frame"), 1);
    EXPECT_EQ(totals[0].number("total"), 0);
    EXPECT_FALSE(totals[0].flag("final"));
    EXPECT_EQ(logged("prompt").size(), 2u);
}

// The log's line is the ball's line on the lane, 11 below where the bowler
// was aimed (84 to start with, 72 to 96).
TEST_F(BallLoop, TheLoggedLineIsTheBallsLineElevenBelowTheAim) {
    struct Case {
        int presses;
        Key arrow;
        int line;
    };
    const Case cases[] = {{12, up_key(), 83}, {3, down_key(), 98}, {0, up_key(), 95}, {12, down_key(), 107}};
    for (const Case& c : cases) {
        if (game.ball_in_frame == 2) feed({enter_key()});  // the prompt when the turn is over
        for (int i = 0; i < c.presses; ++i) press_key(c.arrow);
        bowl({enter_key(), right_key()});
        EXPECT_EQ(logged("ball").back().number("line"), c.line) << c.presses;
    }
}

TEST_F(BallLoop, AWholeFrameOfStraightBallsIsCountedAndMarked) {
    feed({enter_key()});  // the prompt once the turn is over
    bowl({enter_key()});
    int first = game.first_ball_pins;
    bool strike = first == 10;
    if (!strike) {
        EXPECT_EQ(first, 10 - pins_standing());
        EXPECT_EQ(game.frame, 1);
        EXPECT_EQ(game.ball_in_frame, 2);
        bowl({enter_key()});
    }
    auto balls = logged("ball");
    ASSERT_EQ(balls.size(), strike ? 1u : 2u);
    int total = 0;
    for (const LogLine& line : balls) {
        EXPECT_FALSE(line.flag("gutter"));
        EXPECT_EQ(line.number("line"), 95);
        EXPECT_EQ(line.text("curve"), "");
        EXPECT_EQ(line.number("lane_end_y"), 95);
        total += static_cast<int>(line.number("pins"));
    }
    EXPECT_EQ(first, balls[0].number("pins"));
    // The turn is over and entered: frame 2 is due, the mark tells the frame's pins.
    EXPECT_EQ(game.frame, 2);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    std::string mark = strike ? "X" : total == 10 ? "/" : std::string(1, char('0' + total));
    EXPECT_EQ(text_at(5, 19, 1), mark);
}

}  // namespace
