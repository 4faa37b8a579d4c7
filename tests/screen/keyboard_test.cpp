// The key queue, the three ways of reading it and when the game idles.
#include <gtest/gtest.h>

#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

// Keys arrive in two ways: press_key puts one straight into the queue, while those given to feed
// come in as the program waits. The front end's counts of waits and taken keys show which path a
// read used.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
};

TEST_F(KeyboardTest, QueueHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < key_queue_capacity; ++i) EXPECT_TRUE(press_key(key(static_cast<char>('a' + i))));
    // The queue is full with a to o, so z is refused and must not push out an older key.
    EXPECT_FALSE(press_key(key('z')));
    std::string read;
    for (int i = 0; i < key_queue_capacity; ++i) read += poll_key();
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_TRUE(pc.keys.empty());
    EXPECT_TRUE(press_key(key('z')));
}

TEST_F(KeyboardTest, PollGivesExtendedKeysAsTwoCharacters) {
    press_key(up_key());
    press_key(key('y'));
    // The length is given because a string built from the bare literal would end at its zero
    // character.
    EXPECT_EQ(poll_key(), std::string("\0H", 2));
    EXPECT_EQ(poll_key(), "y");
    EXPECT_TRUE(pc.keys.empty());
    // Two keys were taken although three characters were read.
    EXPECT_EQ(test_front_end.taken.size(), 2u);
}

TEST_F(KeyboardTest, WaitKeyGivesTheScanCodeAtTheNextWait) {
    feed({left_key(), key('q')});
    // An extended key comes out one character at a time: first the zero, then its scan code on the
    // next call without another wait. Three calls thus cost two waits.
    EXPECT_EQ(wait_key(), std::string(1, '\0'));
    EXPECT_EQ(wait_key(), std::string(1, static_cast<char>(scan_left)));
    EXPECT_EQ(wait_key(), "q");
    EXPECT_EQ(test_front_end.waits, 2);
    EXPECT_EQ(test_front_end.taken.size(), 2u);
}

TEST_F(KeyboardTest, OnlyAPollAfterAPollIdles) {
    // No poll came before this one, so it does not idle. The next follows it directly, waits once
    // and gets the fed key from that wait.
    poll_key();
    EXPECT_EQ(test_front_end.waits, 0);
    feed({key('a')});
    EXPECT_EQ(poll_key(), "a");
    EXPECT_EQ(test_front_end.waits, 1);
    // Another service between two polls is a rolling ball's step: no idling.
    spend_passes(10);
    EXPECT_EQ(poll_key(), "");
    put_sprite(0, 0, Sprite{6, 3, -22496, 32}, SpriteMode::exclusive_or);
    EXPECT_EQ(poll_key(), "");
    EXPECT_EQ(test_front_end.waits, 1);
}

TEST_F(KeyboardTest, TheCursorShowsWhileALineIsTypedAndIsLeftAsItWas) {
    for (int cursor : {0, 1}) {
        SCOPED_TRACE(cursor ? "shown before" : "hidden before");
        // Both rounds run on the same machine, so the record of the first has to be emptied.
        test_front_end.cursor_shown.clear();
        locate(5, 1, cursor);
        // The comma makes this line refused, so the question is asked again and the second line
        // gives the answer.
        feed_text("Jo,");
        feed({enter_key()});
        feed_text("Jo");
        feed({enter_key()});
        EXPECT_EQ(input_line(), "Jo");
        // Four keys for the refused line and three for the next make seven entries, each with the
        // cursor shown.
        EXPECT_EQ(test_front_end.cursor_shown, std::vector<bool>(7, true)) << "also after Redo from start";
        EXPECT_EQ(pc.cursor_visible, cursor == 1);
    }
}

TEST_F(KeyboardTest, InputLineTrimsAndEchoes) {
    locate(10, 1);
    print_text("Name");
    feed_text("  Ann Lee  ");
    feed({enter_key()});
    EXPECT_EQ(input_line(), "Ann Lee");
    // The echo keeps the blanks as typed; only the returned answer is trimmed. The question mark
    // and its blank come from input_line.
    EXPECT_EQ(text_at(10, 1, 17), "Name?   Ann Lee  ");
    EXPECT_EQ(pc.cursor_row, 11);
    EXPECT_EQ(pc.cursor_column, 1);
}

TEST_F(KeyboardTest, InputLineBackspaceErasesOnScreenToo) {
    feed_text("Bx");
    // The backspaces remove x, then o and B; the last finds an empty line and must leave the
    // prompt alone.
    feed({key(8), key('o'), key(8), key(8), key(8), key('J'), key('o'), enter_key()});
    EXPECT_EQ(input_line(), "Jo");
    EXPECT_EQ(text_at(1, 1, 6), "? Jo  ");
}

TEST_F(KeyboardTest, InputLineIgnoresExtendedAndControlKeys) {
    feed({key('A'), up_key(), key(9), esc_key(), right_key(), key('l'), enter_key()});
    EXPECT_EQ(input_line(), "Al");
    EXPECT_EQ(text_at(1, 1, 5), "? Al ");
}

TEST_F(KeyboardTest, InputLineQuotesAndCommas) {
    const struct {
        const char* typed;
        // A leading quote keeps blanks and commas up to the closing quote, and what follows that
        // is dropped. Without a closing quote the text runs to the end and loses its trailing
        // blanks. A quote further in is an ordinary character.
        const char* answer;
    } cases[] = {
        {"\"  Ann, Bo \"", "  Ann, Bo "},
        {"  \"open to the end ", "open to the end"},
        {"\"a\"b", "a"},
        {"say \"hi\"", "say \"hi\""},
    };
    for (const auto& c : cases) {
        start_test_pc();
        feed_text(c.typed);
        feed({enter_key()});
        EXPECT_EQ(input_line(), c.answer) << c.typed;
    }
}

TEST_F(KeyboardTest, InputLineRefusesACommaOutsideQuotes) {
    // In the second line the comma comes after the closing quote, so it counts as outside.
    for (const char* refused : {"Ann,Bo", "\"Ann\",Bo"}) {
        start_test_pc();
        feed_text(refused);
        feed({enter_key()});
        feed_text("Cy");
        feed({enter_key()});
        EXPECT_EQ(input_line(), "Cy") << refused;
        // The refused line stays on row 1, the message takes row 2 and the new prompt row 3.
        EXPECT_EQ(text_at(1, 1, 2 + std::string(refused).size()), std::string("? ") + refused);
        EXPECT_EQ(text_at(2, 1, 16), "Redo from start ");
        EXPECT_EQ(text_at(3, 1, 5), "? Cy ");
        EXPECT_EQ(pc.cursor_row, 4);
    }
}

TEST_F(KeyboardTest, InputLineKeepsAtMost255Characters) {
    // The 45 characters over the limit are dropped, and Enter still ends the line.
    feed_text(std::string(300, 'k'));
    feed({enter_key()});
    EXPECT_EQ(input_line(), std::string(255, 'k'));
}

}  // namespace
