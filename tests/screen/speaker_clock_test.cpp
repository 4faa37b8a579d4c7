// The speaker's tones and tunes, the clock and the random numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "screen/costs.h"
#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

// Checks sound, time and random numbers against the game's virtual clock, pc.now_ns, which moves
// when services are used or a test advances it. Tones carry start and end times on that clock;
// take_tones hands over those gathered since the last call, and the tests compare them with note
// lengths and with the time at which a call returned. The clock tests count in timer ticks of
// 65536 / 1193180 s, about 54.9 ms. The sound, clock and random tests begin with start_test_pc, so
// that settings from one do not reach the next.
constexpr double tick_seconds = 65536.0 / 1193180.0;

double seconds(std::int64_t ns) {
    return static_cast<double>(ns) / 1e9;
}

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
};

TEST_F(SpeakerTest, TuneSettingsLastFromOneTuneToTheNext) {
    play_notes("T200O0L64G");
    const auto first = take_tones();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].frequency, 98);
    EXPECT_NEAR(seconds(first[0].end_ns - first[0].start_ns), 240.0 / (200 * 64), 1e-9);

    // No L here, so the length 64 must come from the tune before. A note then lasts 240 / (220 *
    // 64) = 0.017 s, where a quarter note would last 240 / (220 * 4) = 0.27 s.
    play_notes("T220O0BG");
    const auto second = take_tones();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].frequency, 123);
    EXPECT_EQ(second[1].frequency, 98);
    for (const Tone& t : second) EXPECT_NEAR(seconds(t.end_ns - t.start_ns), 240.0 / (220 * 64), 1e-9);
    EXPECT_EQ(second[1].start_ns, second[0].end_ns);
}

// A silent front end (headless) is handed no tones, and nothing piles up for
// it; the speaker still holds the game while a tone sounds.
TEST_F(SpeakerTest, AFrontEndThatPlaysNoTonesHasNoneKeptForIt) {
    class Silent : public TestFrontEnd {
        bool plays_tones() const override { return false; }
    } silent;
    attach_front_end(&silent);
    beep(800, 2);
    beep(400, 2);
    play_notes("T200O0L64GA");
    EXPECT_TRUE(take_tones().empty());
    // The second beep waits out the first, so the clock has moved on by at least two ticks, about
    // 110 ms, although no tone was kept.
    EXPECT_GE(game_time_ns(), std::llround(2 * tick_seconds * 1e9));

    // silent is a local object, so it must be replaced before it goes out of scope. The single
    // tone afterwards shows that the earlier ones were dropped, not saved up.
    attach_front_end(&test_front_end);
    beep(800, 2);
    EXPECT_EQ(take_tones().size(), 1u);
}

TEST_F(SpeakerTest, NoteFrequenciesAndDefaults) {
    play_notes("T200O0L64GACFBD");
    std::vector<int> heard;
    for (const Tone& t : take_tones()) heard.push_back(t.frequency);
    EXPECT_EQ(heard, (std::vector<int>{98, 110, 65, 87, 123, 73}));

    start_test_pc();
    play_notes("AE");  // tempo 120, octave 4, quarter notes until set
    const auto tones = take_tones();
    ASSERT_EQ(tones.size(), 2u);
    // Octave 4 is the whole-number frequency of octave 0 times 16: 110 * 16 = 1760 for A, 82 * 16
    // = 1312 for E. A quarter note at tempo 120 lasts 240 / (120 * 4) = 0.5 s.
    EXPECT_EQ(tones[0].frequency, 110 * 16);
    EXPECT_EQ(tones[1].frequency, 82 * 16);
    EXPECT_NEAR(seconds(tones[0].end_ns - tones[0].start_ns), 0.5, 1e-9);
}

TEST_F(SpeakerTest, TuneHoldsTheGameUntilItsLastNote) {
    const std::int64_t before = pc.now_ns;
    play_notes("T200O0L64GAC");
    const auto tones = take_tones();
    EXPECT_GE(pc.now_ns, tones.back().end_ns);
    EXPECT_NEAR(seconds(pc.now_ns - before), 3 * 240.0 / (200 * 64), 0.01);
}

TEST_F(SpeakerTest, BeepReturnsAtOnceButATuneWaitsForIt) {
    const std::int64_t before = pc.now_ns;
    beep(880, 4);
    EXPECT_LT(seconds(pc.now_ns - before), 0.01);
    beep(880, 4);
    play_notes("T200O0L64G");
    const auto tones = take_tones();
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_NEAR(seconds(tones[0].end_ns - tones[0].start_ns), 4 * tick_seconds, 1e-9);
    EXPECT_EQ(tones[1].start_ns, tones[0].end_ns);
    EXPECT_EQ(tones[2].start_ns, tones[1].end_ns);
    EXPECT_EQ(tones[0].frequency, 880);
}

TEST_F(SpeakerTest, ASecondBeepHoldsTheGameUntilTheFirstEnds) {
    beep(880, 4);
    const Tone first = take_tones().at(0);
    beep(880, 4);
    EXPECT_GE(pc.now_ns, first.end_ns) << "the second beep returned while the first sounded";

    // Thirty refused keys in a row leave no backlog: the tune after them
    // starts within one beep of being asked for.
    for (int i = 0; i < 30; ++i) beep(880, 4);
    const std::int64_t asked = pc.now_ns;
    play_notes("T200O0L64G");
    const auto tones = take_tones();
    // The first beep's tone was already taken, which leaves the second beep, the thirty of the
    // loop and the tune's one note: 1 + 30 + 1 = 32.
    ASSERT_EQ(tones.size(), 32u);
    EXPECT_LE(seconds(tones.back().start_ns - asked), 4 * tick_seconds + 0.001);
    for (std::size_t i = 1; i < tones.size(); ++i) EXPECT_GE(tones[i].start_ns, tones[i - 1].end_ns);
}

TEST(Clock, TimerAdvancesInWholeTicksAndHundredths) {
    start_test_pc(0);
    EXPECT_EQ(timer_seconds(), 0.0f);
    // Just short of the first tick the clock still reads zero; a tick gives .05.
    advance_clock_to(static_cast<std::int64_t>(tick_seconds * 1e9) - 10'000'000);
    EXPECT_EQ(timer_seconds(), 0.0f);
    // The cast drops the fraction of a nanosecond, and the 1 added puts the clock past the tick.
    advance_clock_to(static_cast<std::int64_t>(tick_seconds * 1e9) + 1);
    EXPECT_EQ(timer_seconds(), 0.05f);
    advance_clock_to(static_cast<std::int64_t>(10 * tick_seconds * 1e9) + 1);
    // Ten ticks are 0.549 s, and .54 shows that the hundredths are cut off, not rounded.
    EXPECT_EQ(timer_seconds(), 0.54f);
}

TEST(Clock, TimerStartsAtTheTimeOfDayAndWrapsAtMidnight) {
    start_test_pc(8 * 3600.0);
    const float eight = timer_seconds();
    EXPECT_GT(eight, 28799.9f);
    EXPECT_LE(eight, 28800.0f);
    EXPECT_EQ(eight, static_cast<float>(std::round(eight * 100.0) / 100.0));

    start_test_pc(86400.0 - 1.0);
    EXPECT_GT(timer_seconds(), 86398.0f);
    // Two seconds on from one second before midnight is one second into the new day; without the
    // wrap the reading would be near 86401.
    advance_clock_to(2'000'000'000);
    EXPECT_LT(timer_seconds(), 1.1f);
}

TEST(Clock, ServicesCostVirtualTimeAndPassesAddUp) {
    start_test_pc();
    spend_passes(1000);
    EXPECT_EQ(pc.now_ns, 1000 * cost::busy_pass);
    const std::int64_t before = pc.now_ns;
    timer_seconds();
    EXPECT_EQ(pc.now_ns - before, cost::clock_read);
    advance_clock_to(10);  // never backwards
    EXPECT_EQ(pc.now_ns, before + cost::clock_read);
}

// Notes the game time at every pacing point.
struct PaceWatch : TestFrontEnd {
    std::vector<std::int64_t> paced_at;
    void keep_pace() override { paced_at.push_back(game_time_ns()); }
};

TEST(Clock, PacingPointsLieOnAFixedGridOfGameTime) {
    // However the clock gets there (costs of every size, idle jumps), the
    // front end is called once for each 2 ms step of game time it passes into.
    PaceWatch watch;
    start_test_pc();
    attach_front_end(&watch);
    const std::int64_t steps[] = {1, 1'999'999, 1, 2'030'000, 3'300'000, 0, 9'000'001, 2'900'000, 999'999};
    std::int64_t now = 0;
    std::vector<std::int64_t> expected;
    for (std::int64_t step : steps) {
        if (step % cost::busy_pass == 0) spend_passes(step / cost::busy_pass);
        else advance_clock_to(game_time_ns() + step);
        // A step across several 2 ms marks still gives one call, at the time it lands on: the step
        // of 9,000,001 goes from 7,330,001 to 16,330,002 and passes five marks.
        if ((now + step) / pace_interval_ns > now / pace_interval_ns) expected.push_back(now + step);
        now += step;
    }
    // Takes the local watch off again, as it is gone once the test returns.
    attach_front_end(&test_front_end);
    EXPECT_EQ(game_time_ns(), now);
    EXPECT_EQ(watch.paced_at, expected);
}

TEST(Random, SequenceStaysInRangeAndRestartsFromItsSeed) {
    start_test_pc();
    seed_random(17);
    std::vector<float> first;
    for (int i = 0; i < 1000; ++i) first.push_back(random_unit());
    for (float r : first) {
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
    EXPECT_GT(std::set<float>(first.begin(), first.end()).size(), 990u);
    seed_random(17);
    EXPECT_EQ(random_unit(), first[0]);
    seed_random(18);
    EXPECT_NE(random_unit(), first[0]);
    // The two seeds differ in their fraction alone, so the fraction must count.
    seed_random(28800.05);
    const float fractional = random_unit();
    seed_random(28800.0);
    EXPECT_NE(random_unit(), fractional);
}

TEST(Random, PowerOnStartsTheSameSequence) {
    start_test_pc();
    const float first = random_unit();
    // One number was already drawn, so getting the same one again shows that a start begins the
    // sequence anew, whatever the time of day.
    start_test_pc(1234.0);
    EXPECT_EQ(random_unit(), first);
}

TEST(Ending, EndAndFailThrowTheirStatus) {
    const ProgramEnd normal = ending_of([] { end_program(0); });
    EXPECT_EQ(normal.status, 0);
    EXPECT_TRUE(normal.message.empty());
    const ProgramEnd failed = ending_of([] { fail_program("Disk full"); });
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.message, "Disk full");
}

}  // namespace
