// Switching and clearing the screens, the cursor and the colours.
#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

// Ends the program as the PC does when a service is given a value it cannot take.
void refuse_value() {
    // fail_program throws, so this never returns and the callers go no further with a refused
    // value.
    fail_program("Illegal function call");
}

// The text width a switch to the text screen ends with.
int text_width_after_switch(int width) {
    if (width == 80 || width == 40) return width;
    if (width != keep) refuse_value();
    // With no width asked for, text stays at its present width, while coming from graphics gives
    // 40. The mode is read here before set_screen_mode changes it.
    return pc.mode == ScreenMode::text ? pc.text_width : 40;
}

void blank_text_cells() {
    pc.text.fill(blank_text_cell());
}

void blank_graphics() {
    // The pixels and the record of printed characters are cleared together, or screen_text would
    // still report text that is gone from the picture.
    pc.graphics_memory.fill(0);
    pc.graphics_text.fill(' ');
    pc.drawing_colour = 3;
    pc.pen_x = graphics_width / 2;
    pc.pen_y = graphics_height / 2;
}

// Clears whichever screen is shown and homes the cursor.
void blank_screen() {
    if (pc.mode == ScreenMode::text) blank_text_cells();
    else blank_graphics();
    pc.cursor_row = pc.cursor_column = 1;
    ++pc.picture_serial;
}

}  // namespace

int columns_shown() {
    return pc.mode == ScreenMode::graphics ? 40 : pc.text_width;
}

TextCell blank_text_cell() {
    return TextCell{' ', static_cast<std::uint8_t>(pc.text_foreground),
                    static_cast<std::uint8_t>(pc.text_background)};
}

void set_screen_mode(ScreenMode mode, int width) {
    spend_on_service(cost::display_call);
    if (mode == ScreenMode::text) {
        const int new_width = text_width_after_switch(width);
        // Asking for the text mode and width already in force leaves the cells, colours and cursor
        // as they are.
        if (pc.mode == ScreenMode::text && pc.text_width == new_width) return;
        pc.text_width = new_width;
        // The colours must be set before blank_screen, which fills the cells with the colours in
        // force.
        pc.text_foreground = 7;
        pc.text_background = 0;
    } else if (pc.mode == ScreenMode::graphics) {
        return;
    }
    pc.mode = mode;
    spend(cost::screen_clear);
    blank_screen();
}

void clear_screen() {
    spend_on_service(cost::screen_clear);
    blank_screen();
}

void locate(int row, int column, int cursor) {
    spend_on_service(cost::display_call);
    // All three checks come before the first assignment, so a refused column leaves the row
    // unmoved too. The column limit follows the screen shown: 41 is refused on 40 columns and
    // accepted on 80.
    if (row != keep && (row < 1 || row > text_rows)) refuse_value();
    if (column != keep && (column < 1 || column > columns_shown())) refuse_value();
    if (cursor != keep && cursor != 0 && cursor != 1) refuse_value();
    if (row != keep) pc.cursor_row = row;
    if (column != keep) pc.cursor_column = column;
    if (cursor != keep) pc.cursor_visible = cursor == 1;
    ++pc.picture_serial;
}

int cursor_row() {
    spend_on_service(cost::small_service);
    return pc.cursor_row;
}

int cursor_column() {
    spend_on_service(cost::small_service);
    return pc.cursor_column;
}

void set_text_colours(int foreground, int background) {
    spend_on_service(cost::display_call);
    if (foreground != keep && (foreground < 0 || foreground > 31)) refuse_value();
    if (background != keep && (background < 0 || background > 15)) refuse_value();
    if (foreground != keep) pc.text_foreground = foreground;
    // Backgrounds 8 to 15 fold onto 0 to 7, so 12 is kept as 4. Cells already written hold their
    // own colours, so picture_serial need not move.
    if (background != keep) pc.text_background = background % 8;
}

void set_graphics_colours(int background, int palette) {
    spend_on_service(cost::display_call);
    if (background != keep && (background < 0 || background > 15)) refuse_value();
    if (palette != keep && palette != 0 && palette != 1) refuse_value();
    if (background != keep) pc.graphics_background = background;
    if (palette != keep) pc.graphics_palette = palette;
    ++pc.picture_serial;
}
