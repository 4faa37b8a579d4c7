// What each service costs on the modelled PC, in nanoseconds of game time.
// The game is paced by counting loops scaled by a measurement of this PC,
// so these figures together decide how fast everything looks. They model a slow
// period PC running an interpreted game: a clock reading and a graphics
// character are expensive, an empty counting pass is cheap.
#pragma once

#include <cstdint>

namespace cost {

// One pass of the empty counting loop of every pause.
inline constexpr std::int64_t busy_pass = 2'900;
// One reading of the clock (a pass of the calibration loop is one reading
// and one comparison: this plus a busy pass).
inline constexpr std::int64_t clock_read = 1'660'000;
// A look at the keyboard.
inline constexpr std::int64_t key_poll = 1'500'000;
// A character written on the text screen, and on the graphics screen (drawn
// into graphics memory).
inline constexpr std::int64_t text_character = 100'000;
inline constexpr std::int64_t graphics_character = 1'500'000;
// Other display calls: per call, and per pixel touched where pixels are drawn.
inline constexpr std::int64_t display_call = 200'000;
inline constexpr std::int64_t sprite_call = 1'500'000;
inline constexpr std::int64_t sprite_pixel = 50'000;
inline constexpr std::int64_t pixel_read = 500'000;
inline constexpr std::int64_t line_pixel = 20'000;
inline constexpr std::int64_t box_pixel = 10'000;
// Switching screen or clearing it.
inline constexpr std::int64_t screen_clear = 20'000'000;
// Unpacking the title picture, per byte written.
inline constexpr std::int64_t picture_byte = 5'000;
// A random number, and any other small service.
inline constexpr std::int64_t small_service = 100'000;

}  // namespace cost
