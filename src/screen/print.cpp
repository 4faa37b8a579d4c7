// Printing text and numbers at the cursor, with wrapping and scrolling.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

constexpr int scrolling_rows = 24;  // row 25 never scrolls
constexpr std::uint8_t cursor_left = 29;
constexpr int significant_digits = 7;  // what a single-precision value prints

TextCell& text_cell(int row, int column) {
    return pc.text[(row - 1) * 80 + (column - 1)];
}

// Moves text rows 2..24 up one row and blanks row 24 in the present colours.
void scroll_text() {
    for (int row = 1; row < scrolling_rows; ++row)
        for (int column = 1; column <= 80; ++column) text_cell(row, column) = text_cell(row + 1, column);
    for (int column = 1; column <= 80; ++column) text_cell(scrolling_rows, column) = blank_text_cell();
}

// The same for the graphics screen: its character rows are eight pixel rows.
void scroll_graphics() {
    const int last_y = scrolling_rows * 8;
    auto row_bytes = [](int y) { return pc.graphics_memory.begin() + graphics_offset(0, y); };
    for (int y = 0; y < last_y; ++y) {
        if (y + 8 < last_y) std::copy_n(row_bytes(y + 8), graphics_width / 4, row_bytes(y));
        else std::fill_n(row_bytes(y), graphics_width / 4, 0);
    }
    for (int row = 0; row < scrolling_rows; ++row)
        for (int column = 0; column < 40; ++column)
            pc.graphics_text[row * 40 + column] = row + 1 < scrolling_rows
                                                      ? pc.graphics_text[(row + 1) * 40 + column]
                                                      : ' ';
}

// Column 1 of the next row; below row 23 the screen scrolls instead.
void next_row() {
    pc.cursor_column = 1;
    if (pc.cursor_row < scrolling_rows) {
        ++pc.cursor_row;
        return;
    }
    if (pc.mode == ScreenMode::text) scroll_text();
    else scroll_graphics();
    pc.cursor_row = scrolling_rows;
    ++pc.picture_serial;
}

// Puts one character under the cursor and moves the cursor on.
void write_character(std::uint8_t character) {
    if (character == cursor_left) {
        if (pc.cursor_column > 1) --pc.cursor_column;
        return;
    }
    if (pc.cursor_column > columns_shown()) next_row();
    if (pc.mode == ScreenMode::text) {
        spend(cost::text_character);
        text_cell(pc.cursor_row, pc.cursor_column) = TextCell{character,
                                                              static_cast<std::uint8_t>(pc.text_foreground),
                                                              static_cast<std::uint8_t>(pc.text_background)};
    } else {
        spend(cost::graphics_character);
        draw_graphics_character(pc.cursor_row, pc.cursor_column, character);
    }
    ++pc.cursor_column;
    ++pc.picture_serial;
}

// Seven significant digits of a positive value in the form BASIC prints:
// plain digits with the point where it falls, or a mantissa and exponent for
// values below 0.01 or of eight digits and more.
std::string single_precision_text(double magnitude) {
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.*e", significant_digits - 1, magnitude);
    std::string digits{scientific[0]};
    digits += std::string(scientific + 2, scientific + 1 + significant_digits);
    const int exponent = std::atoi(scientific + 2 + significant_digits);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (exponent < -2 || exponent >= significant_digits) {
        std::string text = digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        char power[16];
        std::snprintf(power, sizeof power, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + power;
    }
    if (exponent < 0) return "." + std::string(-exponent - 1, '0') + digits;
    if (static_cast<int>(digits.size()) <= exponent + 1)
        return digits + std::string(exponent + 1 - digits.size(), '0');
    return digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
}

}  // namespace

// A number as PRINT shows it: sign or blank, the digits, a blank.
std::string number_text(double number) {
    const float value = static_cast<float>(number);
    const double magnitude = std::fabs(static_cast<double>(value));
    std::string text = value < 0 ? "-" : " ";
    if (magnitude == std::floor(magnitude) && magnitude < 1e7)
        text += std::to_string(static_cast<long>(magnitude));
    else text += single_precision_text(magnitude);
    return text + " ";
}

void print_text(std::string_view text, Newline newline) {
    pc.last_service_was_poll = false;
    const int room = columns_shown() - pc.cursor_column + 1;
    if (pc.cursor_column != 1 && static_cast<int>(text.size()) > room) next_row();
    for (char character : text) write_character(static_cast<std::uint8_t>(character));
    if (newline == line_break) {
        spend(cost::text_character);
        next_row();
    }
}

void print_text(double number, Newline newline) {
    print_text(number_text(number), newline);
}

void print_using(std::string_view picture, double number) {
    const std::string digits = std::to_string(nearest_long(number));
    const std::size_t width = picture.size();
    if (digits.size() > width) print_text("%" + digits, line_break);
    else print_text(std::string(width - digits.size(), ' ') + digits, line_break);
}
