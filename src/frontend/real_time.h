// The one real-time runner of the live front ends (the window, the page, a
// network client): it keeps the PC's clock in step with a real clock by
// waiting, never spinning, plays a replay's events at the times they came,
// holds the game without its noticing, and runs at 1, 2 or 4 times real time.
// A front end gives it only the hooks below.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "frontend/replay.h"
#include "screen/pc.h"

// A wait for input with no time limit.
inline constexpr std::int64_t no_timeout_ns = std::numeric_limits<std::int64_t>::max();

// What a live front end does for the runner. The runner calls them from the
// game's thread, except real_now_ns, which an audio thread may call too.
class RealTimeHooks {
public:
    virtual ~RealTimeHooks() = default;
    // Real time in nanoseconds from any fixed start; it never goes back.
    virtual std::int64_t real_now_ns() const = 0;
    // Sleeps until input comes or `timeout_ns` of real time have passed (no
    // limit: no_timeout_ns), then takes the input waiting. `for_key`: the game
    // waits for a key meanwhile.
    virtual void wait_for_input(std::int64_t timeout_ns, bool for_key) = 0;
    // Takes the input waiting, without sleeping: the player's keys go to
    // RealTimeRunner::press, the front end's own keys act at once.
    virtual void take_input() = 0;
    // Shows the picture if it changed; `busy` while the game runs, when a
    // picture halfway through a step may be held back. How much real time
    // until a picture held back is due (0: none is held).
    virtual std::int64_t present(bool busy) = 0;
    // The tones the speaker made, the game having made every tone up to
    // `made_until_ns` of game time.
    virtual void play_tones(const std::vector<Tone>& tones, std::int64_t made_until_ns) = 0;
    // The game waits for a key (before anything else of the wait), and, when
    // the player's key is due, is about to sleep for it: a page keeps its
    // files and tells a listener what is new on the screen.
    virtual void game_waits() {}
    virtual void sleeping_for_key() {}
    // Whether the front end has nothing left to do of itself (its sound has
    // played out): where nothing blinks either, the wait for a key then
    // sleeps until input comes.
    virtual bool settled() const { return false; }
};

// How a front end likes its pacing.
struct Pacing {
    // The game sleeps once its clock is this far ahead of real time.
    std::int64_t sleep_ahead_ns = 1'000'000;
    // A game that never gets ahead still sleeps this often (0: never), so
    // that a browser gets to run.
    std::int64_t longest_busy_ns = 0;
};

// Why the game is held; it runs on once no reason is left.
enum HoldReason : unsigned { hold_paused = 1, hold_hidden = 2 };

// The game time real time has reached: real time since the start at the
// rate, standing still while held. Read by an audio thread too.
class PaceClock {
public:
    explicit PaceClock(const RealTimeHooks& hooks) : hooks_(hooks) {}
    void start();
    // Starts it again from game time `game_ns` at this moment.
    void start_at(std::int64_t game_ns);
    std::int64_t elapsed_ns() const;
    // Moves the clock so that it is no more than `lag_ns` behind the game's
    // (after a stall the game goes on, it does not race).
    void catch_up_to(std::int64_t game_ns, std::int64_t lag_ns);
    // Stops the clock where it stands at real time `real_ns`, and starts it
    // again from there, or from the game's clock when that is behind (so that
    // nothing hurries after the hold).
    void hold_at(std::int64_t real_ns);
    void resume(std::int64_t game_ns);
    bool held() const;
    // 1, 2 or 4 times real time.
    void set_rate(int rate);
    int rate() const;

private:
    std::int64_t elapsed_locked(std::int64_t real_ns) const;

    const RealTimeHooks& hooks_;
    mutable std::mutex mutex_;
    std::int64_t start_real_ns_ = 0;  // real time at which the clock stood at start_game_ns_
    std::int64_t start_game_ns_ = 0;
    int rate_ = 1;
    bool held_ = false;
};

// The PC's front end while a live front end shows it.
class RealTimeRunner : public FrontEnd {
public:
    RealTimeRunner(RealTimeHooks& hooks, Pacing pacing);
    // Starts the clock; from then on the game keeps to it.
    void start() { clock_.start(); }
    // Starts it again at this game time: a client of a room that has caught up
    // with the room's stream goes on in real time from there.
    void start_at(std::int64_t game_ns) { clock_.start_at(game_ns); }
    // Plays a replay's keys and waits instead of the player's until it ends;
    // with `then_live`, the player takes over when its events run out,
    // else the program ends there.
    void play_replay(ReplayFrontEnd* replay, bool then_live);
    bool playing_replay() const { return replay_ != nullptr; }
    // A key of the player's; none reach the game during a replay or a hold.
    // With a taker, the player's keys go to it rather than into the game.
    void press(const Key& key);
    void take_keys_with(std::function<void(const Key&)> taker) { key_taker_ = std::move(taker); }
    RealTimeHooks& hooks() const { return hooks_; }
    // Holds the game for a reason, from real time `since_ns` (-1: now), or
    // lets it go for that reason.
    void hold(HoldReason reason, std::int64_t since_ns = -1);
    void release(HoldReason reason);
    void toggle_pause();
    bool held() const { return reasons_ != 0; }
    // How many holds have begun since the start.
    unsigned holds_begun() const { return holds_begun_; }
    // Whether the player's keys reach the game now.
    bool taking_keys() const { return !replay_ && !held(); }
    void set_rate(int rate) { clock_.set_rate(rate); }
    const PaceClock& clock() const { return clock_; }

    void await_key() override;
    void keep_pace() override;

private:
    void wait_while_held();
    void sleep_for(std::int64_t game_ns, bool for_key);
    void pass_tones(std::int64_t made_until_ns);
    bool replay_done();

    RealTimeHooks& hooks_;
    Pacing pacing_;
    PaceClock clock_;
    ReplayFrontEnd* replay_ = nullptr;
    bool then_live_ = false;
    unsigned reasons_ = 0;
    unsigned holds_begun_ = 0;
    std::int64_t slept_at_ns_ = 0;  // real time of the last sleep
    bool polling_ = false;          // the last wait for a key ended without one
    std::function<void(const Key&)> key_taker_;
};
