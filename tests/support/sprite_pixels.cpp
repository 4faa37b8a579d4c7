// Reading a sprite's pixels back from its words: a row is whole bytes of
// four pixels, two bits each, the first pixel in the high bits.
#include "sprite_pixels.h"

int sprite_width(const Sprite& sprite) {
    return sprite[0] / 2;
}

int sprite_height(const Sprite& sprite) {
    return sprite[1];
}

int sprite_pixel(const Sprite& sprite, int column, int row) {
    const int row_bytes = (sprite[0] + 7) / 8;
    const int byte_index = row * row_bytes + column / 4;
    const auto word = static_cast<std::uint16_t>(sprite[2 + byte_index / 2]);
    const int byte = byte_index % 2 == 0 ? word & 0xFF : word >> 8;
    return byte >> (6 - 2 * (column % 4)) & 3;
}
