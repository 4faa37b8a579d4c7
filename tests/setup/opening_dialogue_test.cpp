// The opening dialogue: the title screen's questions and beeps, the
// instruction screen and its keys, and the way on into the player set-up.
#include <cstdio>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

// Keys are fed to the opening dialogue from a prepared title screen, and the run is mostly cut off
// when they are used up, so that the screen waiting for the next key can be examined. The path is
// the sound question, the instructions question, perhaps the instruction screen, then the
// calibration and the player set-up. The sound answer governs the later beeps, which makes the
// beep count a record of how far the run came. The last test feeds enough keys for the dialogue to
// return by itself and reads its log.
class OpeningDialogueTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        game.version_text = "Version 2.4";
        game.graphics_active = 1;
        set_screen_mode(ScreenMode::graphics);
        set_graphics_colours(1, 0);
    }
    // The calibration message is still up while the player set-up waits for its first key, so this
    // holds for a run cut off there. A delay unit of at least 2000 shows that the count was really
    // made.
    void expect_calibration_screen() {
        EXPECT_EQ(display_view().mode, ScreenMode::text);
        EXPECT_EQ(display_view().text_width, 80);
        EXPECT_EQ(game.graphics_active, 0);
        EXPECT_TRUE(shows(6, 19, "Please wait, adjusting to processor speed."));
        EXPECT_EQ(foreground_at(6, 19), 10);
        EXPECT_EQ(background_at(6, 19), 0);
        for (int row = 1; row <= 5; ++row) EXPECT_EQ(text_row(row), std::string(80, ' '));
        EXPECT_GE(game.delay_unit, 2000);
    }
};

TEST_F(OpeningDialogueTest, SoundAnswerAndTheBeepsOnTheTitleScreen) {
    struct Case {
        std::vector<Key> keys;
        int sound_on;
        int beeps;
    };
    // Wrong answers at the sound question add no beep, unlike those at the end-game question: five
    // keys ending in N still give one. The second beep belongs to the instructions question and
    // sounds only after a yes.
    const std::vector<Case> cases = {
        {{key('y')}, -1, 2},
        {{key('Y')}, -1, 2},
        {{key('n')}, 0, 1},
        {{key('x'), key('1'), up_key(), enter_key(), key('N')}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sound " + std::to_string(c.sound_on) + " after " + std::to_string(c.keys.size()) + " keys");
        SetUp();
        for (Key k : c.keys) feed({k});
        run_until_keys_used_up(opening_dialogue);
        EXPECT_EQ(game.sound_on, c.sound_on);
        EXPECT_EQ(prompt_beeps(), c.beeps) << "the first beep always, the second with sound";
        EXPECT_EQ(graphics_text(1, 8, 27), " KEGLARIX - Velmaron Lanes ");
        EXPECT_EQ(graphics_text(25, 2, 38), "   Do You Wish Instructions? (Y/N)    ");
        EXPECT_EQ(game.pin_colour, 3);
        EXPECT_EQ(game.credit_line.size(), 38u);
        EXPECT_FALSE(game.lane_ball.empty()) << "the sprite set is loaded";
    }
}

TEST_F(OpeningDialogueTest, CreditLineShowsUntilTheSoundQuestion) {
    run_until_keys_used_up(opening_dialogue);
    // With no key fed the run stops at the first question. Its 38 characters cover columns 2 to
    // 39, the full length of the credit line, so nothing of that line is left showing.
    EXPECT_EQ(graphics_text(25, 2, 38), "      Do You Wish Sound on? (Y/N)     ");
    EXPECT_EQ(graphics_text(25, 1, 1), " ");
    EXPECT_EQ(graphics_text(25, 40, 1), " ");
}

TEST_F(OpeningDialogueTest, NoInstructionsGoesStraightToTheCalibration) {
    for (int sound : {0, -1}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        SetUp();
        // The x is no answer to the instructions question and is passed over; the n after it leads
        // on.
        feed({key(sound ? 'y' : 'n'), key('x'), key('n')});
        run_until_keys_used_up(opening_dialogue);
        expect_calibration_screen();
        // The player set-up's own beep follows the title screen's with sound.
        EXPECT_EQ(prompt_beeps(), sound ? 3 : 1);
    }
}

TEST_F(OpeningDialogueTest, InstructionScreenEndsScrolledUpByOneRow) {
    feed({key('n'), key('y')});
    run_until_keys_used_up(opening_dialogue);
    EXPECT_TRUE(shows(1, 26, " KEGLARIX - Velmaron Lanes "));
    // The title begins with a blank in column 26, so its colour is read from the K in column 27.
    EXPECT_EQ(foreground_at(1, 27), 14);
    EXPECT_EQ(text_row(2), std::string(80, ' '));
    EXPECT_TRUE(shows(3, 1, "This is a bowling game for up to 4 players.  Players take turns bowling"));
    EXPECT_EQ(foreground_at(3, 1), 3);
    EXPECT_TRUE(shows(17, 1, "key while scores are showing will display the honors (top 15) screen."));
    EXPECT_TRUE(shows(19, 1, "Press the <C> key to change background color, <P> key to change pallette."));
    EXPECT_EQ(text_row(20), std::string(80, ' '));
    // The rows checked here are those after the scroll, each one less than the row the text was
    // printed on.
    EXPECT_TRUE(shows(21, 1, std::string(25, ' ') + "Press any key to continue."));
    EXPECT_EQ(foreground_at(21, 26), 9);
    EXPECT_EQ(text_row(22), std::string(80, ' '));
    EXPECT_TRUE(shows(23, 34, "Version 2.4"));
    EXPECT_EQ(text_at(23, 30, 4), "    ");
    EXPECT_EQ(foreground_at(23, 34), 2);
    EXPECT_EQ(text_row(24), std::string(80, ' '));
    EXPECT_EQ(text_row(25), std::string(80, ' '));
    EXPECT_EQ(prompt_beeps(), 1) << "no beep at the instructions with sound off";
}

// Every key leaves the instructions: S after the honours screen, Esc after
// the end-game question is answered N.
TEST_F(OpeningDialogueTest, AnyKeyLeavesTheInstructionScreen) {
    struct Case {
        std::vector<Key> keys;
        int beeps;
    };
    // The beeps counted here come after the title screen's two. Esc has three: the instructions',
    // the end-game question's and the player set-up's, five in all. Its n answers that question,
    // and the Esc itself then leaves the screen.
    const std::vector<Case> cases = {
        {{key('S'), enter_key()}, 2},
        {{esc_key(), key('n')}, 3},
        {{key('y')}, 2},
        {{key('Y')}, 2},
        {{up_key()}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys " + std::to_string(c.keys.size()) + " first " + std::to_string(c.keys[0].character));
        SetUp();
        feed({key('y'), key('y')});
        for (Key k : c.keys) feed({k});
        run_until_keys_used_up(opening_dialogue);
        // The count shows that no fed key is left over: two answers on the title screen, then the
        // case's own keys.
        EXPECT_EQ(test_front_end.taken.size(), 2 + c.keys.size());
        expect_calibration_screen();
        // With sound: the title screen's two, the instructions', the question's,
        // and the player set-up's.
        EXPECT_EQ(prompt_beeps(), 2 + c.beeps);
    }
}

TEST_F(OpeningDialogueTest, PAndCColourTheTitleScreenWhileTheQuestionsWait) {
    // Before the sound answer the palette goes from 0 to 1 and the background from 1 to 3; after
    // it P brings the palette back to 0 and c makes the background 4. The two n's are the only
    // answers.
    feed({key('p'), key('c'), key('C'), key('n'), key('P'), key('c'), key('n')});
    run_until_keys_used_up(opening_dialogue);
    EXPECT_EQ(game.palette, 0);
    EXPECT_EQ(game.background, 4);
    EXPECT_EQ(game.sound_on, 0);
}

TEST_F(OpeningDialogueTest, RunsOnThroughThePlayerSetupAndLogsIt) {
    std::FILE* log = std::tmpfile();
    open_game_log(log);
    feed({key('n'), key('n'), key('2')});
    feed_text("Ann\rBob\rn38y");
    opening_dialogue();
    // The log is detached before it is read, and the rewind is required between writing to a
    // stream and reading from it. Closing a tmpfile deletes it, so the lines are collected first.
    open_game_log(nullptr);
    std::rewind(log);
    std::string lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, log)) lines += buffer;
    std::fclose(log);

    EXPECT_EQ(game.player_count, 2);
    EXPECT_EQ(game.practice_mode, -1);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    // The unit comes from the calibration in this run, so the expected text is built from it. A
    // speed factor f gives a delay of 9 - f units: 3 gives six units and 8 gives one.
    std::string unit = std::to_string(game.delay_unit);
    EXPECT_NE(lines.find("\"event\": \"calibrated\", \"delay_unit\": " + unit + "}"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"event\": \"setup\", \"players\": 2, \"names\": [\"Ann\", \"Bob\"], "
                         "\"speed_factors\": [3, 8], \"speed_delays\": [" +
                         std::to_string(6 * game.delay_unit) + ", " + unit + "], \"practice\": true}"),
              std::string::npos)
        << lines;
}

}  // namespace
