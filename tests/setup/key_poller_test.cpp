// The key poller: Esc in practice and in the game, the end-game question and
// the exit screen after it, the hot keys on their own screens, and the
// upper-case entry.
#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

// Scripted keys go into a test front end, the poller runs on them, and the tests read back what it
// left: the key in game.last_key, the colours and text on the display, the prompt beeps and the
// number of keys taken. A key the poller serves itself comes back as a blank, while a declined Esc
// still comes back as Esc. Where a question or the exit screen has to be seen standing, the run is
// cut off for want of keys or the screen is copied at the wait. The machine and the game's fields
// are shared state, so loops set them up afresh where one case would colour the next.
class KeyPollerTest : public SetupTest {
protected:
    // The mode belongs to the display and the flag to the game; both are set so that they agree
    // when the poller runs.
    void show_graphics() {
        set_screen_mode(ScreenMode::graphics);
        game.graphics_active = 1;
    }
};

TEST_F(KeyPollerTest, EscDuringPracticeEndsPracticeWithoutQuestion) {
    game.practice_mode = -1;
    feed({esc_key()});
    get_key();
    EXPECT_EQ(game.last_key, "\x1b");
    EXPECT_EQ(game.end_requested, -1);
    EXPECT_EQ(prompt_beeps(), 0);
    EXPECT_EQ(text_at(1, 12, 15), std::string(15, ' '));
}

TEST_F(KeyPollerTest, EscInGameAsksOnTextScreenInBlinkingRed) {
    set_text_colours(7, 1);
    feed({esc_key()});
    // No answer is fed, so the run stops with the question still up and its text and colours can
    // be read.
    run_until_keys_used_up(get_key);
    EXPECT_EQ(text_at(1, 12, 15), "End Game? (Y/N)");
    // 28 is light red, 12, plus 16 for blinking. The question's 15 characters fill columns 12 to
    // 26, so its first and last are checked.
    EXPECT_EQ(foreground_at(1, 12), 28);
    EXPECT_EQ(background_at(1, 12), 1);
    EXPECT_EQ(foreground_at(1, 26), 28);
    EXPECT_EQ(game.label_colour, 28);
    EXPECT_EQ(game.end_requested, 0);
    EXPECT_EQ(prompt_beeps(), 1);
    EXPECT_EQ(display_view().text_foreground, 7) << "later text goes back to colour 7";
    EXPECT_EQ(display_view().text_background, 1);
}

TEST_F(KeyPollerTest, EscInGameAsksOnGraphicsScreenOverBackgroundOne) {
    show_graphics();
    game.background = 5;
    set_graphics_colours(5, 0);
    feed({esc_key()});
    run_until_keys_used_up(get_key);
    EXPECT_EQ(graphics_text(1, 12, 15), "End Game? (Y/N)");
    EXPECT_EQ(game.label_colour, 1);
    // Only the display goes to background 1 for the question; the game's own field must keep its
    // 5.
    EXPECT_EQ(display_view().graphics_background, 1);
    EXPECT_EQ(display_view().graphics_palette, 0);
    EXPECT_EQ(game.background, 5) << "the next C steps on from the old value";
}

TEST_F(KeyPollerTest, NoBlanksTheQuestionAndTheWaitGoesOn) {
    locate(1, 1);
    print_text(std::string(40, '#'));
    for (Key answer : {key('N'), key('n')}) {
        feed({esc_key(), answer});
        get_key();
        EXPECT_EQ(game.last_key, "\x1b") << "the caller sees Esc as a key it ignores";
        // Only the question's own columns are blanked: 11 marks stay before it and 14 after it,
        // and 11 + 15 + 14 makes the 40 printed.
        EXPECT_EQ(text_at(1, 1, 40), std::string(11, '#') + std::string(15, ' ') + std::string(14, '#'));
    }
    EXPECT_EQ(prompt_beeps(), 2);
}

TEST_F(KeyPollerTest, NoGivesTheCursorBackWhereItWasOnEitherScreen) {
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "graphics screen" : "text screen");
        SetUp();
        if (graphics) show_graphics();
        // The graphics screen has 40 columns, so column 53 can be tried on the text screen only.
        locate(3, graphics ? 30 : 53);
        feed({esc_key(), key('n')});
        get_key();
        EXPECT_EQ(display_view().cursor_row, 3);
        EXPECT_EQ(display_view().cursor_column, graphics ? 30 : 53);
    }
}

TEST_F(KeyPollerTest, EveryOtherAnswerBeepsAgainAndEscIsNoAnswer) {
    feed({esc_key(), key('x'), esc_key(), up_key(), key('S'), key('n')});
    get_key();
    // One beep for the question and one for each of x, Esc, the arrow's two
    // characters and S; S shows no honours here.
    EXPECT_EQ(prompt_beeps(), 6);
    EXPECT_EQ(game.last_key, "\x1b");
    EXPECT_EQ(text_at(1, 12, 15), std::string(15, ' '));
}

TEST_F(KeyPollerTest, YesLeavesThroughTheExitScreen) {
    for (Key answer : {key('Y'), key('y')}) {
        SetUp();
        // One Enter more than needed is fed. If the exit screen took both, four keys would be
        // counted instead of three, and the end cannot come from the keys running out.
        feed({esc_key(), answer, enter_key(), enter_key()});
        const ProgramEnd end = ending_of(get_key);
        EXPECT_EQ(end.status, 0) << "the poller came back after Y";
        EXPECT_NE(end.message, "test keys used up");
        EXPECT_EQ(test_front_end.taken.size(), 3u) << "the exit screen waits for one key";
    }
}

// Each hot key acts only on its own screen; elsewhere it is an ordinary key.
TEST_F(KeyPollerTest, HotKeysActOnlyOnTheirOwnScreen) {
    struct Case {
        char key;
        bool graphics;
        const char* returned;
        int palette, background;
    };
    const Case cases[] = {
        {'S', false, " ", 0, 1}, {'s', false, " ", 0, 1}, {'S', true, "S", 0, 1},  {'s', true, "s", 0, 1},
        {'P', true, " ", 1, 1},  {'p', true, " ", 1, 1},  {'P', false, "P", 0, 1}, {'p', false, "p", 0, 1},
        {'C', true, " ", 0, 2},  {'c', true, " ", 0, 2},  {'C', false, "C", 0, 1}, {'c', false, "c", 0, 1},
        {'X', true, "X", 0, 1},  {'x', false, "x", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key + (c.graphics ? " on graphics" : " on text"));
        start_test_pc();
        game.palette = 0;
        game.background = 1;
        if (c.graphics) show_graphics();
        // Enter leaves the honours screen when S brings it up.
        feed({key(c.key), enter_key()});
        get_key();
        EXPECT_EQ(game.last_key, c.returned);
        EXPECT_EQ(game.palette, c.palette);
        EXPECT_EQ(game.background, c.background);
        // Comparing with a std::string compares the text; two const char pointers would compare
        // addresses. P and C also come back as blanks on the graphics screen, but only S on the
        // text screen opens a second wait, which takes the Enter.
        bool honours_shown = c.returned == std::string(" ") && !c.graphics;
        EXPECT_EQ(test_front_end.taken.size(), honours_shown ? 2u : 1u);
        if (c.graphics && c.returned == std::string(" ")) {
            EXPECT_EQ(display_view().graphics_background, c.background);
            EXPECT_EQ(display_view().graphics_palette, c.palette);
        }
    }
}

TEST_F(KeyPollerTest, ExtendedKeysMatchNoHotKey) {
    show_graphics();
    // Scan codes that are the letters S, P and C.
    for (std::uint8_t scan : {83, 80, 67}) {
        feed({extended(scan)});
        get_key();
        // An extended key comes back as two characters, a zero and the scan code, so it never
        // equals a one-letter hot key. The zero needs an explicit length, as a plain literal would
        // end at it.
        EXPECT_EQ(game.last_key, std::string(1, '\0') + static_cast<char>(scan));
    }
    EXPECT_EQ(game.palette, 0);
    EXPECT_EQ(game.background, 1);
}

TEST_F(KeyPollerTest, SixteenCPressesBringTheBackgroundRound) {
    show_graphics();
    std::vector<int> seen;
    for (int press = 0; press < 16; ++press) {
        feed({key('C')});
        get_key();
        seen.push_back(game.background);
    }
    // The background starts at 1, so press n leaves (1 + n) mod 16: the first gives 2, the
    // fourteenth 15, the fifteenth 0 and the sixteenth 1 again.
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[13], 15);
    EXPECT_EQ(seen[14], 0) << "from 15 the next step is 0";
    EXPECT_EQ(seen[15], 1);
    EXPECT_EQ(display_view().graphics_background, 1);
}

TEST_F(KeyPollerTest, PTogglesThePalette) {
    show_graphics();
    const int expected[] = {1, 0, 1};
    for (int palette : expected) {
        feed({key('P')});
        get_key();
        EXPECT_EQ(game.palette, palette);
        EXPECT_EQ(display_view().graphics_palette, palette);
    }
}

TEST_F(KeyPollerTest, UpperEntryClearsBitFiveOfTheFirstCharacter) {
    struct Case {
        Key key;
        std::string result;
    };
    // Clearing bit 5 takes away 32 where it is set, whether or not the character is a letter: 'a'
    // 97 becomes 65, '1' 49 becomes 17, and a blank 32 becomes 0. Enter, 13, lacks the bit and
    // stays. An arrow keeps only its leading zero; the scan code is dropped.
    const Case cases[] = {
        {key('a'), "A"},
        {key('y'), "Y"},
        {key('n'), "N"},
        {key('z'), "Z"},
        {key('Y'), "Y"},
        {key('N'), "N"},
        {enter_key(), "\r"},
        {key('1'), "\x11"},
        {key('9'), "\x19"},
        {key('0'), "\x10"},
        {up_key(), std::string(1, '\0')},
        {left_key(), std::string(1, '\0')},
        {key('c'), std::string(1, '\0')},  // the blank a served hot key leaves
    };
    // C is served only on the graphics screen; on the text screen the last case would give "C"
    // instead of a zero.
    show_graphics();
    for (const Case& c : cases) {
        feed({c.key});
        get_key_upper();
        EXPECT_EQ(game.last_key, c.result) << "key " << int(c.key.character) << "/" << int(c.key.scan);
    }
    // In practice Esc asks no question, so one key is enough; 27 has bit 5 clear and passes
    // unchanged.
    game.practice_mode = -1;
    feed({esc_key()});
    get_key_upper();
    EXPECT_EQ(game.last_key, "\x1b");
}

// A test front end that notes what the graphics screen showed whenever the
// game waited for a key.
struct WaitRecorder : TestFrontEnd {
    struct Waited {
        ScreenMode mode;
        std::string row_1, row_25;
        int background, palette;
        std::vector<std::uint8_t> memory;
    };
    std::vector<Waited> at_wait;

    // The screen is copied before the base class deals with the wait, since the exit screen is
    // gone again by the time the test can look.
    void await_key() override {
        at_wait.push_back({display_view().mode, graphics_text(1, 1, 40), graphics_text(25, 1, 40),
                           display_view().graphics_background, display_view().graphics_palette,
                           graphics_pixels()});
        TestFrontEnd::await_key();
    }
};

TEST_F(KeyPollerTest, ExitScreenEndsTheProgramOnAnyKey) {
    WaitRecorder recorder;
    power_on(8 * 3600'000'000'000LL, &recorder);
    game.credit_line = "Written in 2026";  // 15 letters: 13.5 goes to 14
    game.background = 2;
    game.palette = 1;
    // The exit starts from the text screen here, so the graphics mode seen at the wait is one it
    // switched to itself.
    game.graphics_active = 0;
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(7, 1);
    clear_screen();
    recorder.keys.push_back(esc_key());
    const ProgramEnd end = ending_of(show_exit_screen);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.message, "");
    ASSERT_EQ(recorder.at_wait.size(), 1u);
    const auto& shown = recorder.at_wait[0];
    EXPECT_EQ(shown.mode, ScreenMode::graphics);
    EXPECT_EQ(shown.row_1.substr(4, 32), " Press any key to return to DOS ");
    // Offset 13 in the string is column 14. The 32 characters on row 1 begin at column 5, leaving
    // four columns free on either side.
    EXPECT_EQ(shown.row_25.substr(13, 15), "Written in 2026");
    EXPECT_EQ(shown.background, 2);
    EXPECT_EQ(shown.palette, 1);
    EXPECT_EQ(recorder.taken.size(), 1u);
    EXPECT_EQ(display_view().mode, ScreenMode::text);
    EXPECT_EQ(display_view().text_width, 80);
    // Between the two text rows the title picture stands untouched.
    start_test_pc();
    set_screen_mode(ScreenMode::graphics);
    show_title_picture();
    // The picture is drawn again on a fresh machine for comparison; the recorder's copy is its own
    // and outlives the restart.
    const std::vector<std::uint8_t> title = graphics_pixels();
    // A text row is 8 pixels high, so rows 1 and 25 cover pixel rows 0 to 7 and 192 to 199, which
    // are left out. ASSERT stops at the first wrong pixel instead of reporting up to 58,880 of
    // them.
    for (int y = 8; y < 192; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(shown.memory[y * 320 + x], title[y * 320 + x]) << "pixel row " << y << ", column " << x;
}

}  // namespace
