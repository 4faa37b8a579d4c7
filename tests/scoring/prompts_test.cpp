// The messages around each turn: frame header, practice label, the "Your turn"
// prompt and the strike and spare flashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/control.h"
#include "prepared_game.h"
#include "scoring/scoring.h"
#include "setup/setup.h"
#include "test_pc.h"

namespace {

// Where a text first stands on a row of the graphics screen (1-based), or 0.
int graphics_column_of(int row, const std::string& text) {
    std::string line = graphics_text(row, 1, 40);
    auto at = line.find(text);
    return at == std::string::npos ? 0 : int(at) + 1;
}

// A test front end that also notes what the graphics screen showed whenever
// time passed.
struct Recorder : TestFrontEnd {
    // The two things a message can change while time passes: the background colour and the text of
    // row 22, where the celebration is written.
    struct Seen {
        int background;
        std::string row_22;
    };
    std::vector<Seen> paced;

    // Adds an entry only when the background or row 22 differs from the last one, so paced holds
    // successive states and not one entry per call. A state that comes back later is listed again.
    void keep_pace() override {
        Seen now{display_view().graphics_background, graphics_text(22, 1, 40)};
        if (paced.empty() || paced.back().background != now.background || paced.back().row_22 != now.row_22)
            paced.push_back(now);
    }
};

// Two players in frame 3, with Ann, player 1, due to bowl. Tests that loop over cases call
// start_test_pc and SetUp themselves, so that no case inherits the screen or counters of the one
// before.
class Prompts : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_game({.players = {"Ann", "Bob"}});
        game.frame = 3;
    }
    // The game's own flag and the real screen mode are set together here and in show_text_screen,
    // because they have to agree. The background and palette are read at this moment, so a test
    // must change them before the call.
    static void show_graphics_screen() {
        game.graphics_active = 1;
        set_screen_mode(ScreenMode::graphics);
        set_graphics_colours(game.background, game.palette);
    }
    static void show_text_screen() {
        game.graphics_active = 0;
        set_screen_mode(ScreenMode::text, 80);
        set_text_colours(7, 1);
        clear_screen();
    }
};

// The expected columns follow 20 minus half the name's length, with halves rounded to the even
// number: 5 letters give 17.5 and so 18, 7 letters give 16.5 and so 16.
TEST_F(Prompts, FrameHeaderCentresTheNameAndShowsTheFrame) {
    const struct {
        const char* name;
        int column;
    } cases[] = {{"Al", 19}, {"Alice", 18}, {"Beatrix", 16}, {"Bartholomews", 14}};
    for (const auto& c : cases) {
        show_graphics_screen();
        game.players[1].name = c.name;
        show_frame_header();
        EXPECT_EQ(graphics_column_of(2, c.name), c.column) << c.name;
        EXPECT_EQ(graphics_text(4, 16, 10), "Frame  3  ");
        EXPECT_EQ(game.label_colour, 1);
        // No practice, no label.
        EXPECT_EQ(graphics_text(25, 1, 40), std::string(40, ' '));
    }
}

TEST_F(Prompts, PracticeLabelOnTheGraphicsScreen) {
    Recorder recorder;
    power_on(8 * 3600'000'000'000LL, &recorder);
    game.practice_mode = -1;
    game.background = 4;
    show_graphics_screen();
    // Drops what was noted while the screen was being prepared, so the first entry comes from the
    // header itself.
    recorder.paced.clear();
    show_frame_header();
    EXPECT_EQ(graphics_text(25, 13, 14), "Practice Balls");
    EXPECT_EQ(graphics_column_of(25, "Practice Balls"), 13);
    // The whole background turns colour 1 while the label is written, then
    // comes back to its own setting.
    std::vector<int> backgrounds;
    // Neighbouring entries may differ in row 22 alone, so equal backgrounds in a row are merged
    // before the order is examined.
    for (const auto& seen : recorder.paced)
        if (backgrounds.empty() || backgrounds.back() != seen.background) backgrounds.push_back(seen.background);
    ASSERT_FALSE(backgrounds.empty());
    EXPECT_EQ(backgrounds.front(), 4);
    EXPECT_NE(std::find(backgrounds.begin(), backgrounds.end(), 1), backgrounds.end());
    EXPECT_EQ(display_view().graphics_background, 4);
}

// The label switches the background to 0 and the prompt that follows inherits it. Without practice
// the same prompt stands on background 1, as the next test shows.
TEST_F(Prompts, PracticeLabelOnTheTextScreenBlinksAndLeavesTheBackgroundNumberOnBlack) {
    game.practice_mode = -1;
    show_text_screen();
    feed({enter_key()});
    prompt_turn();
    EXPECT_EQ(text_at(25, 33, 14), "Practice Balls");
    EXPECT_EQ(foreground_at(25, 33), 28);
    EXPECT_EQ(background_at(25, 46), 0);
    // The prompt after it: light grey, the name bright white, all on black.
    EXPECT_EQ(text_at(24, 25, 27), "Your turn, Ann, Press Enter");
    EXPECT_EQ(foreground_at(24, 25), 7);
    EXPECT_EQ(background_at(24, 25), 0);
    // "Your turn, " takes 11 columns from 25, so the name starts at column 36.
    EXPECT_EQ(foreground_at(24, 36), 15);
    EXPECT_EQ(display_view().text_foreground, 7);
}

TEST_F(Prompts, TurnPromptWaitsForEnterOnEitherScreen) {
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "graphics screen" : "text screen");
        start_test_pc();
        SetUp();
        // Leftovers of a finished turn, which prompt_turn must reset to ball 1 and no pins.
        game.ball_in_frame = 3;
        game.first_ball_pins = 7;
        if (graphics) show_graphics_screen();
        else show_text_screen();
        feed({key('x'), key('p'), enter_key()});
        prompt_turn();
        // One wait for each key: x and p are read and ignored, and Enter ends the prompt.
        EXPECT_EQ(test_front_end.waits, 3);
        EXPECT_EQ(game.last_key, game.key_enter);
        EXPECT_EQ(game.ball_in_frame, 1);
        EXPECT_EQ(game.first_ball_pins, 0);
        const std::string prompt = "Your turn, Ann, Press Enter";
        if (graphics) {
            EXPECT_EQ(graphics_column_of(24, prompt), 5);
            EXPECT_EQ(game.label_colour, 1);
        } else {
            EXPECT_EQ(text_at(24, 25, 27), prompt);
            EXPECT_EQ(foreground_at(24, 25), 7);
            EXPECT_EQ(foreground_at(24, 36), 15);
            // Column 39 is the comma after the three letters of Ann, where the colour must be back
            // to 7.
            EXPECT_EQ(foreground_at(24, 39), 7);
            EXPECT_EQ(background_at(24, 25), 1);
            EXPECT_EQ(game.label_colour, 28);
        }
    }
}

// Frame 11 lies past the last frame, and -1 in end_requested asks for the end. Either one skips
// the prompt and the wait, but the ball counters are still reset.
TEST_F(Prompts, TurnPromptReturnsAtOnceAfterTheGameOrWhenPracticeEnds) {
    const struct {
        int frame;
        float end_requested;
    } cases[] = {{11, 0}, {2, -1}};
    for (const auto& c : cases) {
        start_test_pc();
        SetUp();
        show_text_screen();
        game.frame = int16(c.frame);
        game.end_requested = c.end_requested;
        game.ball_in_frame = 2;
        game.first_ball_pins = 4;
        // Moves the cursor away from the top left corner, so finding it at 1, 1 afterwards proves
        // that prompt_turn put it there.
        locate(10, 10);
        prompt_turn();
        EXPECT_EQ(test_front_end.waits, 0);
        EXPECT_EQ(text_row(24), std::string(80, ' '));
        EXPECT_EQ(game.ball_in_frame, 1);
        EXPECT_EQ(game.first_ball_pins, 0);
        EXPECT_EQ(display_view().cursor_row, 1);
        EXPECT_EQ(display_view().cursor_column, 1);
    }
}

// The recorder's states are reduced to the backgrounds on which the whole message was seen, and
// that list must count up from 0 to flash_count. Afterwards row 22 is blank, but the last flash's
// background stays.
TEST_F(Prompts, CelebrationFlashesOnEveryBackgroundAndIsErased) {
    const struct {
        const char* name;
        const char* word;
        int flashes;
        int column;
    } cases[] = {{"Bartholomews", "Strike", 5, 8}, {"Al", "Spare", 3, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_test_pc();
        SetUp();
        Recorder recorder;
        power_on(8 * 3600'000'000'000LL, &recorder);
        game.players[1].name = c.name;
        game.cheer_word = c.word;
        game.flash_count = int16(c.flashes);
        game.delay_unit = 1000;
        show_graphics_screen();
        recorder.paced.clear();
        celebrate();
        const std::string message = std::string("Nice ") + c.word + ", " + c.name + "!!!";
        std::vector<int> shown_on;
        for (const auto& seen : recorder.paced) {
            auto at = seen.row_22.find(message);
            // States in which row 22 is blank or holds only part of the message say nothing about
            // the flashes and are passed over.
            if (at == std::string::npos) continue;
            EXPECT_EQ(int(at) + 1, c.column);
            if (shown_on.empty() || shown_on.back() != seen.background) shown_on.push_back(seen.background);
        }
        std::vector<int> expected;
        // The bound is inclusive because the message also shows on background 0: 5 flashes give
        // the six backgrounds 0 to 5, and 3 flashes give 0 to 3.
        for (int i = 0; i <= c.flashes; ++i) expected.push_back(i);
        EXPECT_EQ(shown_on, expected);
        EXPECT_EQ(graphics_text(22, 1, 40), std::string(40, ' '));
        EXPECT_EQ(display_view().graphics_background, c.flashes);
    }
}

}  // namespace
