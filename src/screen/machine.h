// The modelled PC behind the services of screen.h, as a front end sees it:
// screen memory to show, the key queue to fill, the speaker's tones to play,
// the virtual clock to keep in step, and the hook through which the machine
// hands over control while the game waits.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "screen/screen.h"

inline constexpr int text_rows = 25;
inline constexpr int graphics_width = 320;
inline constexpr int graphics_height = 200;
inline constexpr int graphics_memory_size = 0x4000;   // 16,384 bytes, 16,192 shown
inline constexpr int key_queue_capacity = 15;
inline constexpr int saved_text_rows = 23;

// One cell of the text screen: a code-page-437 character and its colours.
struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t foreground = 7;   // 0..31, 16 and up blinking
    std::uint8_t background = 0;   // 0..7
};

// One key as the keyboard delivers it: an ordinary character, or character 0
// with the scan code of an extended key.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    bool extended() const { return character == 0; }
};

// Scan codes of the extended keys the game knows.
inline constexpr std::uint8_t scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;

// One tone of the speaker, on the virtual timebase.
struct Tone {
    std::int64_t start_ns = 0;
    std::int64_t end_ns = 0;
    int frequency = 0;
};

// The tones the speaker has made and a front end has not yet taken, in order.
// The game adds to it and an audio thread may take from it at the same time.
class ToneQueue {
public:
    void push(const Tone& tone);
    // Every tone waiting, oldest first; the queue is left empty.
    std::vector<Tone> take();
    void clear();

private:
    std::mutex mutex_;
    std::deque<Tone> tones_;
};

// What the machine asks of the front end that shows it.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The game waits for a key and none is queued: show the screen, take input
    // (or script commands), let time pass. Returning with the queue still empty
    // is allowed; the machine asks again.
    virtual void await_key() = 0;
    // The virtual clock has moved on by at least pace_interval_ns since the last
    // call: keep real time in step, deliver events.
    virtual void keep_pace() = 0;
    // The game has just taken a key out of the queue.
    virtual void key_taken(const Key&) {}
};

inline constexpr std::int64_t pace_interval_ns = 2'000'000;

// The clock chip: a tick every clock_tick_divisor periods of clock_tick_rate Hz.
inline constexpr std::int64_t clock_tick_rate = 1'193'180;
inline constexpr std::int64_t clock_tick_divisor = 65'536;

// Thrown by end_program and fail_program; the front end catches it and exits.
struct ProgramEnd {
    int status = 0;
    std::string message;   // empty for a normal end
};

struct Machine {
    // ---- display
    ScreenMode mode = ScreenMode::text;
    int text_width = 80;                                  // 80 or 40
    std::array<TextCell, 80 * text_rows> text{};          // row-major, 80 cells a row
    int cursor_row = 1, cursor_column = 1;                // 1-based
    bool cursor_visible = true;
    int text_foreground = 7, text_background = 0;
    std::array<std::uint8_t, graphics_memory_size> graphics_memory{};  // interlaced
    std::array<std::uint8_t, 40 * text_rows> graphics_text{};         // what was printed there
    int graphics_background = 0, graphics_palette = 1;
    int drawing_colour = 3;
    int pen_x = 0, pen_y = 0;
    std::uint64_t picture_serial = 0;   // bumped on every visible change
    std::uint64_t sprite_refusals = 0;  // put_sprite calls refused (not wholly on the screen)
    // ---- the characters of text rows 1..23 as last saved
    std::array<std::uint8_t, 80 * saved_text_rows> saved_text{};

    // ---- keyboard
    std::deque<Key> keys;
    int pending_scan = -1;   // the scan code wait_key still owes, or -1

    // ---- speaker: tones not yet taken by the front end, and when the last ends
    ToneQueue tones;
    std::int64_t speaker_busy_until_ns = 0;
    // ---- music settings, kept from one tune to the next
    int music_tempo = 120, music_octave = 4, music_length = 4;

    // ---- clock: virtual time since the program started, and the time of day then
    std::int64_t now_ns = 0;
    std::int64_t day_start_ns = 0;       // nanoseconds after midnight at now_ns == 0
    std::int64_t next_pace_ns = pace_interval_ns;

    // ---- random generator state
    std::uint32_t random_state = 0x50000;

    // ---- which service ran last (a poll after a poll is the poller's idle loop)
    bool last_service_was_poll = false;

    FrontEnd* front_end = nullptr;
};

// The one machine.
extern Machine pc;

// Puts the machine into its power-on state (clock starting at the given time
// of day) and attaches the front end.
void power_on(std::int64_t day_start_ns, FrontEnd* front_end);

// Advances the virtual clock by a modelled cost and lets the front end keep pace.
void spend(std::int64_t ns);
// The cost of `passes` passes of the empty counting loop.
void spend_passes(std::int64_t passes);
// Moves the virtual clock forward to `ns` (idle time); never backwards.
void advance_clock_to(std::int64_t ns);
double virtual_seconds();
// For the services themselves: any service but poll_key ends the poller's idle
// loop, then spends its cost.
void spend_on_service(std::int64_t ns);
// Clock ticks as virtual nanoseconds, and the whole ticks since midnight now.
std::int64_t clock_ticks_to_ns(double ticks);
std::int64_t clock_ticks_since_midnight();

// The tones the speaker has made since they were last taken, oldest first.
std::vector<Tone> take_tones();

// Puts a key into the queue as the keyboard would; false when the queue is full
// and the key is dropped.
bool press_key(Key key);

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
// The 16 RGB colours of the PC (colour 6 brown) as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> pc_colours;
// The colour index 0..15 in which graphics pixel value 0..3 shows now.
int graphics_colour_index(int pixel_value);
// Whether blinking text is in its visible half at the present virtual time.
bool blink_visible();

// The 8 x 8 glyph of a code-page-437 character: eight rows, bit 7 leftmost.
const std::array<std::uint8_t, 8>& glyph(std::uint8_t character);

// The screen as text: 25 lines of the present width, code page 437 mapped to UTF-8
// (on the graphics screen, the text printed there).
std::string screen_text();
// The picture a window would show, unscaled (320 x 200 or 640 x 200), 0xRRGGBB.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};
Picture render_picture();
// One code-page-437 character as UTF-8, and a Unicode code point back to
// code page 437 (0 when it has none).
std::string cp437_to_utf8(std::uint8_t character);
std::uint8_t unicode_to_cp437(char32_t code_point);

// The packed title picture as the program keeps it.
extern const std::vector<std::uint8_t> packed_title_picture;
// Unpacks a packed picture into graphics memory; returns the bytes written.
std::size_t unpack_picture(const std::vector<std::uint8_t>& packed,
                           std::array<std::uint8_t, graphics_memory_size>& memory);
