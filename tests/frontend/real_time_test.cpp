// The real-time runner on a real clock of the test's own, which moves only
// when the runner waits: pacing by waiting, holds the game never notices, the
// replay rates, and a replay handing over to the player.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "frontend/frontend.h"
#include "frontend/real_time.h"
#include "test_pc.h"

namespace {

constexpr std::int64_t ms = 1'000'000;

// Hooks whose real clock moves on by each wait's timeout; at the real times
// given, something happens instead of the rest of a wait (a key, a pause).
class ClockedHooks : public RealTimeHooks {
public:
    std::int64_t now = 0;
    int waits = 0;
    std::int64_t shortest_wait = -1;
    std::map<std::int64_t, std::function<void()>> at;  // real time: what the player does

    std::int64_t real_now_ns() const override { return now; }
    void wait_for_input(std::int64_t timeout_ns, bool) override {
        ++waits;
        if (shortest_wait < 0 || timeout_ns < shortest_wait) shortest_wait = timeout_ns;
        if (timeout_ns == no_timeout_ns && at.empty()) {
            ADD_FAILURE() << "a wait without end, and nothing to end it";
            throw ProgramEnd{status_runtime_error, "stuck"};
        }
        std::int64_t until = timeout_ns == no_timeout_ns ? timeout_ns : now + timeout_ns;
        if (!at.empty() && at.begin()->first <= until) {
            now = std::max(now, at.begin()->first);
            auto act = at.begin()->second;
            at.erase(at.begin());
            act();
            return;
        }
        now = until;
    }
    void take_input() override {}
    std::int64_t present(bool) override { return 0; }
    void play_tones(const std::vector<Tone>&, std::int64_t) override {}
};

class RealTime : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        runner.start();
        attach_front_end(&runner);
    }
    void TearDown() override { detach_front_end(); }
    // The game busy for a stretch of game time, as a pause of its own.
    static void busy_for(std::int64_t ns) {
        const std::int64_t end = game_time_ns() + ns;
        while (game_time_ns() < end) as_game::spend_passes(1000);
    }
    ClockedHooks hooks;
    RealTimeRunner runner{hooks, Pacing{}};
};

TEST_F(RealTime, TheGameKeepsToTheRealClockByWaiting) {
    busy_for(1000 * ms);
    // Never behind by more than a pacing step and a sleep, never ahead.
    EXPECT_GE(hooks.now, game_time_ns() - 2 * ms);
    EXPECT_LE(hooks.now, game_time_ns());
    // It slept, rather than looking at the clock over and over.
    EXPECT_GT(hooks.shortest_wait, 0);
    EXPECT_LT(hooks.waits, 600);
}

TEST_F(RealTime, AHoldStopsTheGameWhereItStandsAndItGoesOnUnhurried) {
    hooks.at[300 * ms] = [&] { runner.toggle_pause(); };
    hooks.at[5300 * ms] = [&] { runner.toggle_pause(); };
    busy_for(300 * ms);
    const std::int64_t at_hold = game_time_ns();
    busy_for(700 * ms);
    EXPECT_FALSE(runner.held());
    // The game's clock ran its second apart from the five held seconds.
    EXPECT_GE(hooks.now, 5000 * ms + game_time_ns() - 2 * ms);
    EXPECT_LE(hooks.now, 5000 * ms + game_time_ns() + 2 * ms);
    EXPECT_LT(at_hold, 302 * ms);
    // Real time never ran ahead of the game after the hold: nothing hurried.
    EXPECT_LE(runner.clock().elapsed_ns(), game_time_ns());
}

TEST_F(RealTime, KeysDoNotReachAHeldGame) {
    runner.hold(hold_hidden);
    runner.press(key('a'));
    runner.hold(hold_paused);
    runner.release(hold_hidden);
    runner.press(key('b'));
    EXPECT_TRUE(runner.held());
    runner.release(hold_paused);
    runner.press(key('c'));
    ASSERT_EQ(keys_waiting(), 1u);
    EXPECT_EQ(waiting_keys()[0].character, 'c');
}

TEST_F(RealTime, TheRateRunsTheGameFasterThanRealTime) {
    for (int rate : {1, 2, 4}) {
        runner.set_rate(rate);
        const std::int64_t real_before = hooks.now, game_before = game_time_ns();
        busy_for(800 * ms);
        const double real = double(hooks.now - real_before), game = double(game_time_ns() - game_before);
        EXPECT_NEAR(real * rate / game, 1.0, 0.01) << rate;
    }
    runner.set_rate(3);
    EXPECT_EQ(runner.clock().rate(), 1) << "only 1, 2 and 4 times";
}

TEST_F(RealTime, AReplayWaitsAsLongAsTheRecordedWaitThenHandsTheKeysToThePlayer) {
    // The wait begins once wait_key has spent its cost.
    const std::int64_t wait_at = game_time_ns() + pc_costs::key_poll;
    Replay replay;
    replay.events.push_back({ReplayEvent::await, wait_at, 700 * ms, {key('a')}, "", 1});
    ReplayFrontEnd played(replay);
    runner.play_replay(&played, true);
    EXPECT_EQ(as_game::wait_key(), "a");
    EXPECT_EQ(hooks.now, 700 * ms) << "the recorded wait, as long as it lasted";
    // The replay's keys are done: the player's go in from now on.
    EXPECT_FALSE(runner.playing_replay() && runner.taking_keys());
    hooks.at[hooks.now + 100 * ms] = [&] { runner.press(key('b')); };
    EXPECT_EQ(as_game::wait_key(), "b");
    EXPECT_FALSE(runner.playing_replay());
}

// A game that polls the keyboard at a blinking cursor sleeps once a blink:
// not again a moment after each blink for the lead its polls took. And it
// still keeps to the real clock.
TEST_F(RealTime, AGamePollingTheKeyboardAtABlinkingCursorSleepsOnceABlink) {
    ASSERT_GT(blinking_area().width, 0) << "the cursor blinks on the text screen";
    hooks.at[3000 * ms] = [&] { runner.press(key('a')); };
    std::set<std::int64_t> blinks;
    while (poll_key().empty()) blinks.insert(next_blink_ns());
    EXPECT_GE(blinks.size(), 10u);
    EXPECT_LE(hooks.waits, static_cast<int>(blinks.size()) + 1);
    EXPECT_EQ(hooks.now, 3000 * ms);
    EXPECT_LE(game_time_ns() - hooks.now, 25 * ms) << "a lead of its polling, no more";
}

}  // namespace
