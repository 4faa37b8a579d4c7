// A modelled PC for tests: keys are fed from a list whenever the game waits for
// one, and the screen is read back as text.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"
#include "screen/pc.h"

// What the PC's services cost on its clock, for tests that reckon game time.
namespace pc_costs {
extern const std::int64_t busy_pass, clock_read, key_poll;
}

// What a game does, for the tests of front ends that play no game: the PC's
// services they need, called as the game calls them.
namespace as_game {
void spend_passes(std::int64_t passes);
std::string wait_key();
void beep(int frequency, int ticks);
void play_notes(std::string_view music);
// A text on the text screen at (row, column), in the colours given.
void print_at(int row, int column, std::string_view text, int foreground, int background);
}  // namespace as_game

class TestFrontEnd : public FrontEnd {
public:
    // Keys still to be pressed, one at every wait for a key.
    std::deque<Key> keys;
    int waits = 0;
    std::vector<Key> taken;
    // Whether the text cursor showed at each wait.
    std::vector<bool> cursor_shown;

    void await_key() override;
    void keep_pace() override {}
    void key_taken(const Key& key) override { taken.push_back(key); }
};

// The one test front end; start_test_pc powers the PC on with it (clock at
// 08:00:00 unless told otherwise) and starts a fresh run.
extern TestFrontEnd test_front_end;
void start_test_pc(double day_seconds = 8 * 3600.0);

// Every tone the speaker has made since the test PC started, oldest first.
const std::vector<Tone>& tones_made();

// Queues keys to be pressed at the next waits.
void feed(std::initializer_list<Key> keys);
void feed_text(std::string_view text);  // one key per character

// Characters of a text row (the present width), and `length` characters from a
// column, as raw code-page-437 bytes.
std::string text_row(int row);
std::string text_at(int row, int column, int length);
// How the program ended inside the routine: the ProgramEnd it threw, or
// status -1 and "returned" when it came back instead.
ProgramEnd ending_of(const std::function<void()>& routine);

// Foreground and background of a text cell.
int foreground_at(int row, int column);
int background_at(int row, int column);
// `length` characters printed on a row of the 40-column graphics screen, from
// a column.
std::string graphics_text(int row, int column, int length);
// Every pixel of the graphics screen, 0..3, row by row.
std::vector<std::uint8_t> graphics_pixels();

// Pokes straight into screen memory, at no cost: one graphics pixel, and the
// characters of a text on the text screen.
void poke_pixel(int x, int y, int colour);
void poke_text(int row, int column, std::string_view text);
