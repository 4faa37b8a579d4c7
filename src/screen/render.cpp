// What a front end shows of the PC: the screen as text and as a picture.
#include <algorithm>

#include "screen/pc_internal.h"

namespace {

constexpr int cell_size = 8;
// Integer division leaves 266,666,666 ns. The blink phase and the next edge are both derived from
// this truncated value, so they agree.
constexpr std::int64_t blink_half_ns = 16'000'000'000 / 60;  // a blink phase, 16/60 s
// Foregrounds from 16 up blink; the low four bits still give the colour, so 17 is blinking colour
// 1.
constexpr int blinking = 16;

// Takes a 0-based row and column, unlike cursor_cell. Rows in pc.text are 80 cells apart even when
// 40 columns show.
void paint_cell(Picture& picture, int row, int column) {
    const TextCell& cell = pc.text[row * 80 + column];
    const std::uint32_t paper = pc_colours[cell.background & 7];
    // In the hidden phase a blinking cell is painted wholly in its background colour.
    const bool ink_shown = cell.foreground < blinking || blink_visible();
    const std::uint32_t ink = pc_colours[cell.foreground & 15];
    const auto& rows = glyph(cell.character);
    for (int dy = 0; dy < cell_size; ++dy)
        for (int dx = 0; dx < cell_size; ++dx) {
            const bool lit = ink_shown && ((rows[dy] >> (7 - dx)) & 1);
            picture.pixels[(row * cell_size + dy) * picture.width + column * cell_size + dx] = lit ? ink : paper;
        }
}

// The cell at a 1-based row and column (of those shown) that the cursor is on.
std::pair<int, int> cursor_cell() {
    // After a character in the last column the cursor stands one past the width until the next one
    // wraps, so 81 is shown at 80.
    return {pc.cursor_row, std::min(pc.cursor_column, pc.text_width)};
}

// The cursor: an underline in the last two pixel rows of its cell, blinking.
void paint_cursor(Picture& picture) {
    // Nothing is erased here: the underline disappears only because the cell beneath was repainted
    // first.
    if (!pc.cursor_visible || !blink_visible()) return;
    const int row = cursor_cell().first - 1;
    const int column = cursor_cell().second - 1;
    const std::uint32_t ink = pc_colours[pc.text[row * 80 + column].foreground & 15];
    for (int dy = cell_size - 2; dy < cell_size; ++dy)
        for (int dx = 0; dx < cell_size; ++dx)
            picture.pixels[(row * cell_size + dy) * picture.width + column * cell_size + dx] = ink;
}

Picture text_picture() {
    Picture picture{pc.text_width * cell_size, text_rows * cell_size, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int row = 0; row < text_rows; ++row)
        for (int column = 0; column < pc.text_width; ++column) paint_cell(picture, row, column);
    // The cursor goes last, or its cell would paint over it.
    paint_cursor(picture);
    return picture;
}

Picture graphics_picture() {
    Picture picture{graphics_width, graphics_height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(graphics_width) * graphics_height);
    for (int y = 0; y < graphics_height; ++y)
        for (int x = 0; x < graphics_width; ++x)
            picture.pixels.push_back(pc_colours[graphics_colour_index(graphics_pixel(x, y))]);
    return picture;
}

}  // namespace

const std::array<std::uint32_t, 16> pc_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Pixel 2 in palette 1 gives 2 * 2 + 1 = 5, and a background of 8 or more brightens that to 13.
// Pixel 0 is the background itself.
int graphics_colour_index(int pixel_value) {
    if (pixel_value == 0) return pc.graphics_background;
    const int dim = 2 * pixel_value + pc.graphics_palette;  // 2, 4, 6 or 3, 5, 7
    return pc.graphics_background >= 8 ? dim + 8 : dim;
}

bool blink_visible() {
    return (pc.now_ns / blink_half_ns) % 2 == 0;
}

// Doubling the serial frees the low bit for the hidden phase: serial 5 gives 10 while visible and
// 11 while hidden. The value falls back to 10 at the next edge, so compare for difference, not for
// order.
std::uint64_t picture_version() {
    return 2 * pc.picture_serial + (blink_visible() || blinking_area().width == 0 ? 0 : 1);
}

std::uint64_t drawing_version() {
    return pc.picture_serial;
}

// Bounds are gathered in 0-based cells and scaled to pixels at the end. A cursor alone at row 3,
// column 5 gives x 32, y 16, 8 by 8. Blinking cells count in either phase, so the area does not
// change with the blink.
PictureArea blinking_area() {
    if (pc.mode != ScreenMode::text) return {};
    int top = text_rows, bottom = -1, left = pc.text_width, right = -1;
    auto take = [&](int row, int column) {
        top = std::min(top, row), bottom = std::max(bottom, row);
        left = std::min(left, column), right = std::max(right, column);
    };
    if (pc.cursor_visible) take(cursor_cell().first - 1, cursor_cell().second - 1);
    for (int row = 0; row < text_rows; ++row)
        for (int column = 0; column < pc.text_width; ++column)
            if (pc.text[row * 80 + column].foreground >= blinking) take(row, column);
    // The bounds start inverted, so bottom is still -1 if no cell was taken.
    if (bottom < 0) return {};
    return {left * cell_size, top * cell_size, (right - left + 1) * cell_size, (bottom - top + 1) * cell_size};
}

// Whole cells are repainted, even those the area only partly covers; the area must lie within the
// screen, as nothing is clipped.
bool render_area(Picture& picture, PictureArea area) {
    const bool text_sized = picture.width == pc.text_width * cell_size && picture.height == text_rows * cell_size;
    // Size alone cannot tell the modes apart: 40-column text and the graphics screen are both 320
    // x 200.
    if (pc.mode != ScreenMode::text || !text_sized) return false;
    for (int row = area.y / cell_size; row * cell_size < area.y + area.height; ++row)
        for (int column = area.x / cell_size; column * cell_size < area.x + area.width; ++column)
            paint_cell(picture, row, column);
    const auto [cursor_row, cursor_column] = cursor_cell();
    // Tests the top-left pixel of the cursor's cell, which suits areas aligned to cells, such as
    // those from blinking_area.
    const bool cursor_inside = (cursor_row - 1) * cell_size >= area.y &&
                               (cursor_row - 1) * cell_size < area.y + area.height &&
                               (cursor_column - 1) * cell_size >= area.x &&
                               (cursor_column - 1) * cell_size < area.x + area.width;
    if (cursor_inside) paint_cursor(picture);
    return true;
}

std::int64_t next_blink_ns() {
    // The result is later than now even exactly on an edge: at 266,666,666 it is 533,333,332.
    return (pc.now_ns / blink_half_ns + 1) * blink_half_ns;
}

std::string screen_text() {
    std::string text;
    const int width = columns_shown();
    for (int row = 0; row < text_rows; ++row) {
        // The two screens have different row strides, 40 for graphics_text and 80 for text.
        for (int column = 0; column < width; ++column)
            text += cp437_to_utf8(pc.mode == ScreenMode::graphics ? pc.graphics_text[row * 40 + column]
                                                                  : pc.text[row * 80 + column].character);
        text += '\n';
    }
    return text;
}

Picture render_picture() {
    return pc.mode == ScreenMode::graphics ? graphics_picture() : text_picture();
}
