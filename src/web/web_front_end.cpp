// The web front end: shows the PC on the page's canvas, plays its speaker
// through the page, feeds it the page's keys (or a replay's) and keeps the
// game's clock in step with the page's clock, sleeping so the browser runs.
#include <algorithm>

#include "web/web.h"

namespace {

constexpr std::int64_t millisecond_ns = 1'000'000;
// The game sleeps once its clock runs this far ahead of real time; a browser
// wakes a sleeper no sooner than a few milliseconds later anyway.
constexpr std::int64_t sleep_ahead_ns = 4 * millisecond_ns;
// A game that never gets ahead (a slow machine) still lets the page run.
constexpr std::int64_t longest_busy_ns = 50 * millisecond_ns;
// After a stall the game picks up where it was rather than racing to catch up.
constexpr std::int64_t longest_lag_ns = 100 * millisecond_ns;

std::int64_t ms_to_ns(double ms) {
    return static_cast<std::int64_t>(ms * 1e6);
}
double ns_to_ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

class WebFrontEnd : public FrontEnd {
public:
    ReplayFrontEnd* replay = nullptr;  // keys from a replay instead of the page

    WebFrontEnd() : start_ns_(ms_to_ns(page_clock_ms())) {}
    void await_key() override;
    void keep_pace() override;

private:
    std::int64_t elapsed_ns() const { return ms_to_ns(page_clock_ms()) - start_ns_; }
    void take_input();
    void pass_tones();
    void show_if_stale();
    void tell_screen();
    void sleep_for(std::int64_t ns, bool for_key = false);

    std::int64_t start_ns_;
    std::int64_t slept_at_ns_ = 0;
    std::uint64_t shown_version_ = ~0ULL;
    Picture shown_;
    std::uint64_t shown_count_ = 0;  // pictures shown
    std::uint64_t told_shown_ = ~0ULL;
};

void WebFrontEnd::take_input() {
    for (int input; (input = page_take_input()) >= 0;)
        if (auto key = key_of_input(input); key && !replay) press_key(*key);
}

// Hands the tones queued since the last call to the page.
void WebFrontEnd::pass_tones() {
    const double now = ns_to_ms(elapsed_ns());
    for (const Tone& tone : take_tones())
        page_play_tone(ns_to_ms(tone.start_ns), ns_to_ms(tone.end_ns), tone.frequency, now);
}

void WebFrontEnd::show_if_stale() {
    if (picture_version() == shown_version_) return;
    shown_version_ = picture_version();
    Picture picture = render_picture();
    // A blink on a screen where nothing blinks: nothing to show, and showing
    // it would be most of an idle page's cost.
    if (picture.width == shown_.width && picture.pixels == shown_.pixels) return;
    shown_ = std::move(picture);
    ++shown_count_;
    page_show_picture(shown_.pixels.data(), shown_.width, shown_.height);
    // The text screen (640 pixels across) is the one whose messages come and go.
    if (shown_.width == 640) page_screen_shown(screen_text().c_str());
}

// The listener hears what is new on the screen when the game waits (a new
// picture: a blink alone says nothing new).
void WebFrontEnd::tell_screen() {
    if (told_shown_ == shown_count_) return;
    told_shown_ = shown_count_;
    page_screen_at_wait(screen_text().c_str());
}

void WebFrontEnd::sleep_for(std::int64_t ns, bool for_key) {
    page_wait(ns_to_ms(std::max<std::int64_t>(ns, 0)), for_key);
    slept_at_ns_ = elapsed_ns();
    take_input();
}

// The game is busy: sleep while its clock is ahead of real time, showing the
// picture it has paused on.
void WebFrontEnd::keep_pace() {
    pass_tones();
    const std::int64_t lag = elapsed_ns() - game_time_ns();
    if (lag > longest_lag_ns) start_ns_ += lag - longest_lag_ns;
    const std::int64_t ahead = game_time_ns() - elapsed_ns();
    if (ahead >= sleep_ahead_ns || elapsed_ns() - slept_at_ns_ >= longest_busy_ns) {
        show_if_stale();
        sleep_for(ahead);
    }
    if (replay) replay->keep_pace();
}

// The game waits for a key: show the screen, sleep until a key or the next
// blink, and let the game's clock run on with real time.
void WebFrontEnd::await_key() {
    take_input();
    pass_tones();
    page_keep_honours();
    if (keys_waiting() > 0 && !replay) return;
    show_if_stale();
    tell_screen();
    if (replay) {
        // Show the wait as long as it lasted, then do what the player did.
        auto end = replay->next_wait_end();
        while (end && elapsed_ns() < *end) sleep_for(*end - elapsed_ns());
        replay->await_key();
        return;
    }
    const std::int64_t wait_ends = next_blink_ns() + millisecond_ns;
    sleep_for(wait_ends - std::max(game_time_ns(), elapsed_ns()), true);
    advance_clock_to(elapsed_ns());
    show_if_stale();
}

}  // namespace

std::optional<Key> key_of_input(int input) {
    if (input >> 24 == 1) return Key{static_cast<std::uint8_t>(input >> 8), static_cast<std::uint8_t>(input)};
    if (input >> 24 == 2) return typed_key(static_cast<char32_t>(input & 0xFFFFFF));
    return std::nullopt;
}

int run_web(const Options& options) {
    // The page's table is the one in the browser's storage, shared by its tabs:
    // each read of it fetches it afresh and each write stores it, under a lock.
    record_file_opening = [] { page_take_honours(); };
    record_file_closed = [](bool written) { page_give_honours(written); };
    std::optional<ReplayFrontEnd> replay;
    if (!options.replay_path.empty()) replay.emplace(load_replay(options.replay_path));
    WebFrontEnd front_end;
    if (replay) front_end.replay = &*replay;
    ProgramEnd end = run_replay_or_play(options, front_end.replay, front_end);
    report_end(end);
    page_keep_honours();
    detach_front_end();
    return end.status;
}
