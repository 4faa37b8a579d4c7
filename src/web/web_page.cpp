// The calls into the page's script: each hands over to a function of the
// `keglarix` object that page.js sets up before the program starts.
#include <emscripten.h>

#include "web/web.h"

EM_JS(double, page_clock_ms, (), { return keglarix.clockMs(); });

EM_JS(double, page_hold_since_ms, (int reason), { return keglarix.holdSince(reason); });

EM_JS(int, page_replay_rate, (), { return keglarix.replayRate(); });

EM_JS(int, page_take_input, (), { return keglarix.takeInput(); });

EM_JS(void, page_show_picture, (const std::uint32_t* pixels, int width, int height),
      { keglarix.showPicture(HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height), width, height); });

EM_JS(void, page_play_tone, (double start_ms, double end_ms, int frequency, double now_ms),
      { keglarix.playTone(start_ms, end_ms, frequency, now_ms); });

// (An async import is named apart from its C name: callers in other files
// reach it through this one.)
EM_ASYNC_JS(void, page_sleep, (double ms, int for_key, double clock_ms, int rate),
            { await keglarix.wait(ms, for_key, clock_ms, rate); });

void page_wait(double ms, bool for_key, double clock_ms, int rate) {
    page_sleep(ms, for_key, clock_ms, rate);
}

EM_JS(void, page_keep_honours, (), { keglarix.keepHonours(); });

EM_ASYNC_JS(void, page_take_table, (), { await keglarix.takeHonours(); });

EM_ASYNC_JS(void, page_give_table, (int written), { await keglarix.giveHonours(written); });

void page_take_honours() {
    page_take_table();
}

void page_give_honours(bool written) {
    page_give_table(written);
}

EM_JS(void, page_add_key, (const char* held, const char* code, int character, int scan),
      { keglarix.addKey(UTF8ToString(held) + UTF8ToString(code), character, scan); });

EM_JS(void, page_screen_at_wait, (const char* text), { keglarix.screenAtWait(UTF8ToString(text)); });

EM_JS(void, page_screen_shown, (const char* text), { keglarix.screenShown(UTF8ToString(text)); });
