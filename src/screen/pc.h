// The modelled PC as a front end sees it: power it on with a front end
// attached, read its clock, fill its key queue, take the tones its speaker
// plays and the picture its screen shows. A front end needs nothing else;
// the PC's insides stay in src/screen.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "screen/shared.h"

// One key as the keyboard delivers it: an ordinary character, or character 0
// with the scan code of an extended key.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    bool extended() const { return character == 0; }
};

// Scan codes of the extended keys the game knows.
inline constexpr std::uint8_t scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;
// The keyboard queue holds this many keys; more are dropped.
inline constexpr int key_queue_capacity = 15;

// One tone of the speaker, on the game's timebase.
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

// The picture a window would show, unscaled (320 x 200 or 640 x 200), 0xRRGGBB.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Thrown by end_program and fail_program; the front end catches it and exits.
struct ProgramEnd {
    int status = 0;
    std::string message;  // empty for a normal end
};

// The game's clock passes a pacing point every pace_interval_ns of game time,
// counted from 0: the points lie on this grid whatever the game does between.
inline constexpr std::int64_t pace_interval_ns = 2'000'000;

// What the PC asks of the front end that shows it.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The game waits for a key and none is queued: show the screen, take input
    // (or script commands), let time pass. Returning with the queue still empty
    // is allowed; the PC asks again.
    virtual void await_key() = 0;
    // The game's clock has passed a pacing point: keep real time in step,
    // deliver events.
    virtual void keep_pace() = 0;
    // The game has just taken a key out of the queue.
    virtual void key_taken(const Key&) {}
    // Whether the front end plays the speaker's tones (take_tones); for one
    // that does not, the speaker keeps no queue of them.
    virtual bool plays_tones() const { return true; }
};

// ---- Power and the front end attached ----------------------------------------

// Puts the PC into its power-on state, its clock starting at 0 game time and
// at the given time of day, with the front end attached.
void power_on(std::int64_t day_start_ns, FrontEnd* front_end);
// Hands the PC to another front end, or to none.
void attach_front_end(FrontEnd* front_end);
void detach_front_end();

// ---- Clock (game_time_ns is in shared.h) ---------------------------------------

// Lets idle time pass: the clock moves on to `ns`, never backwards.
void advance_clock_to(std::int64_t ns);

// ---- Keyboard ------------------------------------------------------------------

// Puts a key into the queue as the keyboard would; false when the queue is full
// and the key is dropped.
bool press_key(Key key);
// How many keys wait in the queue, and which, oldest first.
std::size_t keys_waiting();
std::vector<Key> waiting_keys();
// Whether the game is reading a line of typed text (a name) rather than keys.
bool reading_line();

// ---- Speaker -------------------------------------------------------------------

// The tones the speaker has made since they were last taken, oldest first.
std::vector<Tone> take_tones();

// ---- Screen --------------------------------------------------------------------

// The screen as a picture, and as text: 25 lines of the present width, code
// page 437 mapped to UTF-8 (on the graphics screen, the text printed there).
Picture render_picture();
std::string screen_text();
// Changes whenever the picture may have changed: a drawing, or a blink of the
// cursor or of blinking text where the screen shows either.
std::uint64_t picture_version();
// Changes with every drawing, and not with a blink.
std::uint64_t drawing_version();
// The game time of the next blink edge, the next time the picture may change
// of itself (it does where anything blinks: blinking_area).
std::int64_t next_blink_ns();
// A rectangle of the picture, in its pixels; empty when `width` is 0.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
};
// The smallest rectangle holding all that blinks on the screen now (the text
// cursor, blinking text); empty where nothing does, as on the graphics screen.
PictureArea blinking_area();
// Paints that part of the screen into a picture of the screen's size, as
// render_picture would paint it: a blink then costs the cells that blink.
// False, painting nothing, when the picture has another size (the screen's
// mode changed since it was rendered).
bool render_area(Picture& picture, PictureArea area);
// A Unicode code point as code page 437 (0 when it has none).
std::uint8_t unicode_to_cp437(char32_t code_point);
// The screen's 8 x 8 glyph of a code-page-437 character: eight rows, bit 7
// leftmost (a front end writes its own notes in the PC's letters).
const std::array<std::uint8_t, 8>& glyph(std::uint8_t character);

// ---- What the display shows, read at no cost on the game's clock -------------

// One cell of the text screen: a code-page-437 character and its colours.
struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t foreground = 7;  // 0..31, 16 and up blinking
    std::uint8_t background = 0;  // 0..7
};

// The display's settings as they stand.
struct DisplayView {
    ScreenMode mode = ScreenMode::text;
    int text_width = 80;                           // 80 or 40 columns
    int cursor_row = 1, cursor_column = 1;         // 1-based
    bool cursor_visible = true;                    // on the text screen
    int text_foreground = 7, text_background = 0;  // the colours printing uses next
    int graphics_background = 0, graphics_palette = 1;
};
DisplayView display_view();
// A cell of the text screen at a 1-based row and column (of 80), whichever
// screen shows; the character printed at a cell of the graphics screen's
// 40 x 25 grid.
TextCell text_cell(int row, int column);
std::uint8_t graphics_text_character(int row, int column);
// A graphics pixel, 0..3, of the 320 x 200 screen.
int graphics_pixel_at(int x, int y);
// The 16 RGB colours of the PC (colour 6 brown) as 0xRRGGBB, and the one of
// them in which graphics pixel value 0..3 shows now.
extern const std::array<std::uint32_t, 16> pc_colours;
int graphics_colour_index(int pixel_value);
// The PC's time of day now, in nanoseconds after midnight.
std::int64_t time_of_day_ns();
// The game time at which the speaker's last tone ends.
std::int64_t speaker_busy_until_ns();
// How many sprites the screen refused for not lying wholly on it.
std::uint64_t sprites_refused();

// ---- The end -----------------------------------------------------------------

// Shows why the program fails, white on black at the top of a cleared
// 80-column text screen, with no front end attached to pace it.
void show_failure(const std::string& message);
