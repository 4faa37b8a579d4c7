// The PC's services as the game sees them: text and graphics screens, keyboard,
// speaker, clock, random numbers, the title picture and the text-screen save buffer.
// The game reaches the PC only through these; how the PC is shown, heard and
// fed keys is the business of a front end (pc.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/shared.h"

// A value left out of a call keeps its present setting.
inline constexpr int keep = -1;

// ---- Numbers ---------------------------------------------------------------

// Nearest integer, a fraction of exactly one half going to the even neighbour.
std::int16_t nearest_int(double value);
std::int32_t nearest_long(double value);

// ---- Display (text screen: 80 or 40 x 25 cells; graphics: 320 x 200, 4 colours)

// Switches screen and clears it. For the text screen, width 80 sets 80 columns,
// `keep` keeps the present width (40 after the graphics screen). Asking for the
// screen and width already shown does nothing.
void set_screen_mode(ScreenMode mode, int width = keep);
void clear_screen();
// 1-based row and column; cursor 0 hides it, 1 shows it.
void locate(int row, int column, int cursor = keep);
// Where the cursor stands: 1-based row and column.
int cursor_row();
int cursor_column();
// Foreground 0..31 (16 and up blink), background taken modulo 8.
void set_text_colours(int foreground, int background = keep);
// Background 0..15 and palette 0 or 1, at once on the whole graphics screen.
void set_graphics_colours(int background, int palette = keep);

enum Newline { same_line, line_break };
void print_text(std::string_view text, Newline newline = same_line);
// A number prints with a leading blank (or minus) and a trailing blank.
void print_text(double number, Newline newline = same_line);
// Picture "#" or "###": right-aligned; too wide gives "%" and all the digits.
// A line break follows.
void print_using(std::string_view picture, double number);

// M x,y / U D L R n / C n, prefixes B (move only) and N (pen returns); ";" and
// blanks separate. M takes the point itself, never an offset. The pen starts at
// the centre (160, 100) when the graphics screen is entered or cleared;
// draw_line and fill_box leave it at their second point.
void draw_commands(std::string_view commands);

// A four-colour bitmap as an array of 16-bit words: width in bits, height,
// then the pixel bytes two to a word, the earlier byte in the low half.
using Sprite = std::vector<std::int16_t>;
enum class SpriteMode { pset, exclusive_or };
// (x, y) is the top-left pixel. A sprite not wholly on the screen is refused.
void put_sprite(float x, float y, const Sprite& sprite, SpriteMode mode);
// 0..3, or -1 off the screen.
std::int16_t read_pixel(float x, float y);
// Both ends included, clipped to the screen; the colour becomes the drawing colour.
void draw_line(float x1, float y1, float x2, float y2, int colour);
void fill_box(float x1, float y1, float x2, float y2, int colour);

// ---- Keyboard --------------------------------------------------------------

// Never waits: "" when no key waits, one character, or character 0 and the
// scan code for an extended key.
std::string poll_key();
// Waits for a key; an extended key gives character 0 now, its scan code next time.
std::string wait_key();
// "? ", a line with echo up to Enter, a line break; blanks trimmed.
std::string input_line();

// ---- Speaker ----------------------------------------------------------------

// Starts a tone and returns at once; a later tone or tune waits for it.
void beep(int frequency, int ticks);
// T, O, L and the notes A..G; returns when the last note has sounded.
void play_notes(std::string_view music);

// ---- Clock and random numbers -------------------------------------------------

// Seconds since midnight in whole hundredths, advancing in clock ticks.
float timer_seconds();
float random_unit();
void seed_random(double seed);
// The time `passes` passes of the empty counting loop take.
void spend_passes(std::int64_t passes);

// ---- Screen memory ------------------------------------------------------------

void show_title_picture();
void save_text_screen();
void restore_text_screen();

// ---- Leaving -------------------------------------------------------------------

// Returns to the operating system; status 0 is a normal end.
[[noreturn]] void end_program(int status);
// Ends the program with status 1 after showing the message.
[[noreturn]] void fail_program(const std::string& message);
