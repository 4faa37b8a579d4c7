// The web front end: shows the PC on the page's canvas, plays its speaker
// through the page and feeds it the page's keys, through the real-time runner
// that keeps the game's clock in step with the page's, sleeping so the
// browser runs.
#include <algorithm>

#include "web/web.h"

namespace {

std::int64_t ms_to_ns(double ms) {
    return static_cast<std::int64_t>(ms * 1e6);
}
double ns_to_ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// The page's hooks for the real-time runner: the canvas, Web Audio, the
// page's keys and its holds (a hidden tab, the player's pause).
class WebFrontEnd : public RealTimeHooks {
public:
    // The game sleeps once its clock is 4 ms ahead (a browser wakes a sleeper
    // no sooner than a few milliseconds later anyway), and a game that never
    // gets ahead still lets the page run every 50 ms.
    RealTimeRunner runner{*this, Pacing{4'000'000, 50'000'000}};

    std::int64_t real_now_ns() const override { return ms_to_ns(page_clock_ms()); }
    void wait_for_input(std::int64_t timeout_ns, bool for_key) override;
    void take_input() override;
    std::int64_t present(bool busy) override;
    void play_tones(const std::vector<Tone>& tones, std::int64_t made_until_ns) override;
    void game_waits() override { page_keep_honours(); }
    void sleeping_for_key() override;

private:
    void follow_hold(HoldReason reason, int page_reason);

    std::uint64_t shown_version_ = ~0ULL;
    Picture shown_;
    std::uint64_t shown_count_ = 0;  // pictures shown
    std::uint64_t told_shown_ = ~0ULL;
};

// Holds the game while the page holds it for a reason, from when it began.
void WebFrontEnd::follow_hold(HoldReason reason, int page_reason) {
    const double since_ms = page_hold_since_ms(page_reason);
    if (since_ms >= 0) runner.hold(reason, ms_to_ns(since_ms));
    else runner.release(reason);
}

void WebFrontEnd::take_input() {
    follow_hold(hold_hidden, page_hold_hidden);
    follow_hold(hold_paused, page_hold_paused);
    runner.set_rate(page_replay_rate());
    for (int input; (input = page_take_input()) >= 0;)
        if (auto key = key_of_input(input)) runner.press(*key);
}

void WebFrontEnd::wait_for_input(std::int64_t timeout_ns, bool for_key) {
    // A timer of the page runs for 2^31 - 1 ms at most.
    const double ms = std::min(ns_to_ms(timeout_ns), 2147483647.0);
    page_wait(ms, for_key, ns_to_ms(runner.clock().elapsed_ns()), runner.clock().rate());
    take_input();
}

// Hands the tones queued since the last call to the page.
void WebFrontEnd::play_tones(const std::vector<Tone>& tones, std::int64_t) {
    const double now = ns_to_ms(runner.clock().elapsed_ns());
    for (const Tone& tone : tones)
        page_play_tone(ns_to_ms(tone.start_ns), ns_to_ms(tone.end_ns), tone.frequency, now);
}

std::int64_t WebFrontEnd::present(bool) {
    if (picture_version() == shown_version_) return 0;
    shown_version_ = picture_version();
    Picture picture = render_picture();
    // A blink on a screen where nothing blinks: nothing to show, and showing
    // it would be most of an idle page's cost.
    if (picture.width == shown_.width && picture.pixels == shown_.pixels) return 0;
    shown_ = std::move(picture);
    ++shown_count_;
    page_show_picture(shown_.pixels.data(), shown_.width, shown_.height);
    // The text screen (640 pixels across) is the one whose messages come and go.
    if (shown_.width == 640) page_screen_shown(screen_text().c_str());
    return 0;
}

// The listener hears what is new on the screen when the game waits (a new
// picture: a blink alone says nothing new).
void WebFrontEnd::sleeping_for_key() {
    if (told_shown_ == shown_count_) return;
    told_shown_ = shown_count_;
    page_screen_at_wait(screen_text().c_str());
}

// Every key alone and with Shift; with Ctrl or Alt only where that makes
// another of the PC's keys (F1 to F10), so that the browser keeps its own
// shortcuts for the rest (Alt+Left goes back a page).
void tell_page_the_keys() {
    struct Held {
        const char* prefix;
        KeyModifiers modifiers;
    };
    constexpr Held helds[] = {{"", {}},
                              {"Shift+", {.shift = true}},
                              {"Ctrl+", {.ctrl = true}},
                              {"Alt+", {.alt = true}}};
    for (const BoardKey& key : board_keys()) {
        if (!key.code) continue;
        const Key alone = pc_key_of(key, {});
        for (const Held& held : helds) {
            const Key pc = pc_key_of(key, held.modifiers);
            if ((held.modifiers.ctrl || held.modifiers.alt) && pc.scan == alone.scan) continue;
            page_add_key(held.prefix, key.code, pc.character, pc.scan);
        }
    }
}

}  // namespace

std::optional<Key> key_of_input(int input) {
    if (input >> 24 == 1) return Key{static_cast<std::uint8_t>(input >> 8), static_cast<std::uint8_t>(input)};
    if (input >> 24 == 2) return typed_key(static_cast<char32_t>(input & 0xFFFFFF));
    return std::nullopt;
}

ProgramEnd play_on_page(const std::function<ProgramEnd(RealTimeRunner&)>& play) {
    tell_page_the_keys();
    WebFrontEnd front_end;
    front_end.runner.start();
    ProgramEnd end = play(front_end.runner);
    detach_front_end();
    return end;
}

int run_web(const Options& options) {
    tell_page_the_keys();
    // The page's table is the one in the browser's storage, shared by its tabs:
    // each read of it fetches it afresh and each write stores it, under a lock.
    record_file_opening = [] { page_take_honours(); };
    record_file_closed = [](bool written) { page_give_honours(written); };
    std::optional<ReplayFrontEnd> replay;
    if (!options.replay_path.empty()) replay.emplace(load_replay(options.replay_path));
    WebFrontEnd front_end;
    front_end.runner.start();
    if (replay) front_end.runner.play_replay(&*replay, false);
    ProgramEnd end = run_replay_or_play(options, replay ? &*replay : nullptr, front_end.runner);
    report_end(end);
    page_keep_honours();
    detach_front_end();
    return end.status;
}
