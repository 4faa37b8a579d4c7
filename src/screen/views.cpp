// What a front end reads of the display without touching the game's clock,
// and the PC's last words when the program fails.
#include "screen/pc_internal.h"

DisplayView display_view() {
    return {pc.mode,
            pc.text_width,
            pc.cursor_row,
            pc.cursor_column,
            pc.cursor_visible,
            pc.text_foreground,
            pc.text_background,
            pc.graphics_background,
            pc.graphics_palette};
}

TextCell text_cell(int row, int column) {
    return pc.text[(row - 1) * 80 + (column - 1)];
}

std::uint8_t graphics_text_character(int row, int column) {
    return pc.graphics_text[(row - 1) * 40 + (column - 1)];
}

int graphics_pixel_at(int x, int y) {
    return graphics_pixel(x, y);
}

std::int64_t speaker_busy_until_ns() {
    return pc.speaker_busy_until_ns;
}

std::uint64_t sprites_refused() {
    return pc.sprite_refusals;
}

void show_failure(const std::string& message) {
    FrontEnd* const front_end = pc.front_end;
    pc.front_end = nullptr;
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(15, 0);
    clear_screen();
    locate(1, 1, 0);
    print_text(message, line_break);
    pc.front_end = front_end;
}
