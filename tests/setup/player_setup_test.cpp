// The player set-up: the player count, names, speed factors, the common
// speed across games, and the practice question.
#include <string>
#include <vector>

#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

// Feeds scripted keys to player_setup and checks the screen, the game's fields and the beeps that
// result. Keys are queued first; then the routine is called directly when they answer every
// question, or through run_until_keys_used_up when the test stops it at a later one. SetUp
// restarts the test PC, so tests that loop over cases call it again for each case. The two tests
// about a following game only clear the screen between games, so that the common speed of the
// first is still there for the second.
class PlayerSetupTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        set_text_colours(10, 0);
        clear_screen();
        // A speed factor f is expected to give a delay of (9 - f) * delay_unit: with 2400, factor
        // 4 makes 12000, factor 0 makes 21600 and factor 9 makes 0.
        game.delay_unit = 2400;
    }
};

TEST_F(PlayerSetupTest, PlayerCountTakesEnterOrOneToFour) {
    struct Case {
        std::vector<Key> keys;
        int count;
        char shown;  // at column 33
    };
    const std::vector<Case> cases = {
        {{enter_key()}, 1, ' '},
        {{key('5'), key('0'), up_key(), key('3')}, 3, '3'},
        {{key('x'), key(' '), key('4')}, 4, '4'},
        {{key('1')}, 1, '1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("player count " + std::to_string(c.count));
        SetUp();
        for (Key k : c.keys) feed({k});
        // A count once taken leads on to the first name question, where the keys run out. In the
        // second case 5, 0 and the up key are passed over and only the 3 counts.
        run_until_keys_used_up(player_setup);
        EXPECT_EQ(game.player_count, c.count);
        EXPECT_EQ(test_front_end.taken.size(), c.keys.size());
        // The question's 23 characters fill columns 10 to 32, so the last of the 24 read is the
        // echo of the digit, or a blank after Enter.
        EXPECT_EQ(text_at(22, 10, 24), "how many players (1-4) " + std::string(1, c.shown));
        EXPECT_TRUE(shows(11, 1, "Player # 1  what is your name? "));
    }
}

// A name too short is refused on the same row; one with a comma is typed
// again; a long one is cut to twelve.
TEST_F(PlayerSetupTest, NamesAreCheckedAndCut) {
    struct Case {
        std::string typed;
        std::string name;
        int refusals;
    };
    // The typed text may hold Enters of its own; the loop adds the last one. In the third case an
    // empty name and one of three blanks are refused before Bo is taken. The comma case is asked
    // again without a beep, so it counts no refusal.
    const Case cases[] = {
        {"Al", "Al", 0},
        {"A\rAl", "Al", 1},
        {"\r   \rBo", "Bo", 2},
        {"Al,Bo\rBo", "Bo", 0},
        {"Maximilian Bowler", "Maximilian B", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed " + c.typed);
        SetUp();
        feed({key('2')});
        feed_text(c.typed + "\rZed\r");
        run_until_keys_used_up(player_setup);
        EXPECT_EQ(game.players[1].name, c.name);
        // Zed in slot 2 shows that a refused first name did not use up the second player's turn.
        EXPECT_EQ(game.players[2].name, "Zed");
        EXPECT_EQ(prompt_beeps(), c.refusals) << "the refusal beeps with sound off";
    }
}

// Notes the game time of every wait for a key.
class TimedFrontEnd : public TestFrontEnd {
public:
    std::vector<std::int64_t> wait_ns;
    void await_key() override {
        // Noted before the base class is called, so that the last wait, which finds no key and
        // ends the program, is noted too.
        wait_ns.push_back(game_time_ns());
        TestFrontEnd::await_key();
    }
};

TEST_F(PlayerSetupTest, ShortNameIsWarnedForTenThousandPassesAndAskedAgain) {
    TimedFrontEnd timed;
    attach_front_end(&timed);
    for (char c : std::string("1A\r")) timed.keys.push_back(key(c));
    try {
        player_setup();
    } catch (const ProgramEnd&) {
    }
    // Done before any ASSERT can leave the test, because timed is a local object and must not stay
    // attached after it is gone.
    attach_front_end(&test_front_end);
    // From the Enter of the refused name to the wait for the name again.
    ASSERT_GE(timed.wait_ns.size(), 2u);
    // The last wait is for the name asked again and the one before it for the Enter, so the
    // difference spans the warning. The ASSERT above keeps the index from wrapping below zero.
    std::int64_t refused = timed.wait_ns.back() - timed.wait_ns[timed.wait_ns.size() - 2];
    EXPECT_GE(refused, 10000 * pc_costs::busy_pass);
    EXPECT_TRUE(shows(11, 1, "Player # 1  what is your name? "));
    EXPECT_EQ(text_row(12), std::string(80, ' ')) << "the warning is erased again";
    EXPECT_EQ(display_view().cursor_row, 11);
    // The question takes 31 characters from column 1, so typing starts again at column 32.
    EXPECT_EQ(display_view().cursor_column, 32);
    EXPECT_EQ(prompt_beeps(), 1);
}

TEST_F(PlayerSetupTest, OnePlayerIsAskedSpeedOnRowElevenAndPracticeOnThirteen) {
    feed({enter_key()});
    feed_text("Al\r");
    feed({key('x'), up_key(), key('4')});
    run_until_keys_used_up(player_setup);
    EXPECT_EQ(prompt_beeps(), 2) << "each key but a digit beeps";
    EXPECT_TRUE(shows(11, 2, "Enter a speed factor for Al of 0-9 (0=slow, 9=fast) 4"));
    EXPECT_EQ(text_at(3, 1, 20), std::string(20, ' ')) << "no same-speed question";
    EXPECT_TRUE(shows(13, 2, "Practice balls desired? (Y/N) "));

    SetUp();
    feed({enter_key()});
    feed_text("Al\r4");
    // The x and the 1 are no answer to the practice question; the y ends the routine by itself,
    // and yes is held as -1, no as 0.
    feed({key('x'), key('1'), key('y')});
    player_setup();
    EXPECT_EQ(game.practice_mode, -1);
    EXPECT_EQ(game.players[1].speed_delay, 2400 * 5);
    EXPECT_EQ(game.common_speed, 2400 * 5);
    EXPECT_EQ(text_at(13, 32, 1), " ") << "the answer is not written";
}

TEST_F(PlayerSetupTest, AnEndGameQuestionRefusedLeavesTheAnswerAfterTheQuestion) {
    feed({key('2')});
    feed_text("Al\rBo\r");
    // The first n answers the end-game question that Esc brings up, the second the same-speed
    // question that was waiting.
    feed({esc_key(), key('n'), key('n')});
    run_until_keys_used_up(player_setup);
    EXPECT_TRUE(shows(3, 1, "Do you wish all players to play at same speed? (Y/N)N"));
    EXPECT_EQ(text_row(1), std::string(80, ' '));
}

TEST_F(PlayerSetupTest, ThreePlayersAnsweringNoAreAskedOneByOne) {
    feed({key('3')});
    feed_text("Al\rBo\rCy\r");
    feed({key('x'), key('n'), key('0'), key('9'), key('7')});
    run_until_keys_used_up(player_setup);
    EXPECT_TRUE(shows(3, 1, "Do you wish all players to play at same speed? (Y/N)N"));
    EXPECT_TRUE(shows(11, 2, "Enter a speed factor for Al of 0-9 (0=slow, 9=fast) 0"));
    EXPECT_TRUE(shows(12, 2, "Enter a speed factor for Bo of 0-9 (0=slow, 9=fast) 9"));
    EXPECT_TRUE(shows(13, 2, "Enter a speed factor for Cy of 0-9 (0=slow, 9=fast) 7"));
    EXPECT_TRUE(shows(16, 2, "Practice balls desired? (Y/N) "));
    EXPECT_EQ(game.players[1].speed_delay, 2400 * 9);
    EXPECT_EQ(game.players[2].speed_delay, 0);
    EXPECT_EQ(game.players[3].speed_delay, 2400 * 2);
    // Players with different speeds leave no common speed, which is held as 0.
    EXPECT_EQ(game.common_speed, 0);
    EXPECT_EQ(prompt_beeps(), 0);
}

// A common speed holds for the next game, which asks no speed question.
TEST_F(PlayerSetupTest, TwoPlayersAtTheSameSpeedAndTheGameAfter) {
    game.sound_on = -1;
    feed({key('2')});
    feed_text("Al\rBo\ry6n");
    player_setup();
    EXPECT_TRUE(shows(10, 2, "Enter a speed factor for all players of 0-9 (0=slow, 9=fast) 6"));
    EXPECT_EQ(game.players[0].name, "all players");
    EXPECT_EQ(game.players[1].speed_delay, 2400 * 3);
    EXPECT_EQ(game.players[2].speed_delay, 2400 * 3);
    EXPECT_EQ(game.common_speed, 2400 * 3);
    EXPECT_EQ(game.practice_mode, 0);
    EXPECT_EQ(prompt_beeps(), 2);

    // SetUp is not called here: the common speed of 7200 must stay in game to reach all three new
    // players.
    clear_screen();
    feed({key('3')});
    feed_text("Cy\rDi\rEd\r");
    run_until_keys_used_up(player_setup);
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(game.players[slot].speed_delay, 2400 * 3);
    EXPECT_EQ(text_at(3, 1, 20), std::string(20, ' '));
    EXPECT_EQ(text_at(10, 2, 20), std::string(20, ' '));
    EXPECT_TRUE(shows(16, 2, "Practice balls desired? (Y/N) "));
    EXPECT_EQ(prompt_beeps(), 4) << "the same-speed beep sounds without its question";
}

TEST_F(PlayerSetupTest, FactorNineCountsAsNoCommonSpeed) {
    feed({enter_key()});
    feed_text("Al\r9n");
    player_setup();
    EXPECT_EQ(game.players[1].speed_delay, 0);
    // Factor 9 gives (9 - 9) * 2400 = 0, the same value as no common speed, so the next game has
    // to ask again.
    EXPECT_EQ(game.common_speed, 0);

    clear_screen();
    feed({enter_key()});
    feed_text("Al\r");
    run_until_keys_used_up(player_setup);
    EXPECT_TRUE(shows(11, 2, "Enter a speed factor for Al of 0-"));
}

}  // namespace
