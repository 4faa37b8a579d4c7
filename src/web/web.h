// The web page's front end: what the C++ side asks of the page (page.js) and
// what it offers it. Only the web*.cpp files call JavaScript; the game never
// sees the page.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/frontend.h"
#include "frontend/picture_file.h"
#include "frontend/replay.h"
#include "frontend/script.h"
#include "frontend/settings.h"
#include "frontend/user_files.h"

// ---- The page's side, one call each (web_page.cpp)
extern "C" {

// Milliseconds of real time the page has been visible: the clock stands
// still while the tab is hidden.
double page_clock_ms();
// The next key the player gave (keyboard, touch button or names field) as
// 0x1000000 | character << 8 | scan, or 0x2000000 | a typed code point; -1
// when none is waiting.
int page_take_input();
// Shows a picture of 0xRRGGBB pixels on the canvas.
void page_show_picture(const std::uint32_t* pixels, int width, int height);
// A speaker tone from `start_ms` to `end_ms` of page time (page_clock_ms less
// the offset the front end keeps), played once sound is allowed.
void page_play_tone(double start_ms, double end_ms, int frequency, double now_ms);
// Sleeps (the browser runs meanwhile) until input comes, the page is shown
// again after being hidden, or `ms` have passed; `for_key` when the game
// waits for a key meanwhile.
void page_wait(double ms, bool for_key);
// Tells the listener the game log's new events (at every wait for a key).
void page_keep_honours();
// Takes the lock on the honours table in the browser's storage and puts the
// table stored there in the game's file, so that the game reads it afresh.
void page_take_honours();
// Stores the game's file when the game wrote it, then lets go of the lock.
void page_give_honours(bool written);
// The screen's text (UTF-8) where the game waits for a key: the page tells
// a listener the lines that are new, such as a question.
void page_screen_at_wait(const char* text);
// The text screen's text (UTF-8) as a picture of it is shown while the game
// is busy, so that the listener hears a message that is gone by the wait.
void page_screen_shown(const char* text);
}

// ---- The front end (web_front_end.cpp)

// A key from the page's code: a PC key, or the key typing a code point.
std::optional<Key> key_of_input(int input);
