// The real-time runner: the pacing of the live front ends, their replays and
// their holds, written once.
#include "frontend/real_time.h"

#include <algorithm>

#include "frontend/frontend.h"

namespace {

constexpr std::int64_t millisecond_ns = 1'000'000;
// After a stall (a window being dragged, a busy desktop) the game picks up
// where it was rather than racing to catch up.
constexpr std::int64_t longest_lag_ns = 100 * millisecond_ns;
// A game that polls the keyboard between blinks may run this far ahead of
// real time before it sleeps: the wait for its next poll takes up the lead,
// rather than a wake of its own a moment after the blink.
constexpr std::int64_t idle_lead_ns = 20 * millisecond_ns;

}  // namespace

void PaceClock::start() {
    std::lock_guard lock(mutex_);
    start_real_ns_ = hooks_.real_now_ns();
    start_game_ns_ = 0;
}

void PaceClock::start_at(std::int64_t game_ns) {
    std::lock_guard lock(mutex_);
    start_real_ns_ = hooks_.real_now_ns();
    start_game_ns_ = game_ns;
}

std::int64_t PaceClock::elapsed_locked(std::int64_t real_ns) const {
    if (held_) return start_game_ns_;
    return start_game_ns_ + (real_ns - start_real_ns_) * rate_;
}

std::int64_t PaceClock::elapsed_ns() const {
    std::lock_guard lock(mutex_);
    return elapsed_locked(hooks_.real_now_ns());
}

void PaceClock::catch_up_to(std::int64_t game_ns, std::int64_t lag_ns) {
    std::lock_guard lock(mutex_);
    const std::int64_t lag = elapsed_locked(hooks_.real_now_ns()) - game_ns;
    if (lag > lag_ns) start_game_ns_ -= lag - lag_ns;
}

void PaceClock::hold_at(std::int64_t real_ns) {
    std::lock_guard lock(mutex_);
    if (held_) return;
    start_game_ns_ = elapsed_locked(std::min(real_ns, hooks_.real_now_ns()));
    held_ = true;
}

void PaceClock::resume(std::int64_t game_ns) {
    std::lock_guard lock(mutex_);
    if (!held_) return;
    start_game_ns_ = std::min(start_game_ns_, game_ns);
    start_real_ns_ = hooks_.real_now_ns();
    held_ = false;
}

bool PaceClock::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void PaceClock::set_rate(int rate) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = hooks_.real_now_ns();
    start_game_ns_ = elapsed_locked(now);
    start_real_ns_ = now;
    rate_ = rate == 2 || rate == 4 ? rate : 1;
}

int PaceClock::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

RealTimeRunner::RealTimeRunner(RealTimeHooks& hooks, Pacing pacing)
    : hooks_(hooks), pacing_(pacing), clock_(hooks) {}

void RealTimeRunner::play_replay(ReplayFrontEnd* replay, bool then_live) {
    replay_ = replay;
    then_live_ = then_live;
}

void RealTimeRunner::press(const Key& key) {
    if (replay_ || held()) return;
    if (key_taker_) key_taker_(key);
    else press_key(key);
    polling_ = false;
}

void RealTimeRunner::hold(HoldReason reason, std::int64_t since_ns) {
    if (reasons_ == 0) ++holds_begun_;
    reasons_ |= reason;
    clock_.hold_at(since_ns < 0 ? hooks_.real_now_ns() : since_ns);
}

void RealTimeRunner::release(HoldReason reason) {
    reasons_ &= ~unsigned(reason);
    if (reasons_ == 0) clock_.resume(game_time_ns());
}

void RealTimeRunner::toggle_pause() {
    if (reasons_ & hold_paused) release(hold_paused);
    else hold(hold_paused);
}

// While the game is held, nothing of it moves: the picture stands, and only
// the front end's own input is taken until the hold ends.
void RealTimeRunner::wait_while_held() {
    while (held()) {
        hooks_.present(false);
        hooks_.wait_for_input(no_timeout_ns, false);
        slept_at_ns_ = hooks_.real_now_ns();
    }
}

// Sleeps for a stretch of game time (in real time at the rate), waking for input.
void RealTimeRunner::sleep_for(std::int64_t game_ns, bool for_key) {
    hooks_.wait_for_input(std::max<std::int64_t>(game_ns, 0) / clock_.rate(), for_key);
    slept_at_ns_ = hooks_.real_now_ns();
}

void RealTimeRunner::pass_tones(std::int64_t made_until_ns) {
    hooks_.play_tones(take_tones(), made_until_ns);
}

// Whether a replay has run out of events and the player has taken over.
bool RealTimeRunner::replay_done() {
    if (!replay_ || !then_live_ || !replay_->finished()) return false;
    replay_->stop_reading_tables();
    replay_ = nullptr;
    return true;
}

// The game is busy: let real time catch up with the game's clock.
void RealTimeRunner::keep_pace() {
    hooks_.take_input();
    wait_while_held();
    pass_tones(game_time_ns());
    clock_.catch_up_to(game_time_ns(), longest_lag_ns);
    if (polling_ && !replay_ && game_time_ns() - clock_.elapsed_ns() < idle_lead_ns) return;
    polling_ = false;
    for (;;) {
        const std::int64_t ahead = game_time_ns() - clock_.elapsed_ns();
        const bool busy_long = pacing_.longest_busy_ns > 0 &&
                               hooks_.real_now_ns() - slept_at_ns_ >= pacing_.longest_busy_ns;
        if (ahead < pacing_.sleep_ahead_ns && !busy_long) break;
        // A picture held back goes out as soon as it is due, not at the end
        // of the pause it was drawn before.
        const std::int64_t held_back = hooks_.present(true);
        sleep_for(held_back > 0 ? std::min(ahead, held_back * clock_.rate()) : ahead, false);
        wait_while_held();
        if (ahead < pacing_.sleep_ahead_ns) break;
    }
    replay_done();
    if (replay_) replay_->keep_pace();
}

// The game waits for a key: show the screen, sleep until a key or the next
// blink, and let the game's clock run on with real time; in a replay, show
// the wait as long as it lasted, then do what the player did.
void RealTimeRunner::await_key() {
    hooks_.take_input();
    hooks_.game_waits();
    wait_while_held();
    pass_tones(game_time_ns());
    replay_done();
    if (keys_waiting() > 0 && !replay_) return;
    hooks_.present(false);
    // The game makes no tone while it waits, so the sound may run on to the
    // wait's end with the real clock.
    pass_tones(latest_game_ns);
    if (replay_) {
        // The game's clock stands at the wait's start until it ends, so
        // nothing blinks: sleep to the end, waking only for input.
        const auto end = replay_->next_wait_end();
        while (end && clock_.elapsed_ns() < *end) {
            sleep_for(*end - clock_.elapsed_ns(), false);
            wait_while_held();
            hooks_.present(false);
        }
        replay_->await_key();
        return;
    }
    hooks_.sleeping_for_key();
    // Where nothing blinks and the front end is settled, the picture cannot
    // change before input comes: sleep until it does.
    if (blinking_area().width == 0 && hooks_.settled()) {
        hooks_.wait_for_input(no_timeout_ns, true);
        slept_at_ns_ = hooks_.real_now_ns();
    } else {
        // Until real time reaches the blink: a lead the game has taken while
        // polling is slept off here.
        sleep_for(next_blink_ns() + millisecond_ns - clock_.elapsed_ns(), true);
    }
    wait_while_held();
    advance_clock_to(clock_.elapsed_ns());
    hooks_.present(false);
    // No key yet: the game polls again soon, and sleeps there.
    polling_ = keys_waiting() == 0;
}
