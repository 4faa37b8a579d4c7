// The test front end: a modelled PC that presses listed keys at every wait.
#include "test_pc.h"

#include "control/control.h"
#include "screen/costs.h"
#include "screen/pc_internal.h"
#include "screen/screen.h"

namespace pc_costs {
const std::int64_t busy_pass = cost::busy_pass, clock_read = cost::clock_read, key_poll = cost::key_poll;
}

namespace as_game {

// The leading :: in these wrappers reaches the PC's own routine; without it each would call itself
// without end.
void spend_passes(std::int64_t passes) {
    ::spend_passes(passes);
}

std::string wait_key() {
    return ::wait_key();
}

void beep(int frequency, int ticks) {
    ::beep(frequency, ticks);
}

void play_notes(std::string_view music) {
    ::play_notes(music);
}

void print_at(int row, int column, std::string_view text, int foreground, int background) {
    // print_text is given neither colours nor place, so both are set beforehand.
    set_text_colours(foreground, background);
    locate(row, column);
    print_text(text);
}

}  // namespace as_game

TestFrontEnd test_front_end;

namespace {

std::vector<Tone> tones_so_far;

}  // namespace

void TestFrontEnd::await_key() {
    // Counted and noted before the list is checked, so the wait that finds no key left shows in
    // both records.
    ++waits;
    cursor_shown.push_back(display_view().cursor_visible);
    // Running out of keys is an ordinary end, hence status 0; the exception unwinds the routine
    // under test, and ending_of can catch it.
    if (keys.empty()) throw ProgramEnd{0, "test keys used up"};
    press_key(keys.front());
    keys.pop_front();
}

void start_test_pc(double day_seconds) {
    // Drops whatever an earlier test left, so keys have to be fed after this call.
    test_front_end.keys.clear();
    test_front_end.waits = 0;
    test_front_end.taken.clear();
    test_front_end.cursor_shown.clear();
    power_on(static_cast<std::int64_t>(day_seconds * 1e9), &test_front_end);
    start_run();
    tones_so_far.clear();
}

const std::vector<Tone>& tones_made() {
    // New tones are added to those kept from earlier calls, so asking twice loses none. The
    // reference returned sees later additions too.
    for (const Tone& tone : take_tones()) tones_so_far.push_back(tone);
    return tones_so_far;
}

void feed(std::initializer_list<Key> keys) {
    for (const Key& k : keys) test_front_end.keys.push_back(k);
}

void feed_text(std::string_view text) {
    for (char c : text) test_front_end.keys.push_back(key(c));
}

// Catches ProgramEnd alone; any other exception passes on to the test.
ProgramEnd ending_of(const std::function<void()>& routine) {
    try {
        routine();
    } catch (const ProgramEnd& end) {
        return end;
    }
    return ProgramEnd{-1, "returned"};
}

std::string text_row(int row) {
    return text_at(row, 1, display_view().text_width);
}

std::string text_at(int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(text_cell(row, c).character);
    return out;
}

int foreground_at(int row, int column) {
    return text_cell(row, column).foreground;
}

int background_at(int row, int column) {
    return text_cell(row, column).background;
}

std::string graphics_text(int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(graphics_text_character(row, c));
    return out;
}

// Pixel (x, y) lands at index y * graphics_width + x.
std::vector<std::uint8_t> graphics_pixels() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < graphics_height; ++y)
        for (int x = 0; x < graphics_width; ++x)
            pixels.push_back(static_cast<std::uint8_t>(graphics_pixel_at(x, y)));
    return pixels;
}

void poke_pixel(int x, int y, int colour) {
    set_graphics_pixel(x, y, colour);
}

// Rows and columns count from 1 over rows of 80 cells: row 2, column 5 starts at index 80 + 5 - 1
// = 84. Only characters are written, so the cells keep their colours.
void poke_text(int row, int column, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        pc.text[(row - 1) * 80 + column - 1 + i].character = static_cast<std::uint8_t>(text[i]);
}
