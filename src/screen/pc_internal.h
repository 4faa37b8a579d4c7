// The PC's insides, for the service files of src/screen alone: its state,
// the clock's bookkeeping and the drawing helpers the services share. Front
// ends see the PC through pc.h, the game through screen.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "screen/pc.h"
#include "screen/screen.h"

inline constexpr int text_rows = 25;
inline constexpr int graphics_width = 320;
inline constexpr int graphics_height = 200;
inline constexpr int graphics_memory_size = 0x4000;  // 16,384 bytes, 16,192 shown
inline constexpr int saved_text_rows = 23;

// The clock chip: a tick every clock_tick_divisor periods of clock_tick_rate Hz.
inline constexpr std::int64_t clock_tick_rate = 1'193'180;
inline constexpr std::int64_t clock_tick_divisor = 65'536;

// A run of equal bytes, for the arrays of the power-on state.
template <std::size_t size>
constexpr std::array<std::uint8_t, size> filled_with(std::uint8_t value) {
    std::array<std::uint8_t, size> bytes{};
    bytes.fill(value);
    return bytes;
}

// Everything the PC holds, each part at its power-on value.
struct PcState {
    // ---- display
    ScreenMode mode = ScreenMode::text;
    int text_width = 80;                          // 80 or 40
    std::array<TextCell, 80 * text_rows> text{};  // row-major, 80 cells a row
    int cursor_row = 1, cursor_column = 1;        // 1-based
    bool cursor_visible = true;
    int text_foreground = 7, text_background = 0;
    std::array<std::uint8_t, graphics_memory_size> graphics_memory{};  // interlaced
    // what was printed on the graphics screen, for the text dump
    std::array<std::uint8_t, 40 * text_rows> graphics_text = filled_with<40 * text_rows>(' ');
    int graphics_background = 0, graphics_palette = 1;
    int drawing_colour = 3;
    int pen_x = graphics_width / 2, pen_y = graphics_height / 2;
    std::uint64_t picture_serial = 0;   // bumped on every visible change
    std::uint64_t sprite_refusals = 0;  // put_sprite calls refused (not wholly on the screen)
    // ---- the characters of text rows 1..23 as last saved
    std::array<std::uint8_t, 80 * saved_text_rows> saved_text = filled_with<80 * saved_text_rows>(' ');

    // ---- keyboard
    std::deque<Key> keys;
    int pending_scan = -1;  // the scan code wait_key still owes, or -1

    // ---- speaker (its tones wait in a queue of their own, for another thread)
    std::int64_t speaker_busy_until_ns = 0;
    // ---- music settings, kept from one tune to the next
    int music_tempo = 120, music_octave = 4, music_length = 4;

    // ---- clock: game time since power-on, and the time of day then
    std::int64_t now_ns = 0;
    std::int64_t day_start_ns = 0;                 // nanoseconds after midnight at now_ns == 0
    std::int64_t next_pace_ns = pace_interval_ns;  // the first pacing point ahead

    // ---- random generator state
    std::uint32_t random_state = 0x50000;

    // ---- which service ran last (a poll after a poll is the poller's idle loop)
    bool last_service_was_poll = false;
    bool reading_line = false;  // within input_line

    FrontEnd* front_end = nullptr;
};

// The one PC.
extern PER_GAME PcState pc;

// ---- Clock

// Advances the clock by a modelled cost and lets the front end keep pace.
void spend(std::int64_t ns);
// For the services themselves: any service but poll_key ends the poller's idle
// loop, then spends its cost.
void spend_on_service(std::int64_t ns);
// Clock ticks as game nanoseconds, and the whole ticks since midnight now.
std::int64_t clock_ticks_to_ns(double ticks);
std::int64_t clock_ticks_since_midnight();

// ---- Speaker

// Drops every tone not yet taken.
void clear_tones();

// ---- Display

// The columns of the screen shown (text on the graphics screen has 40), and a
// blank text cell in the colours in force.
int columns_shown();
TextCell blank_text_cell();
// Where pixel (x, y) lives in the interlaced graphics memory: the byte offset,
// and the shift of its two bits in that byte.
int graphics_offset(int x, int y);
int graphics_shift(int x);
// Graphics pixel 0..3 straight from graphics memory (no cost, no clipping test).
int graphics_pixel(int x, int y);
void set_graphics_pixel(int x, int y, int value);
// Draws a line in graphics memory, both ends included, leaving out the pixels
// off the screen; returns how many it drew.
int plot_line(int x1, int y1, int x2, int y2, int colour);
// Draws a character into graphics memory at a 1-based cell of the 40 x 25 grid,
// colour 3 on 0, and keeps it for the text dump.
void draw_graphics_character(int row, int column, std::uint8_t character);
// A number as print_text shows it: a blank or minus, the digits, a blank.
std::string number_text(double number);
// Whether blinking text is in its visible half at the present game time.
bool blink_visible();

// The packed title picture as the program keeps it.
extern const std::vector<std::uint8_t> packed_title_picture;
// Unpacks a packed picture into graphics memory; returns the bytes written.
std::size_t unpack_picture(const std::vector<std::uint8_t>& packed,
                           std::array<std::uint8_t, graphics_memory_size>& memory);
