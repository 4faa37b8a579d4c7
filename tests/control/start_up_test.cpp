// The program from its start: start-up on the title picture, the opening
// questions, the first game's sheet and prompt, and the only way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "scoring/scoring.h"
#include "test_pc.h"

namespace {

// Notes the screen at every wait for a key.
struct WaitRecorder : TestFrontEnd {
    struct Waited {
        ScreenMode mode;
        int background, palette;
    };
    std::vector<Waited> waited;
    void await_key() override {
        waited.push_back(
            {display_view().mode, display_view().graphics_background, display_view().graphics_palette});
        TestFrontEnd::await_key();
    }
};

// Answers of the opening dialogue: no sound, no instructions, one player "Ann"
// at speed 5, with or without practice.
void feed_opening(WaitRecorder& recorder, bool practice) {
    for (char c : std::string("nn")) recorder.keys.push_back(key(c));
    recorder.keys.push_back(enter_key());
    for (char c : std::string("Ann")) recorder.keys.push_back(key(c));
    recorder.keys.push_back(enter_key());
    recorder.keys.push_back(key('5'));
    recorder.keys.push_back(key(practice ? 'y' : 'n'));
    recorder.keys.push_back(enter_key());  // the first "Your turn"
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        power_on(8 * 3600'000'000'000LL, &recorder);
    }
    WaitRecorder recorder;
};

TEST_F(StartUp, LeadsFromTheTitlePictureToTheFirstPrompt) {
    feed_opening(recorder, true);
    start_up();
    EXPECT_TRUE(recorder.keys.empty());
    // The first question waits on the title picture in the start-up colours.
    ASSERT_FALSE(recorder.waited.empty());
    EXPECT_EQ(recorder.waited[0].mode, ScreenMode::graphics);
    EXPECT_EQ(recorder.waited[0].background, 1);
    EXPECT_EQ(recorder.waited[0].palette, 0);

    EXPECT_EQ(game.version_text, "Version 2.4");
    EXPECT_EQ(game.palette, 0);
    EXPECT_EQ(game.background, 1);
    const std::string keys[] = {game.key_up,    game.key_down, game.key_left,
                                game.key_right, game.key_esc,  game.key_enter};
    const int codes[] = {72, 80, 75, 77, 27, 13};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i], std::string(1, char(codes[i])));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(game.probe_offsets[i], 2 * (i + 1));
    for (int pin = 1; pin <= 10; ++pin)
        EXPECT_TRUE(game.pin_spots[pin].x != 0 && game.pin_spots[pin].y != 0) << "pin " << pin;
    EXPECT_GT(game.delay_unit, 0);

    // The game begins: sheet, player 1 in frame 1, and practice under way.
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    EXPECT_EQ(text_at(1, 33, 14), "Velmaron Lanes");
    EXPECT_EQ(text_at(7, 2, 3), "Ann");
    EXPECT_EQ(text_at(24, 25, 27), "Your turn, Ann, Press Enter");
    EXPECT_EQ(text_at(25, 33, 14), "Practice Balls");
    EXPECT_EQ(game.current_player, 1);
    EXPECT_EQ(game.frame, 1);
    EXPECT_EQ(game.ball_in_frame, 1);
    EXPECT_EQ(game.pin_mark, "NU1ND1NR1NL1");
    EXPECT_NE(game.practice_mode, 0);
}

TEST_F(StartUp, TheProgramEndsOnlyThroughTheEndGameQuestion) {
    feed_opening(recorder, false);
    // At the aim: Esc, then N goes on; Esc again, Y, and any key on the exit screen.
    for (Key k : {esc_key(), key('n'), esc_key(), key('y'), key('q')}) recorder.keys.push_back(k);
    const ProgramEnd end = ending_of(run_game);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.message, "");
    EXPECT_TRUE(recorder.keys.empty());
    // The end-game question came up over the lane, the exit screen waited on graphics.
    ASSERT_GE(recorder.waited.size(), 3u);
    EXPECT_EQ(recorder.waited.end()[-3].mode, ScreenMode::graphics);
    EXPECT_EQ(recorder.waited.back().mode, ScreenMode::graphics);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    EXPECT_EQ(display_view().text_width, 80);
}

}  // namespace
