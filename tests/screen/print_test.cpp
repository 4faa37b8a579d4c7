// Printing on the text screen: wrapping, scrolling, numbers and pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

// Each test starts on the blank text screen of 80 columns, so cells it does not print to can be
// expected to hold blanks.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
};

TEST_F(PrintTest, TextMovesTheCursorOn) {
    locate(3, 10);
    print_text("Bowl");
    EXPECT_EQ(text_at(3, 10, 4), "Bowl");
    EXPECT_EQ(pc.cursor_row, 3);
    EXPECT_EQ(pc.cursor_column, 14);
}

TEST_F(PrintTest, TextThatDoesNotFitStartsOnTheNextRow) {
    // Columns 75 to 80 offer six cells for eight characters; the text is moved whole, not split.
    locate(5, 75);
    print_text("abcdefgh");
    EXPECT_EQ(text_at(5, 75, 6), "      ");
    EXPECT_EQ(text_at(6, 1, 8), "abcdefgh");
}

TEST_F(PrintTest, TextExactlyFillingTheRowStaysOnIt) {
    locate(5, 75);
    print_text("abcdef");
    EXPECT_EQ(text_at(5, 75, 6), "abcdef");
    // The full row takes effect only now: the next character goes to the start of row 6.
    print_text("g");
    EXPECT_EQ(text_at(6, 1, 1), "g");
}

TEST_F(PrintTest, LongTextFromColumnOneWrapsCharacterByCharacter) {
    locate(2, 1);
    // Text that starts in column 1 gains nothing by moving down, so it is split: 80 characters
    // stay and five go on to row 3.
    print_text(std::string(85, 'x'));
    EXPECT_EQ(text_row(2), std::string(80, 'x'));
    EXPECT_EQ(text_at(3, 1, 6), "xxxxx ");
}

TEST_F(PrintTest, FullRowThenLineBreakAdvancesOneRowOnly) {
    locate(2, 1);
    // The text fills row 2 to its end, and the line break must not add a second advance on top of
    // the wrap.
    print_text(std::string(80, 'x'), line_break);
    print_text("y");
    EXPECT_EQ(text_at(3, 1, 1), "y");
}

TEST_F(PrintTest, LineBreakOnRows24And25ScrollsRowsOneTo24) {
    for (int start_row : {24, 25}) {
        start_test_pc();
        locate(1, 1);
        print_text("top");
        locate(2, 1);
        print_text("second");
        locate(25, 1);
        print_text("bottom");
        // Row 25 stays out of the scrolling. With start row 24 the x moves up to row 23; with 25
        // it stays put, clear of the columns that hold the label. Both end with the cursor on row
        // 24.
        locate(start_row, 20);
        print_text("x", line_break);
        EXPECT_EQ(text_at(1, 1, 6), "second") << start_row;
        EXPECT_EQ(text_at(25, 1, 6), "bottom") << start_row;
        EXPECT_EQ(pc.cursor_row, 24) << start_row;
        EXPECT_EQ(pc.cursor_column, 1) << start_row;
        EXPECT_EQ(text_row(24), std::string(80, ' ')) << start_row;
    }
}

TEST_F(PrintTest, ScrolledInRowTakesThePresentColours) {
    set_text_colours(14, 1);
    locate(24, 1);
    print_text("x", line_break);
    EXPECT_EQ(text_at(23, 1, 1), "x");
    // Column 40 was never printed to, so its colours can only come from the scroll.
    EXPECT_EQ(foreground_at(24, 40), 14);
    EXPECT_EQ(background_at(24, 40), 1);
}

TEST_F(PrintTest, CharacterTwentyNineStepsBack) {
    locate(4, 10);
    // Stepping back lets X overwrite the blank that follows a number. The hex escape ends at X
    // because X is no hex digit; a letter from A to F there would become part of it.
    print_text(" 7 \x1dX");
    EXPECT_EQ(text_at(4, 10, 3), " 7X");
    locate(4, 1);
    // In column 1 there is nothing to step back to, so Y lands in column 1.
    print_text("\x1dY");
    EXPECT_EQ(text_at(4, 1, 1), "Y");
}

TEST_F(PrintTest, CellsTakeTheColoursInForce) {
    // Foreground 20 is stored whole, while background 9 is stored as 1, which is 9 - 8.
    set_text_colours(20, 9);
    print_text("a");
    set_text_colours(keep, 3);
    print_text("b");
    EXPECT_EQ(foreground_at(1, 1), 20);
    EXPECT_EQ(background_at(1, 1), 1);
    EXPECT_EQ(foreground_at(1, 2), 20);
    EXPECT_EQ(background_at(1, 2), 3);
}

TEST(NumberText, SinglePrecisionForms) {
    const struct {
        double value;
        // A blank or minus comes first and a blank last, and the zero before the point is dropped.
        // Seven digits are kept, so 1234567.5 gives 1234568, while 12345678 needs eight and turns
        // to the E form. Small values do so too when seven places cannot hold them neatly: .01
        // stays plain, .001 does not.
        const char* text;
    } cases[] = {
        {0, " 0 "},
        {300, " 300 "},
        {-12, "-12 "},
        {0.5, " .5 "},
        {-0.25, "-.25 "},
        {0.1, " .1 "},
        {0.01, " .01 "},
        {0.001, " 1E-03 "},
        {0.00125, " 1.25E-03 "},
        {1.5, " 1.5 "},
        {28800.05, " 28800.05 "},
        {1234567.5, " 1234568 "},
        {9999999, " 9999999 "},
        {12345678, " 1.234568E+07 "},
        {10000000, " 1E+07 "},
        {3.14159265, " 3.141593 "},
        {2.0 / 3.0, " .6666667 "},
        {123.456, " 123.456 "},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST_F(PrintTest, NumbersPrintWithTheirBlanks) {
    print_text(7.0);
    print_text(-3.0);
    // The two numbers fill six cells; the seventh is untouched screen.
    EXPECT_EQ(text_at(1, 1, 7), " 7 -3  ");
}

TEST_F(PrintTest, PrintUsingAlignsOrMarksOverflow) {
    const struct {
        const char* picture;
        double value;
        // A number wider than its picture is printed in full behind a percent sign. Halves go to
        // the even neighbour, so 12.5 gives 12 and 7.5 gives 8.
        const char* text;
    } cases[] = {
        {"#", 7, "7"},          {"###", 7, "  7"},    {"###", 300, "300"}, {"#", 12, "%12"},
        {"###", 1234, "%1234"}, {"###", 12.5, " 12"}, {"#", 7.5, "8"},
    };
    int row = 1;
    for (const auto& c : cases) {
        locate(row, 1);
        print_using(c.picture, c.value);
        // Padding to six cells, one more than the longest text, also shows that nothing extra was
        // printed.
        EXPECT_EQ(text_at(row, 1, 6), (c.text + std::string(6 - std::strlen(c.text), ' '))) << c.value;
        EXPECT_EQ(pc.cursor_row, row + 1);
        EXPECT_EQ(pc.cursor_column, 1);
        ++row;
    }
}

TEST(NearestWhole, HalvesGoToEven) {
    const struct {
        double value;
        // 2.5000001 is just over the half and must give 3; held in single precision it would
        // become 2.5 and give 2.
        int expected;
    } cases[] = {{7.5, 8}, {12.5, 12}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.49, 1}, {-1.51, -2}, {2.5000001, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_int(c.value), c.expected) << c.value;
        EXPECT_EQ(nearest_long(c.value), c.expected) << c.value;
    }
    // Only nearest_long is asked, since nearest_int already ends the program at 40000.
    EXPECT_EQ(nearest_long(100000.5), 100000);
}

TEST(NearestWhole, OutOfRangeEndsTheProgram) {
    // This suite has no fixture, so the test starts the machine itself.
    start_test_pc();
    // 40000 does not fit in a signed 16-bit number, whose top is 32767.
    EXPECT_THROW(nearest_int(40000), ProgramEnd);
    EXPECT_EQ(nearest_long(40000), 40000);
}

}  // namespace
