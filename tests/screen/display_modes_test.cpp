// Switching and clearing screens, the cursor, colours and the save buffer.
#include <gtest/gtest.h>

#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

// Tests share the screen state in the global pc, so each one first puts the test machine back to
// its start state; otherwise mode, colours and cursor would carry over from the test before.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
};

TEST_F(DisplayTest, PowerOnGivesABlankWhiteOnBlackTextScreen) {
    EXPECT_EQ(pc.mode, ScreenMode::text);
    EXPECT_EQ(pc.text_width, 80);
    EXPECT_TRUE(pc.cursor_visible);
    // Rows and columns count from 1, so row 25, column 80 is the last cell; the two colours are
    // checked at opposite corners.
    EXPECT_EQ(foreground_at(25, 80), 7);
    EXPECT_EQ(background_at(1, 1), 0);
    std::string blank;
    // screen_text gives each row at full width and ends it with a line feed.
    for (int row = 0; row < 25; ++row) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(screen_text(), blank);
}

TEST_F(DisplayTest, TextWidthAfterTheGraphicsScreen) {
    const struct {
        int asked;
        int width;
    } cases[] = {{keep, 40}, {80, 80}, {40, 40}};
    // Coming from graphics, a width left out gives 40 columns, not the 80 of power on.
    for (const auto& c : cases) {
        start_test_pc();
        set_screen_mode(ScreenMode::graphics);
        set_screen_mode(ScreenMode::text, c.asked);
        EXPECT_EQ(pc.text_width, c.width) << c.asked;
        // The first line feed stands right after row 1, so its index equals the width.
        EXPECT_EQ(screen_text().find('\n'), static_cast<std::size_t>(c.width));
    }
}

TEST_F(DisplayTest, SwitchingClearsInWhiteOnBlackButAskingForTheSameDoesNothing) {
    set_text_colours(14, 1);
    print_text("kept");
    // The screen is already text with 80 columns, so neither call may clear it, whether the width
    // is named or left out.
    set_screen_mode(ScreenMode::text, 80);
    set_screen_mode(ScreenMode::text);
    EXPECT_EQ(text_at(1, 1, 4), "kept");
    EXPECT_EQ(pc.text_foreground, 14);

    set_screen_mode(ScreenMode::graphics);
    print_text("G");
    set_screen_mode(ScreenMode::graphics);
    EXPECT_EQ(pc.graphics_text[0], 'G');

    // This is a real change of mode, so the text goes, 14 on 1 falls back to 7 on 0 and the cursor
    // goes home.
    set_screen_mode(ScreenMode::text, 80);
    EXPECT_EQ(text_at(1, 1, 4), "    ");
    EXPECT_EQ(foreground_at(1, 1), 7);
    EXPECT_EQ(background_at(1, 1), 0);
    EXPECT_EQ(pc.cursor_row, 1);
    EXPECT_EQ(pc.cursor_column, 1);
}

TEST_F(DisplayTest, ClearScreenUsesThePresentColoursAndHomesTheCursor) {
    print_text("x");
    // Background 12 is read back below as 4, which is 12 - 8.
    set_text_colours(2, 12);
    locate(7, 9);
    clear_screen();
    EXPECT_EQ(text_at(1, 1, 1), " ");
    EXPECT_EQ(foreground_at(25, 80), 2);
    EXPECT_EQ(background_at(25, 80), 4);
    EXPECT_EQ(pc.cursor_row, 1);
    EXPECT_EQ(pc.cursor_column, 1);
}

TEST_F(DisplayTest, LocateKeepsWhatIsLeftOut) {
    locate(5, 6, 0);
    locate(keep, 20);
    EXPECT_EQ(pc.cursor_row, 5);
    EXPECT_EQ(pc.cursor_column, 20);
    EXPECT_FALSE(pc.cursor_visible);
    locate(25, keep, 1);
    EXPECT_EQ(pc.cursor_row, 25);
    EXPECT_EQ(pc.cursor_column, 20);
    EXPECT_TRUE(pc.cursor_visible);
}

TEST_F(DisplayTest, ValuesOutOfRangeEndTheProgram) {
    EXPECT_THROW(locate(26, 1), ProgramEnd);
    EXPECT_THROW(locate(1, 81), ProgramEnd);
    EXPECT_THROW(set_text_colours(32), ProgramEnd);
    set_screen_mode(ScreenMode::graphics);
    // Column 41 is refused because the graphics screen has 40 columns; the same call would fit the
    // 80 columns the test starts with.
    EXPECT_THROW(locate(1, 41), ProgramEnd);
    EXPECT_THROW(set_graphics_colours(16), ProgramEnd);
}

TEST_F(DisplayTest, GraphicsColoursOneValueSetsOnlyTheBackground) {
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(1, 0);
    set_graphics_colours(9);
    EXPECT_EQ(pc.graphics_background, 9);
    EXPECT_EQ(pc.graphics_palette, 0);
}

TEST_F(DisplayTest, GraphicsPixelColoursFollowBackgroundAndPalette) {
    const struct {
        int background, palette;
        // Value 0 shows the background itself. Values 1 to 3 show twice the value plus the
        // palette, plus 8 when the background has its 8 bit set: background 9, palette 0, value 2
        // gives 4 + 0 + 8 = 12.
        int shown[4];
    } cases[] = {
        {1, 0, {1, 2, 4, 6}},
        {0, 1, {0, 3, 5, 7}},
        {9, 0, {9, 10, 12, 14}},
        {15, 1, {15, 11, 13, 15}},
    };
    set_screen_mode(ScreenMode::graphics);
    for (const auto& c : cases) {
        set_graphics_colours(c.background, c.palette);
        for (int value = 0; value < 4; ++value)
            EXPECT_EQ(graphics_colour_index(value), c.shown[value]) << c.background << " " << value;
    }
    // Colour 6 is brown, with green at 0x55; an even mix of red and green would be 0xAAAA00.
    EXPECT_EQ(pc_colours[6], 0xAA5500u);
}

TEST_F(DisplayTest, SaveAndRestoreCarryOnlyTheCharactersOfRows1To23) {
    set_text_colours(15, 4);
    // Every row gets its own label, so the checks can tell which rows come back.
    for (int row = 1; row <= 25; ++row) {
        locate(row, 1);
        print_text("row" + std::to_string(row));
    }
    save_text_screen();
    // Going to graphics and back wipes the text, so whatever reappears must come from the save
    // buffer.
    set_screen_mode(ScreenMode::graphics);
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(7, 1);
    clear_screen();
    restore_text_screen();
    EXPECT_EQ(text_at(1, 1, 4), "row1");
    EXPECT_EQ(text_at(23, 1, 5), "row23");
    // These are the colours of the cleared screen, not the 15 on 4 in force when the rows were
    // saved.
    EXPECT_EQ(foreground_at(23, 1), 7);
    EXPECT_EQ(background_at(1, 1), 1);
    EXPECT_EQ(text_row(24), std::string(80, ' '));
    EXPECT_EQ(text_row(25), std::string(80, ' '));
}

TEST_F(DisplayTest, ASecondSaveReplacesTheFirst) {
    print_text("first sheet");
    save_text_screen();
    clear_screen();
    // The second text avoids row 1, so a blank row 1 after the restore proves that nothing of the
    // first save is left.
    locate(2, 3);
    print_text("second");
    save_text_screen();
    clear_screen();
    restore_text_screen();
    EXPECT_EQ(text_row(1), std::string(80, ' '));
    EXPECT_EQ(text_at(2, 1, 9), "  second ");
}

}  // namespace
