// The score sheet: title, header line and one box per player, drawn on the text
// screen in code-page-437 box characters and kept in the save buffer.
#include "scoring/scoring.h"

#include <string>

namespace {

// Code-page-437 box-drawing characters of the sheet.
constexpr char top_left = char(201), horizontal = char(205), tee_down = char(203);
constexpr char top_right = char(187), vertical = char(186), bottom_left = char(200);
constexpr char tee_left = char(185), tee_up = char(202), bottom_right = char(188);

// Writes a run of characters at a place, without a line break.
void put(int row, int column, const std::string& text) {
    locate(row, column);
    print_text(text);
}

// A run of one character.
std::string repeated(int count, char character) {
    return std::string(count, character);
}

// The line above a box: name field, ten frames and the total.
std::string top_line() {
    std::string line = top_left + repeated(12, horizontal);
    for (int f = 1; f <= 10; ++f)
        line += std::string{tee_down, horizontal, horizontal, horizontal, tee_down, horizontal};
    return line + tee_down + repeated(5, horizontal) + top_right;
}

// The line below a box.
std::string bottom_line() {
    std::string line = bottom_left + repeated(12, horizontal);
    for (int cell = 1; cell <= 11; ++cell) line += tee_up + repeated(5, horizontal);
    return line + bottom_right;
}

// The box of player p: rows 5p-1 to 5p+3.
void draw_player_box(int p) {
    int r = 5 * p - 1;
    put(r, 1, top_line());
    put(r + 3, 2, game.players[p].name);
    for (int row = r + 1; row <= r + 3; ++row) put(row, 1, std::string(1, vertical));
    for (int f = 1; f <= 10; ++f) {
        int i = 6 * f + 8;
        put(r + 1, i, vertical + std::string("   ") + vertical);
        put(r + 2, i + 4, std::string{bottom_left, horizontal, tee_left});
        put(r + 3, i, std::string(1, vertical));
    }
    put(r + 1, 73, std::string(" ") + vertical + "     " + vertical);
    put(r + 2, 75, "     " + std::string(1, vertical));
    put(r + 3, 74, std::string(1, vertical));
    put(r + 3, 80, std::string(1, vertical));
    put(r + 2, 14, std::string(1, vertical));
    put(r + 4, 1, bottom_line());
}

}  // namespace

// Draws the empty sheet for the players of this game and saves it.
void draw_score_sheet() {
    game.graphics_active = 0;
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(7, 1);
    clear_screen();
    put(1, 33, "Velmaron Lanes");
    put(3, 2, "Name             1     2     3     4     5     6     7     8     9    10 TOTAL");
    for (int p = 1; p <= game.player_count; ++p) draw_player_box(p);
    save_text_screen();
}
