// The sprite set, kept as rows of colour digits and packed into sprite words.
#include <string_view>
#include <vector>

#include "setup/setup.h"

namespace {

using Rows = std::vector<std::string_view>;

// The pictures are drawn a row to a line; the formatter keeps them so.
// clang-format off

// The ball on the close-up: a colour-2 disc with two empty rows above and below
// and two empty columns at its left, so a redraw one step on wipes the last one.
const Rows deck_ball_rows = {
    "000000000000000",
    "000000000000000",
    "000000222222000",
    "000002222222200",
    "000022222222220",
    "000222222222222",
    "000222222222222",
    "000222222222222",
    "000222222222222",
    "000222222222222",
    "000022222222220",
    "000002222222200",
    "000000222222000",
    "000000000000000",
    "000000000000000",
};

// The bowler, facing down the lane: body, legs and hands 1, face 3, the
// bowling arm 2. Every 21-row frame keeps rows 0-2 and 17-20 empty so the
// stance redrawn a pixel up or down wipes itself, and every frame but the
// release keeps its two left columns empty so the next frame, two pixels on,
// wipes it.
const Rows stance_rows = {
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000113000000",
    "000001113000000",
    "000000113000000",
    "000000110000000",
    "000001111000000",
    "000011111222210",
    "000101111000000",
    "000101111000000",
    "001001111000000",
    "000001111000000",
    "000001001000000",
    "000001001000000",
    "000001001000000",
    "000001101100000",
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000000000000",
};

const Rows walk_1_rows = {
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000011300000",
    "000000111300000",
    "000000011300000",
    "000000011000000",
    "000000111100000",
    "000000111122221",
    "000001111100000",
    "000010111100000",
    "000100111100000",
    "000000111100000",
    "000000110110000",
    "000001100011000",
    "000011000001100",
    "000011000001110",
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000000000000",
};

const Rows walk_2_rows = {
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000011300000",
    "000000111300000",
    "000000011300000",
    "000000011000001",
    "000000111100220",
    "000000111122000",
    "000001111100000",
    "000010111100000",
    "000100111100000",
    "000000111100000",
    "000001100110000",
    "000011000011000",
    "000110000001100",
    "000110000001110",
    "000000000000000",
    "000000000000000",
    "000000000000000",
    "000000000000000",
};

const Rows walk_3_rows = {
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000001130000",
    "0000000011130000",
    "0000000001130000",
    "0000000011000000",
    "0000000111100000",
    "0000001111200000",
    "0000101111022000",
    "0001001111000220",
    "0010001111000001",
    "0000001111000000",
    "0000011001100000",
    "0000110000110000",
    "0001100000011000",
    "0001100000011100",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
};

const Rows swing_1_rows = {
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000011300000",
    "0000000111300000",
    "0000000011300000",
    "0000000011000000",
    "0000000111100000",
    "0000001111020000",
    "0000001111020000",
    "0000001111020000",
    "0000001111020000",
    "0000001111010000",
    "0000011001100000",
    "0000110000110000",
    "0000110000011000",
    "0000110000011100",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
};

const Rows swing_2_rows = {
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000011300000",
    "0000000111300000",
    "0000000011300000",
    "0000000011000000",
    "0000000111100000",
    "0000001121000000",
    "0000001211000000",
    "0000002111000000",
    "0000021111000000",
    "0000101111000000",
    "0000011001100000",
    "0001100000110000",
    "0011000000011000",
    "0011000000011110",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
};

const Rows swing_3_rows = {
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000113000",
    "0000000001113000",
    "0000000000113000",
    "0000000001100000",
    "0000000011110000",
    "0000000111100000",
    "0000022111100000",
    "0002200111100000",
    "0010000111100000",
    "0000000111100000",
    "0000001100110000",
    "0000011000011000",
    "0000110000001100",
    "0000110000001111",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
};

// Drawn two pixels lower than the other frames: the figure keeps to rows 1-14.
const Rows backswing_rows = {
    "0000000000000000000",
    "0010000000000000000",
    "0002200000000000000",
    "0000022000000000000",
    "0000000200000011300",
    "0000000022000111300",
    "0000000000200011300",
    "0000000000111110000",
    "0000000001111100000",
    "0000000011111000000",
    "0000000111110000000",
    "0000001100011110000",
    "0000011000000011000",
    "0001100000000001100",
    "0011000000000001111",
    "0000000000000000000",
    "0000000000000000000",
};

// The ball leaves the hand at columns 10-12 of row 11.
const Rows release_rows = {
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000011300000",
    "0000000111300000",
    "0000000011300000",
    "0000000110000000",
    "0000001111000000",
    "0000011112000000",
    "0000011112000000",
    "0000011110200000",
    "0000011110111000",
    "0000011111000000",
    "0001100001100000",
    "0011000000110000",
    "0110000000110000",
    "0100000000111100",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
    "0000000000000000",
};
// clang-format on

// Packs rows of colour digits four pixels to a byte, leftmost pixel in the
// high bits, each row starting on a fresh byte; two bytes to a word, the
// earlier byte in the low half.
Sprite packed_sprite(const Rows& rows) {
    const int width = static_cast<int>(rows.front().size());
    std::vector<std::uint8_t> bytes;
    for (std::string_view row : rows) {
        for (int start = 0; start < width; start += 4) {
            std::uint8_t byte = 0;
            for (int i = 0; i < 4; ++i) {
                const int column = start + i;
                const int colour = column < width ? row[column] - '0' : 0;
                byte = static_cast<std::uint8_t>(byte | colour << (6 - 2 * i));
            }
            bytes.push_back(byte);
        }
    }
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    Sprite sprite = {static_cast<int16>(2 * width), static_cast<int16>(rows.size())};
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        sprite.push_back(static_cast<int16>(bytes[i] | bytes[i + 1] << 8));
    return sprite;
}

}  // namespace

// Builds the eleven constant sprites before the first ball.
void load_sprite_set() {
    game.lane_ball = {6, 3, -22496, 32};
    game.deck_ball = packed_sprite(deck_ball_rows);
    game.bowler_stance = packed_sprite(stance_rows);
    game.bowler_walk_1 = packed_sprite(walk_1_rows);
    game.bowler_walk_2 = packed_sprite(walk_2_rows);
    game.bowler_walk_3 = packed_sprite(walk_3_rows);
    game.bowler_swing_1 = packed_sprite(swing_1_rows);
    game.bowler_swing_2 = packed_sprite(swing_2_rows);
    game.bowler_swing_3 = packed_sprite(swing_3_rows);
    game.bowler_backswing = packed_sprite(backswing_rows);
    game.bowler_release = packed_sprite(release_rows);
}
