// The modelled PC as a front end sees it: power it on with a front end
// attached, read its clock, fill its key queue, take the tones its speaker
// plays and the picture its screen shows. A front end needs nothing else;
// the PC's insides stay in src/screen.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "screen/screen.h"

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
};

// ---- Power and the front end attached ----------------------------------------

// Puts the PC into its power-on state, its clock starting at 0 game time and
// at the given time of day, with the front end attached.
void power_on(std::int64_t day_start_ns, FrontEnd* front_end);
// Hands the PC to another front end, or to none.
void attach_front_end(FrontEnd* front_end);
void detach_front_end();

// ---- Clock (game_time_ns is in screen.h) ---------------------------------------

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
// cursor and blinking text.
std::uint64_t picture_version();
// The game time at which the picture next changes of itself (a blink).
std::int64_t next_blink_ns();
// A Unicode code point as code page 437 (0 when it has none).
std::uint8_t unicode_to_cp437(char32_t code_point);
