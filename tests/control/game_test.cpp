// Game control: the end-of-turn test, practice and its end,
// and the end of a turn on the score sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "lane/lane.h"
#include "prepared_game.h"
#include "scoring/scoring.h"
#include "test_files.h"
#include "test_pc.h"

namespace {

class GameControl : public ::testing::Test {
protected:
    void SetUp() override { prepare_game({.players = {"Ann", "Bob"}}); }
    // A ball felling `pins` of those standing, counted as the survey would count
    // it, then what the ball loop does after every ball.
    static void ball(int pins) {
        int down = 0;
        for (int pin = 1; pin <= 10 && pins > 0; ++pin)
            if (game.pin_down[pin] == 0) {
                game.pin_down[pin] = 1;
                --pins;
            }
        for (int pin = 1; pin <= 10; ++pin) down += game.pin_down[pin];
        game.pins_this_ball = int16(down);
        record_ball();
        end_of_ball();
    }
};

TEST_F(GameControl, TurnIsOverAfterTwoBallsAStrikeOrABonusTurnOfFrameTen) {
    const struct {
        const char* what;
        int frame, ball_in_frame, first, bonus_count;
        float entries;
        bool over;
    } cases[] = {
        {"one ball of 7", 4, 2, 7, 0, 0, false},
        {"two balls", 4, 3, 7, 0, 0, true},
        {"strike", 4, 2, 10, 0, 0, true},
        {"frame 10, regular turn, first ball", 10, 2, 7, 10, 0, false},
        {"frame 10, bonus after a spare", 10, 2, 4, 5, 1, true},
        {"frame 10, first bonus ball after a strike", 10, 2, 4, 10, 1, false},
        {"frame 10, two bonus balls after a strike", 10, 3, 4, 10, 1, true},
        {"frame 10, last bonus ball after two strikes", 10, 2, 3, 5, 2, true},
        {"frame 10, bonus strike after a strike", 10, 2, 10, 10, 1, true},
        {"frame 9, counter below 10", 9, 2, 4, 5, 1, false},
    };
    for (const auto& c : cases) {
        game.frame = int16(c.frame);
        game.ball_in_frame = int16(c.ball_in_frame);
        game.first_ball_pins = int16(c.first);
        game.players[1].bonus_count = int16(c.bonus_count);
        game.tenth_frame_entries = c.entries;
        EXPECT_EQ(turn_is_over(), c.over) << c.what;
    }
}

TEST_F(GameControl, PracticeWithTwoPlayersGivesSixTurnsThenTheRealGame) {
    game.practice_mode = -1;
    // Five practice prompts after the first, and the first prompt of the game.
    feed({enter_key(), enter_key(), enter_key(), enter_key(), enter_key(), enter_key()});
    std::vector<std::pair<int, int>> turns;
    const int balls[] = {10, 3, 4, 10, 0, 0, 5, 5, 2, 7};
    for (int pins : balls) {
        ASSERT_NE(game.practice_mode, 0) << "practice ended early";
        if (game.ball_in_frame == 1) turns.push_back({game.current_player, game.frame});
        ball(pins);
    }
    std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}};
    EXPECT_EQ(turns, expected);
    EXPECT_EQ(game.practice_mode, 0);
    EXPECT_EQ(game.frame, 1);
    EXPECT_EQ(game.current_player, 1);
    EXPECT_EQ(game.ball_in_frame, 1);
    EXPECT_EQ(test_front_end.keys.size(), 0u);
    // The real game starts on a sheet on which nothing has been scored.
    EXPECT_EQ(text_at(1, 33, 14), "Velmaron Lanes");
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(game.players[p].score, 0);
        EXPECT_EQ(game.players[p].bonus_count, 0);
        EXPECT_EQ(text_at(5 * p, 19, 1), " ");
        EXPECT_EQ(text_at(5 * p + 2, 16, 3), "   ");
    }
    for (int pin = 1; pin <= 10; ++pin) EXPECT_EQ(game.pin_down[pin], 0);
}

TEST_F(GameControl, EscInPracticeEndsItWithoutAQuestion) {
    // Esc at a practice prompt: the prompt gives up, the next pass leaves practice.
    game.practice_mode = -1;
    game.graphics_active = 1;
    set_screen_mode(ScreenMode::graphics);
    game.players[1].score = 12;
    game.pin_down[3] = 1;
    feed({esc_key(), enter_key()});
    ball(10);
    EXPECT_EQ(game.end_requested, -1);
    EXPECT_NE(game.practice_mode, 0);
    ball_loop();
    EXPECT_EQ(game.practice_mode, 0);
    EXPECT_EQ(game.end_requested, 0);
    EXPECT_EQ(game.frame, 1);
    EXPECT_EQ(game.current_player, 1);
    EXPECT_EQ(game.players[1].score, 0);
    EXPECT_EQ(game.pin_down[3], 0);
    EXPECT_EQ(text_at(1, 33, 14), "Velmaron Lanes");
    EXPECT_EQ(text_at(1, 12, 15), std::string(15, ' '));
    EXPECT_EQ(test_front_end.waits, 2);
}

TEST_F(GameControl, SecondBallFindsTheRackAsTheFirstLeftIt) {
    game.player_count = 1;
    draw_score_sheet();
    ball(6);
    EXPECT_EQ(game.ball_in_frame, 2);
    EXPECT_EQ(game.first_ball_pins, 6);
    int down = 0;
    for (int pin = 1; pin <= 10; ++pin) down += game.pin_down[pin];
    EXPECT_EQ(down, 6);
    feed({enter_key()});
    ball(3);
    // The turn was entered: a fresh rack for the next turn, the mark on the sheet.
    EXPECT_EQ(game.frame, 2);
    for (int pin = 1; pin <= 10; ++pin) EXPECT_EQ(game.pin_down[pin], 0);
    EXPECT_EQ(text_at(5, 19, 1), "9");
    EXPECT_EQ(text_at(7, 16, 3), "  9");
}

TEST_F(GameControl, TheSheetSurvivesATripToTheGraphicsScreen) {
    game.player_count = 1;
    draw_score_sheet();
    feed({enter_key(), enter_key()});
    prompt_turn();
    // A strike on the graphics screen, then its entry on the restored sheet.
    game.graphics_active = 1;
    set_screen_mode(ScreenMode::graphics);
    ball(10);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    EXPECT_EQ(game.graphics_active, 0);
    EXPECT_EQ(text_at(5, 19, 1), "X");
    EXPECT_EQ(text_at(24, 25, 27), "Your turn, Ann, Press Enter");
    EXPECT_EQ(foreground_at(5, 19), 7);
    EXPECT_EQ(background_at(5, 19), 1);
    set_screen_mode(ScreenMode::graphics);
    set_screen_mode(ScreenMode::text, 80);
    restore_text_screen();
    EXPECT_EQ(text_at(5, 19, 1), "X");
    EXPECT_EQ(text_row(24), std::string(80, ' '));
}

TEST_F(GameControl, AfterPlayAgainEverythingStartsFromNothing) {
    ScratchDirectory dir(ScratchDirectory::entered);

    // Frames 1 to 9 already scored; the last turn of the game is 3 and 4.
    game.player_count = 1;
    draw_score_sheet();
    game.frame = 10;
    game.players[1].score = 90;
    game.players[1].speed_delay = 7;
    feed({enter_key(), enter_key(), enter_key()});  // continue, honours, play again
    feed({enter_key()});                            // one player
    feed_text("Cy");
    feed({enter_key(), key('5'), key('n')});  // name, speed factor, no practice
    feed({enter_key()});                      // the first prompt of the new game
    ball(3);
    ball(4);

    EXPECT_EQ(test_front_end.keys.size(), 0u);
    EXPECT_EQ(game.player_count, 1);
    EXPECT_EQ(game.players[1].name, "Cy");
    EXPECT_EQ(game.players[1].score, 0);
    EXPECT_EQ(game.players[1].bonus_count, 0);
    EXPECT_EQ(game.frame, 1);
    EXPECT_EQ(game.current_player, 1);
    EXPECT_EQ(game.ball_in_frame, 1);
    for (int pin = 1; pin <= 10; ++pin) EXPECT_EQ(game.pin_down[pin], 0);
    // A fresh sheet with the new name and nothing written on it.
    EXPECT_EQ(text_at(7, 2, 2), "Cy");
    EXPECT_EQ(text_at(5, 73, 1), " ");
    EXPECT_EQ(text_at(7, 76, 3), "   ");
    EXPECT_EQ(text_at(24, 25, 26), "Your turn, Cy, Press Enter");
}

}  // namespace
