// The graphics screen: its memory layout, drawing, sprites and printed text.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// Every pixel that is not 0, with the colour it must have.
Points lit_pixels(int colour) {
    // A pixel of the wrong colour fails here but still goes into the set, so the caller's check of
    // positions or counts is unaffected by it.
    Points points;
    for (int y = 0; y < graphics_height; ++y)
        for (int x = 0; x < graphics_width; ++x)
            if (graphics_pixel(x, y) != 0) {
                EXPECT_EQ(graphics_pixel(x, y), colour) << x << "," << y;
                points.insert({x, y});
            }
    return points;
}

// Looks at the raw bytes, not the pixels. Even rows end at 0x1F3F and odd rows start at 0x2000, so
// a stray write between them would not show up in graphics_pixel.
bool memory_blank() {
    for (std::uint8_t byte : pc.graphics_memory)
        if (byte) return false;
    return true;
}

// The test machine starts in text mode, so each test switches to graphics, which leaves blank
// memory, 40 text columns and drawing colour 3.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        set_screen_mode(ScreenMode::graphics);
    }
};

TEST_F(GraphicsTest, PixelsLiveAtTheirInterlacedAddress) {
    const struct {
        // A row takes 80 bytes with four pixels to a byte, the leftmost in the top two bits. Even
        // rows start at 0 and odd rows at 0x2000. For (6, 3) that is 0x2000 + 1 * 80 + 1 = 0x2051,
        // and the third pixel of that byte is 0x0C.
        int x, y, offset, bits;
    } cases[] = {
        {0, 0, 0x0000, 0xC0},     {3, 0, 0x0000, 0x03},     {4, 0, 0x0001, 0xC0}, {0, 1, 0x2000, 0xC0},
        {319, 198, 0x1F3F, 0x03}, {319, 199, 0x3F3F, 0x03}, {6, 3, 0x2051, 0x0C},
    };
    for (const auto& c : cases) {
        pc.graphics_memory.fill(0);
        fill_box(c.x, c.y, c.x, c.y, 3);
        EXPECT_EQ(pc.graphics_memory[c.offset], c.bits) << c.x << "," << c.y;
        // With the expected byte zeroed, anything still set was written to a wrong address.
        pc.graphics_memory[c.offset] = 0;
        EXPECT_TRUE(memory_blank()) << c.x << "," << c.y;
    }
}

TEST_F(GraphicsTest, ReadPixelRoundsHalvesToEvenAndIsMinusOneOffTheScreen) {
    fill_box(2, 4, 2, 4, 1);
    // 2.5 and 4.5 round down to the lit pixel (2, 4), and 1.5 and 3.5 round up to it; 3.5 in the
    // next check gives column 4 and misses.
    EXPECT_EQ(read_pixel(2.5f, 4.5f), 1);
    EXPECT_EQ(read_pixel(1.5f, 3.5f), 1);
    EXPECT_EQ(read_pixel(3.5f, 4.0f), 0);
    EXPECT_EQ(read_pixel(-1, 0), -1);
    EXPECT_EQ(read_pixel(320, 0), -1);
    // 199.5 rounds to 200, one row below the screen, while 199.4 and 319.4 still reach the last
    // pixel.
    EXPECT_EQ(read_pixel(0, 199.5f), -1);
    EXPECT_EQ(read_pixel(319.4f, 199.4f), 0);
}

TEST_F(GraphicsTest, DrawCommandsIncludeBothEndsOfEveryStroke) {
    // R3 lights four pixels, columns 10 to 13. D2 starts on the last of them and adds two more, so
    // six are lit in all.
    draw_commands("BM10,20 C2 R3 D2");
    EXPECT_EQ(lit_pixels(2), (Points{{10, 20}, {11, 20}, {12, 20}, {13, 20}, {13, 21}, {13, 22}}));
    EXPECT_EQ(pc.pen_x, 13);
    EXPECT_EQ(pc.pen_y, 22);
}

TEST_F(GraphicsTest, DrawCommandsBMovesAndNReturns) {
    // NU2 and NL draw and go back to (50, 50); a letter without a number moves by 1. R then ends
    // at (51, 50), BD3 goes down to row 53 without drawing, and L ends at (50, 53).
    draw_commands("C1;BM50,50;NU2;NL;R;BD3;L");
    EXPECT_EQ(lit_pixels(1), (Points{{50, 48}, {50, 49}, {50, 50}, {49, 50}, {51, 50}, {51, 53}, {50, 53}}));
    EXPECT_EQ(pc.pen_x, 50);
    EXPECT_EQ(pc.pen_y, 53);
}

TEST_F(GraphicsTest, DrawCommandsMDrawsALineToThePoint) {
    draw_commands("BM0,0 M4,2");
    // Columns 0 to 4 make five pixels. Only the two ends are pinned, not the steps between them.
    EXPECT_EQ(lit_pixels(3).size(), 5u);
    EXPECT_EQ(graphics_pixel(0, 0), 3);
    EXPECT_EQ(graphics_pixel(4, 2), 3);
    EXPECT_EQ(pc.drawing_colour, 3);
}

TEST_F(GraphicsTest, DrawingColourComesBackAsThreeOnClear) {
    draw_commands("C1");
    // The colour given to draw_line stays on as the drawing colour, so the later commands without
    // a C draw in 2.
    draw_line(0, 0, 1, 0, 2);
    EXPECT_EQ(pc.drawing_colour, 2);
    draw_commands("BM5,5 R1");
    EXPECT_EQ(graphics_pixel(6, 5), 2);
    clear_screen();
    EXPECT_TRUE(memory_blank());
    EXPECT_EQ(pc.drawing_colour, 3);
}

TEST_F(GraphicsTest, LinesAreClippedToTheScreen) {
    // Only columns 0 to 5 of the line are on the screen, which makes six pixels.
    draw_line(-10, 5, 5, 5, 1);
    EXPECT_EQ(lit_pixels(1).size(), 6u);
    clear_screen();
    draw_line(310, 195, 330, 215, 2);
    // The visible part keeps the slope of the whole line and stops at row 199; pulling the far end
    // to the nearest corner would bend it.
    EXPECT_EQ(lit_pixels(2), (Points{{310, 195}, {311, 196}, {312, 197}, {313, 198}, {314, 199}}));
    clear_screen();
    // The rows cross the whole screen, but the columns stay between -5 and -1, so nothing may be
    // drawn.
    draw_line(-5, -5, -1, 400, 3);
    EXPECT_TRUE(memory_blank());
}

TEST_F(GraphicsTest, FillBoxFillsWithBothEndsInAnyOrder) {
    fill_box(12, 9, 10, 7, 1);
    const Points box = lit_pixels(1);
    EXPECT_EQ(box.size(), 9u);
    EXPECT_TRUE(box.count({10, 7}) && box.count({12, 9}));
    clear_screen();
    fill_box(318, 198, 400, 400, 2);
    EXPECT_EQ(lit_pixels(2), (Points{{318, 198}, {319, 198}, {318, 199}, {319, 199}}));
}

TEST_F(GraphicsTest, LaneBallPrintsItsPlusSign) {
    // The first word is the width in bits, 6 for three pixels of two bits, and the second is the
    // height. -22496 is 0xA820, read low byte first, so the rows are the bytes 20, A8 and 20:
    // pixels 0 2 0, 2 2 2 and 0 2 0.
    const Sprite lane_ball{6, 3, -22496, 32};
    put_sprite(100, 50, lane_ball, SpriteMode::pset);
    EXPECT_EQ(lit_pixels(2), (Points{{101, 50}, {100, 51}, {101, 51}, {102, 51}, {101, 52}}));
}

TEST_F(GraphicsTest, XorTwiceRestoresWhatWasUnder) {
    fill_box(0, 0, 319, 199, 1);
    // This puts colour 3 under the sprite's centre and leaves colour 1 to the right of it, so xor
    // is tried on two values.
    fill_box(100, 50, 101, 51, 3);
    const auto before = pc.graphics_memory;
    const Sprite lane_ball{6, 3, -22496, 32};
    put_sprite(100, 50, lane_ball, SpriteMode::exclusive_or);
    EXPECT_EQ(graphics_pixel(101, 51), 3 ^ 2);
    EXPECT_EQ(graphics_pixel(100, 50), 3);  // pixel value 0 leaves xor alone
    EXPECT_EQ(graphics_pixel(102, 51), 1 ^ 2);
    put_sprite(100, 50, lane_ball, SpriteMode::exclusive_or);
    EXPECT_EQ(pc.graphics_memory, before);
}

TEST_F(GraphicsTest, PsetClearsUnderItsZeroPixels) {
    fill_box(0, 0, 20, 20, 1);
    put_sprite(5, 5, Sprite{6, 3, -22496, 32}, SpriteMode::pset);
    EXPECT_EQ(graphics_pixel(5, 5), 0);
    EXPECT_EQ(graphics_pixel(6, 5), 2);
    // Column 8 is just right of the three-pixel sprite. Its row byte has room for a fourth pixel,
    // and that padding must not be drawn.
    EXPECT_EQ(graphics_pixel(8, 5), 1);
}

TEST_F(GraphicsTest, SpriteRowsStartOnTheirOwnBytes) {
    // 5 pixels wide: two bytes a row, the second holding one pixel.
    // Row 0: 1 1 1 1 | 3 ; row 1: 0 0 0 0 | 2  -> bytes 55 C0 00 80.
    const Sprite sprite{10, 2, static_cast<std::int16_t>(0xC055), static_cast<std::int16_t>(0x8000)};
    // Ten bits of width round up to two bytes a row. 0x55 holds four pixels of 1, and the top two
    // bits of 0xC0 are the fifth pixel, 3.
    put_sprite(8, 8, sprite, SpriteMode::pset);
    for (int x = 8; x < 12; ++x) EXPECT_EQ(graphics_pixel(x, 8), 1) << x;
    EXPECT_EQ(graphics_pixel(12, 8), 3);
    EXPECT_EQ(graphics_pixel(12, 9), 2);
    EXPECT_EQ(graphics_pixel(13, 8), 0);
}

TEST_F(GraphicsTest, SpriteNotWhollyOnTheScreenIsRefused) {
    const Sprite lane_ball{6, 3, -22496, 32};
    // For a 3 by 3 sprite the last places that fit are column 317 and row 197. Positions are
    // rounded first: 317.5 becomes 318 and -0.6 becomes -1, so both are refused.
    const struct { float x, y; } outside[] = {{-1, 0}, {318, 0}, {0, 198}, {317.5f, 10}, {-0.6f, 10}};
    for (const auto& at : outside) {
        put_sprite(at.x, at.y, lane_ball, SpriteMode::pset);
        EXPECT_TRUE(memory_blank()) << at.x << "," << at.y;
    }
    put_sprite(317, 197, lane_ball, SpriteMode::pset);
    EXPECT_EQ(graphics_pixel(318, 198), 2);
    put_sprite(0, 0, Sprite{6, 3, -22496}, SpriteMode::pset);  // too few words
    // The one word given holds rows 0 and 1, so a partly drawn sprite would have lit (1, 1).
    EXPECT_EQ(graphics_pixel(1, 1), 0);
}

TEST_F(GraphicsTest, PrintedTextIsRealPixels) {
    locate(2, 3);
    print_text("A");
    const auto& rows = glyph('A');
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
            // Bit 7 of a glyph row is its leftmost pixel. The cell at row 2, column 3 starts at
            // pixel (16, 8).
            const int expected = (rows[dy] >> (7 - dx)) & 1 ? 3 : 0;
            EXPECT_EQ(read_pixel(16 + dx, 8 + dy), expected) << dx << "," << dy;
        }
    EXPECT_EQ(pc.graphics_text[1 * 40 + 2], 'A');
    // Row 1 takes 40 characters and a line feed, so row 2 starts at index 41 here, but at 40 in
    // graphics_text.
    EXPECT_EQ(screen_text().substr(41, 4), "  A ");
}

TEST_F(GraphicsTest, TextWrapsAtFortyColumnsAndScrollsPixels) {
    // Only three cells are left from column 38, so the whole word moves to row 2.
    locate(1, 38);
    print_text("wide");
    EXPECT_EQ(pc.graphics_text[40], 'w');
    locate(24, 1);
    print_text("Z", line_break);
    // The line break on row 24 scrolls everything up by one: Z goes to row 23 and the word to row
    // 1.
    EXPECT_EQ(pc.graphics_text[22 * 40], 'Z');
    EXPECT_EQ(pc.graphics_text[0], 'w');
    EXPECT_EQ(read_pixel(0, 22 * 8 + 1), (glyph('Z')[1] & 0x80) ? 3 : 0);
    // Row 24 has scrolled in empty, so a pixel line through it must hold nothing.
    for (int x = 0; x < 320; ++x) EXPECT_EQ(graphics_pixel(x, 23 * 8 + 3), 0) << x;
}

}  // namespace
