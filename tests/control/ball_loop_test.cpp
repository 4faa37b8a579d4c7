// Whole turns through the ball loop and the real lane: the keys a player
// presses, the balls they make, the game log and the marks on the sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/game_log.h"
#include "lane/lane.h"
#include "scoring/scoring.h"
#include "test_pc.h"

namespace {

class BallLoop : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        set_key_texts();
        game.background = 1;
        game.pin_colour = 3;
        game.delay_unit = 50;
        load_pin_spots();
        load_sprite_set();
        game.player_count = 1;
        game.players[1].name = "Ann";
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
    // The logged events of one kind, as their JSON lines.
    std::vector<std::string> logged(const std::string& event) {
        std::vector<std::string> lines;
        std::rewind(log);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, log)) {
            std::string line = buffer;
            if (line.find("\"event\": \"" + event + "\"") != std::string::npos) lines.push_back(line);
        }
        std::fseek(log, 0, SEEK_END);
        return lines;
    }
    static bool has(const std::string& line, const std::string& field) {
        return line.find(field) != std::string::npos;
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
        SCOPED_TRACE(balls[n]);
        EXPECT_TRUE(has(balls[n], "\"ball\": " + std::to_string(n + 1)));
        EXPECT_TRUE(has(balls[n], "\"practice\": false, \"player\": 1, \"frame\": 1"));
        EXPECT_TRUE(has(balls[n], "\"pins\": 0, \"gutter\": true"));
        EXPECT_TRUE(has(balls[n], "\"line\": 95, \"curve\": \"Right\""));
        EXPECT_FALSE(has(balls[n], "lane_end_y"));
        EXPECT_TRUE(has(balls[n], "\"standing\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"));
    }
    auto totals = logged("total");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_TRUE(has(totals[0], "\"player\": 1, \"frame\": 1, \"total\": 0, \"final\": false"));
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
        std::string ball = logged("ball").back();
        EXPECT_TRUE(has(ball, "\"line\": " + std::to_string(c.line) + ",")) << ball;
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
    for (const auto& line : balls) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(has(line, "\"gutter\": false"));
        EXPECT_TRUE(has(line, "\"line\": 95, \"curve\": \"\", \"lane_end_y\": 95"));
        auto at = line.find("\"pins\": ");
        ASSERT_NE(at, std::string::npos);
        total += std::stoi(line.substr(at + 8));
    }
    EXPECT_EQ(first, std::stoi(balls[0].substr(balls[0].find("\"pins\": ") + 8)));
    // The turn is over and entered: frame 2 is due, the mark tells the frame's pins.
    EXPECT_EQ(game.frame, 2);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    std::string mark = strike ? "X" : total == 10 ? "/" : std::string(1, char('0' + total));
    EXPECT_EQ(text_at(5, 19, 1), mark);
}

}  // namespace
