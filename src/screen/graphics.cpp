// The graphics screen: interlaced graphics memory, lines, boxes, sprites and
// the characters printed on it.
#include <algorithm>
#include <cstdlib>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

bool on_screen(int x, int y) {
    return x >= 0 && x < graphics_width && y >= 0 && y < graphics_height;
}

// Pixel byte `index` of a sprite: two to a word, the earlier in the low half.
int sprite_byte(const Sprite& sprite, int index) {
    // Words 0 and 1 hold the size, so index 3 is the high half of word 3. The unsigned type keeps
    // a negative word from sign-extending in the shift.
    const auto word = static_cast<std::uint16_t>(sprite[2 + index / 2]);
    return index % 2 == 0 ? word & 0xFF : word >> 8;
}

// Whether the sprite's words hold as many pixel bytes as its size asks for.
bool sprite_complete(const Sprite& sprite) {
    if (sprite.size() < 2 || sprite[0] < 0 || sprite[1] < 0) return false;
    // A size of 16 by 5 needs 2 bytes a row, 10 bytes or 5 words in all, and so 7 words with the
    // two size words.
    const std::size_t bytes = static_cast<std::size_t>((sprite[0] + 7) / 8) * sprite[1];
    return sprite.size() >= 2 + (bytes + 1) / 2;
}

}  // namespace

int graphics_offset(int x, int y) {
    // Even rows fill the first half and odd rows the second, 80 bytes a row and four pixels a
    // byte: (5, 3) lands at 8192 + 80 + 1 = 8273.
    return (y % 2) * 0x2000 + (y / 2) * (graphics_width / 4) + x / 4;
}

int graphics_shift(int x) {
    return 6 - 2 * (x % 4);
}

int graphics_pixel(int x, int y) {
    return (pc.graphics_memory[graphics_offset(x, y)] >> graphics_shift(x)) & 3;
}

void set_graphics_pixel(int x, int y, int value) {
    std::uint8_t& byte = pc.graphics_memory[graphics_offset(x, y)];
    const int shift = graphics_shift(x);
    byte = static_cast<std::uint8_t>((byte & ~(3 << shift)) | ((value & 3) << shift));
}

void draw_graphics_character(int row, int column, std::uint8_t character) {
    const auto& rows = glyph(character);
    const int left = (column - 1) * 8, top = (row - 1) * 8;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx) set_graphics_pixel(left + dx, top + dy, (rows[dy] >> (7 - dx)) & 1 ? 3 : 0);
    pc.graphics_text[(row - 1) * 40 + (column - 1)] = character;
}

int plot_line(int x1, int y1, int x2, int y2, int colour) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
    // Bresenham's method, with dy kept negative so one error term serves every slope. From (0, 0)
    // to (2, 1) it starts at 2 - 1 = 1, steps both ways to (1, 1), then only across to (2, 1).
    int error = dx + dy, drawn = 0;
    for (;;) {
        // Pixels off the screen are still walked through, so a line that comes back into view does
        // so at the right place.
        if (on_screen(x1, y1)) {
            set_graphics_pixel(x1, y1, colour);
            ++drawn;
        }
        if (x1 == x2 && y1 == y2) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y1 += step_y;
        }
    }
    if (drawn) ++pc.picture_serial;
    return drawn;
}

void draw_line(float x1, float y1, float x2, float y2, int colour) {
    spend_on_service(cost::display_call);
    pc.drawing_colour = colour & 3;
    pc.pen_x = nearest_int(x2);
    pc.pen_y = nearest_int(y2);
    const int drawn = plot_line(nearest_int(x1), nearest_int(y1), pc.pen_x, pc.pen_y, pc.drawing_colour);
    spend(drawn * cost::line_pixel);
}

void fill_box(float x1, float y1, float x2, float y2, int colour) {
    spend_on_service(cost::display_call);
    pc.drawing_colour = colour & 3;
    const int ax = nearest_int(x1), ay = nearest_int(y1);
    pc.pen_x = nearest_int(x2);
    pc.pen_y = nearest_int(y2);
    // Only the fill is clipped; the pen keeps the corner as given. A box from x = 330 to 340 gets
    // left 330 and right 319, so the loops draw nothing.
    const int left = std::max(0, std::min(ax, pc.pen_x));
    const int right = std::min(graphics_width - 1, std::max(ax, pc.pen_x));
    const int top = std::max(0, std::min(ay, pc.pen_y));
    const int bottom = std::min(graphics_height - 1, std::max(ay, pc.pen_y));
    std::int64_t drawn = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x, ++drawn) set_graphics_pixel(x, y, pc.drawing_colour);
    if (drawn) ++pc.picture_serial;
    spend(drawn * cost::box_pixel);
}

void put_sprite(float x, float y, const Sprite& sprite, SpriteMode mode) {
    spend_on_service(cost::sprite_call);
    if (!sprite_complete(sprite)) {
        ++pc.sprite_refusals;
        return;
    }
    const int left = nearest_int(x), top = nearest_int(y);
    const int width = sprite[0] / 2, height = sprite[1];
    // A sprite is drawn whole or not at all. Testing two opposite corners is enough to let the
    // loops below write without a clipping test.
    if (!on_screen(left, top) || !on_screen(left + width - 1, top + height - 1)) {
        ++pc.sprite_refusals;
        return;
    }
    const int row_bytes = (sprite[0] + 7) / 8;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // Each row starts on a fresh byte: 10 pixels are 20 bits and take 3 bytes, so row 1,
            // column 5 is in byte 3 + 1 = 4.
            const int byte = sprite_byte(sprite, row * row_bytes + column / 4);
            const int value = (byte >> graphics_shift(column)) & 3;
            const int old = graphics_pixel(left + column, top + row);
            // Outside pset the values are XORed, so putting the same sprite there again restores
            // the background: 2 ^ 3 = 1, then 1 ^ 3 = 2.
            set_graphics_pixel(left + column, top + row, mode == SpriteMode::pset ? value : old ^ value);
        }
    ++pc.picture_serial;
    spend(static_cast<std::int64_t>(width) * height * cost::sprite_pixel);
}

std::int16_t read_pixel(float x, float y) {
    spend_on_service(cost::pixel_read);
    const int px = nearest_int(x), py = nearest_int(y);
    return on_screen(px, py) ? static_cast<std::int16_t>(graphics_pixel(px, py)) : -1;
}
