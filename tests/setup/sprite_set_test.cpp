// The sprite set made on the title screen: sizes, margins, colours and the hand.
#include <gtest/gtest.h>

#include <set>

#include "control/game_state.h"
#include "prepared_game.h"
#include "sprite_pixels.h"

namespace {

// Checks the sprites that prepare_game leaves in game, both pixel by pixel and by their raw words.
// A sprite starts with its width in bits, two to a pixel, and its height; the rows follow as whole
// bytes, packed two to a word. The helpers scan the pixels for the figure's edges and colour
// counts, and the table from frames() gives the sizes and margins that the bowler tests compare
// them with.
struct Bounds {
    // The start values lie outside every sprite measured here, so the first filled pixel replaces
    // all four. A blank sprite would keep 99 and -1 and match no expected margin.
    int top = 99, bottom = -1, left = 99, right = -1;
};

Bounds figure_bounds(const Sprite& sprite) {
    Bounds b;
    for (int row = 0; row < sprite_height(sprite); ++row)
        for (int column = 0; column < sprite_width(sprite); ++column)
            if (sprite_pixel(sprite, column, row) != 0) {
                b.top = std::min(b.top, row);
                b.bottom = std::max(b.bottom, row);
                b.left = std::min(b.left, column);
                b.right = std::max(b.right, column);
            }
    return b;
}

int count_colour(const Sprite& sprite, int colour) {
    int count = 0;
    for (int row = 0; row < sprite_height(sprite); ++row)
        for (int column = 0; column < sprite_width(sprite); ++column)
            count += sprite_pixel(sprite, column, row) == colour;
    return count;
}

// The bits of each row's last byte that no pixel uses.
bool unused_bits_clear(const Sprite& sprite) {
    // The width in bits is rounded up to whole bytes. A sprite 15 pixels wide has 30 bits in 4
    // bytes, 6 of them used in the last, so the mask is 0x03; at 16 pixels all 8 are used and the
    // mask is 0.
    const int row_bytes = (sprite[0] + 7) / 8;
    const int used_bits = sprite[0] - 8 * (row_bytes - 1);
    const int mask = 0xFF >> used_bits;
    for (int row = 0; row < sprite_height(sprite); ++row) {
        const int index = row * row_bytes + row_bytes - 1;
        // Words are signed, so the cast keeps sign bits out of the shift below. The even byte of
        // the pixel data is the low half of its word, the odd byte the high half.
        const auto word = static_cast<std::uint16_t>(sprite[2 + index / 2]);
        const int byte = index % 2 == 0 ? word & 0xFF : word >> 8;
        if ((byte & mask) != 0) return false;
    }
    return true;
}

struct Frame {
    const char* name;
    const Sprite* sprite;
    // The bytes are those of a whole sprite: 4 a row for 21 rows make 84, and the backswing's 38
    // bits need 5 a row, 85 for its 17 rows.
    int width, height, pixel_bytes;
    // Row and column numbers from 0, with the last filled one included.
    int top, bottom, left, right;
};

class SpriteSet : public ::testing::Test {
protected:
    void SetUp() override { prepare_game({.players = {"Tess"}}); }
    std::vector<Frame> frames() const {
        return {
            {"stance", &game.bowler_stance, 15, 21, 84, 3, 16, 2, 13},
            {"walk 1", &game.bowler_walk_1, 15, 21, 84, 3, 16, 3, 14},
            {"walk 2", &game.bowler_walk_2, 15, 21, 84, 3, 16, 3, 14},
            {"walk 3", &game.bowler_walk_3, 16, 21, 84, 3, 16, 2, 15},
            {"swing 1", &game.bowler_swing_1, 16, 21, 84, 3, 16, 4, 13},
            {"swing 2", &game.bowler_swing_2, 16, 21, 84, 3, 16, 2, 14},
            {"swing 3", &game.bowler_swing_3, 16, 21, 84, 3, 16, 2, 15},
            {"backswing", &game.bowler_backswing, 19, 17, 85, 1, 14, 2, 18},
            {"release", &game.bowler_release, 16, 21, 84, 3, 16, 1, 13},
        };
    }
};

TEST_F(SpriteSet, LaneBallIsTheGivenPlusSign) {
    // A width of 6 bits is 3 pixels, one byte a row. As bytes, -22496 is 0x20 then 0xA8, which are
    // the pixels 0 2 0 and 2 2 2; the 32 gives 0 2 0 again.
    EXPECT_EQ(game.lane_ball, (Sprite{6, 3, -22496, 32}));
    const int expected[3][3] = {{0, 2, 0}, {2, 2, 2}, {0, 2, 0}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(sprite_pixel(game.lane_ball, column, row), expected[row][column]);
}

TEST_F(SpriteSet, DeckBallIsTheDiscOfGivenSpans) {
    // First and last filled column of each row; -1 for an empty row.
    const int spans[15][2] = {{-1, -1}, {-1, -1}, {6, 11}, {5, 12}, {4, 13}, {3, 14},  {3, 14}, {3, 14},
                              {3, 14},  {3, 14},  {4, 13}, {5, 12}, {6, 11}, {-1, -1}, {-1, -1}};
    ASSERT_EQ(game.deck_ball[0], 30);
    ASSERT_EQ(game.deck_ball[1], 15);
    // Fifteen rows of 4 bytes are 60 bytes, or 30 words after the two of the header.
    EXPECT_EQ(game.deck_ball.size(), 2u + 30u);
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 15; ++column) {
            // For an empty row no column lies between -1 and -1, so every pixel must be 0.
            const bool filled = column >= spans[row][0] && column <= spans[row][1];
            EXPECT_EQ(sprite_pixel(game.deck_ball, column, row), filled ? 2 : 0)
                << "row " << row << " column " << column;
        }
}

TEST_F(SpriteSet, BowlerFramesKeepTheirSizesAndMargins) {
    for (const Frame& f : frames()) {
        SCOPED_TRACE(f.name);
        const Sprite& s = *f.sprite;
        EXPECT_EQ(s[0], 2 * f.width);
        EXPECT_EQ(s[1], f.height);
        // An odd byte count is rounded up to a whole word: the backswing's 85 bytes take 43 words,
        // the other frames' 84 take 42.
        EXPECT_EQ(s.size(), 2u + (f.pixel_bytes + 1) / 2);
        EXPECT_TRUE(unused_bits_clear(s));
        const Bounds b = figure_bounds(s);
        EXPECT_EQ(b.top, f.top);
        EXPECT_EQ(b.bottom, f.bottom);
        EXPECT_EQ(b.left, f.left);
        EXPECT_EQ(b.right, f.right);
    }
}

TEST_F(SpriteSet, BowlerFramesUseTheFigureColours) {
    for (const Frame& f : frames()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(count_colour(*f.sprite, 3), 3) << "the face mark";
        EXPECT_GT(count_colour(*f.sprite, 2), 0) << "the bowling arm";
        EXPECT_GT(count_colour(*f.sprite, 1), count_colour(*f.sprite, 2)) << "body and legs";
    }
}

TEST_F(SpriteSet, ReleaseHandHoldsWhereTheBallIsPlaced) {
    // The hand may fill column 12 of row 11 although the ball is placed there, because the corner
    // of the plus sign is empty. The five points below are the plus sign's filled pixels moved by
    // 12 columns and 11 rows.
    for (int column = 10; column <= 12; ++column)
        EXPECT_EQ(sprite_pixel(game.bowler_release, column, 11), 1) << column;
    // Nothing of the figure lies under the ball placed at column 12, row 11.
    for (auto [column, row] : {std::pair{13, 11}, {12, 12}, {13, 12}, {14, 12}, {13, 13}})
        EXPECT_EQ(sprite_pixel(game.bowler_release, column, row), 0);
}

}  // namespace
