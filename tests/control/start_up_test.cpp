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
        std::string top_row, bottom_row;  // of the graphics screen's text
    };
    std::vector<Waited> waited;
    std::vector<std::uint8_t> first_picture;  // the graphics screen at the first wait
    void await_key() override {
        const DisplayView view = display_view();
        waited.push_back({view.mode, view.graphics_background, view.graphics_palette, graphics_text(1, 1, 40),
                          graphics_text(25, 1, 40)});
        if (first_picture.empty()) first_picture = graphics_pixels();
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

    // The title and the sound question over the title picture (below).
    EXPECT_EQ(recorder.waited[0].top_row, "        KEGLARIX - Velmaron Lanes       ");
    EXPECT_EQ(recorder.waited[0].bottom_row, "       Do You Wish Sound on? (Y/N)      ");

    // The game begins: sheet, player 1 in frame 1, and practice under way.
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    EXPECT_EQ(text_at(1, 33, 14), "Velmaron Lanes");
    EXPECT_EQ(text_at(7, 2, 3), "Ann");
    EXPECT_EQ(text_at(24, 25, 27), "Your turn, Ann, Press Enter");
    EXPECT_EQ(text_at(25, 33, 14), "Practice Balls");
    EXPECT_EQ(game.current_player, 1);
    EXPECT_EQ(game.frame, 1);
    EXPECT_EQ(game.ball_in_frame, 1);
    EXPECT_NE(game.practice_mode, 0);

    // The title picture as the PC shows it alone.
    const std::vector<std::uint8_t> shown = recorder.first_picture;
    start_test_pc();
    set_screen_mode(ScreenMode::graphics);
    show_title_picture();
    const std::vector<std::uint8_t> title = graphics_pixels();
    for (int y = 8; y < 192; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(shown[y * 320 + x], title[y * 320 + x]) << x << ", " << y;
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
