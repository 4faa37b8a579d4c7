// The lane view drawn for every ball, and the close-up's pin table.
#include "lane/lane.h"
#include "scoring/scoring.h"

namespace {

// Bottom-left corners of the pins' boxes in the close-up, pin 1 first, x before y.
// clang-format off
constexpr int16 pin_table[20] = {
    160, 100, 172, 88, 172, 112, 184, 76, 184, 100,
    184, 124, 196, 64, 196, 88, 196, 112, 196, 136,
};
// clang-format on

// Where each pin's mark stands in the lane view, pin 1 first.
// clang-format off
constexpr const char* lane_mark_moves[11] = {
    "",
    "BM236,96", "BM240,92", "BM240,100", "BM244,88", "BM244,96",
    "BM244,104", "BM248,84", "BM248,92", "BM248,100", "BM248,108",
};
// clang-format on

}  // namespace

// Reads the ten pin positions of the close-up.
void load_pin_spots() {
    for (int pin = 1; pin <= 10; ++pin) {
        game.pin_spots[pin].x = pin_table[2 * (pin - 1)];
        game.pin_spots[pin].y = pin_table[2 * (pin - 1) + 1];
    }
}

// Draws the lane, its end marks, the frame header and a mark for every standing pin.
void draw_lane_scene() {
    game.curve = 0;
    game.graphics_active = 1;
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(game.background, game.palette);
    clear_screen();
    draw_commands("BM64,80C2R190;BD32L190BR16C3BU8R2BU4R2BU4R2BU4BL4R2BU4BL4R2");
    draw_commands("BM231,80C3R2BD32L2");
    show_frame_header();
    // The marks keep the colour 3 the end marks left selected.
    for (int pin = 1; pin <= 10; ++pin) {
        if (game.pin_down[pin] != 0) continue;
        draw_commands(lane_mark_moves[pin]);
        draw_commands(game.pin_mark);
    }
}
