// The web page's front end: what the C++ side asks of the page (page.js) and
// what it offers it. Only the web*.cpp files call JavaScript; the game never
// sees the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "frontend/board_keys.h"
#include "frontend/frontend.h"
#include "frontend/picture_file.h"
#include "frontend/real_time.h"
#include "frontend/replay.h"
#include "frontend/script.h"
#include "frontend/settings.h"
#include "frontend/user_files.h"

// ---- The page's side, one call each (web_page.cpp)
extern "C" {

// Milliseconds of real time.
double page_clock_ms();
// Since when (page_clock_ms) the page holds the game for a reason, or -1
// when it does not: the tab is hidden, or the player paused the game.
enum { page_hold_hidden = 1, page_hold_paused = 2 };
double page_hold_since_ms(int reason);
// How many times real time a replay's clock runs (1, 2 or 4); 1 in play.
int page_replay_rate();
// The next key the player gave (keyboard, touch button or names field) as
// 0x1000000 | character << 8 | scan, or 0x2000000 | a typed code point; -1
// when none is waiting.
int page_take_input();
// Shows a picture of 0xRRGGBB pixels on the canvas.
void page_show_picture(const std::uint32_t* pixels, int width, int height);
// A speaker tone from `start_ms` to `end_ms` of page time (page_clock_ms less
// the offset the front end keeps), played once sound is allowed.
void page_play_tone(double start_ms, double end_ms, int frequency, double now_ms);
// Sleeps (the browser runs meanwhile) until input comes, a hold begins or
// ends, or `ms` have passed (a hidden page sleeps until it is shown);
// `for_key` when the game waits for a key meanwhile. The game's pace clock
// (`clock_ms`, running at `rate`) goes with it, for readers of the page.
void page_wait(double ms, bool for_key, double clock_ms, int rate);
// Tells the listener the game log's new events (at every wait for a key).
void page_keep_honours();
// Takes the lock on the honours table in the browser's storage and puts the
// table stored there in the game's file, so that the game reads it afresh.
void page_take_honours();
// Stores the game's file when the game wrote it, then lets go of the lock.
void page_give_honours(bool written);
// The PC's key for a key of the keyboard, by its place as browsers name it
// (KeyboardEvent.code) and the modifier held ("", "Shift+", "Ctrl+" or "Alt+").
void page_add_key(const char* held, const char* code, int character, int scan);
// The screen's text (UTF-8) where the game waits for a key: the page tells
// a listener the lines that are new, such as a question.
void page_screen_at_wait(const char* text);
// The text screen's text (UTF-8) as a picture of it is shown while the game
// is busy, so that the listener hears a message that is gone by the wait.
void page_screen_shown(const char* text);
}

// ---- The front end (web_front_end.cpp)

// Runs a game through the page's front end, its runner started.
ProgramEnd play_on_page(const std::function<ProgramEnd(RealTimeRunner&)>& play);
// A key from the page's code: a PC key, or the key typing a code point.
std::optional<Key> key_of_input(int input);
