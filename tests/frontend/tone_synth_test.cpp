// The speaker's synthesis that the window and the page both play: tones at
// their pitch, length and loudness, edges spread between samples, and the
// silences between tones kept or, when the sound falls behind, cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frontend/tone_synth.h"
#include "sound_file.h"

namespace {

constexpr double ms = 1e6;

// `seconds` of samples from a synthesis with no game time to follow.
std::vector<float> timeline(ToneSynth& synth, double seconds) {
    std::vector<float> samples(std::size_t(seconds * sound_rate));
    synth.fill_timeline(samples.data(), int(samples.size()));
    return samples;
}

// Samples following the game's time, in buffers of 128 as an audio worklet
// takes them, every tone made; after the first buffer the game's time is
// `stall_ns` further on (a stall of the audio thread).
std::vector<float> following(ToneSynth& synth, double seconds, double stall_ns) {
    const double made = std::numeric_limits<double>::infinity();
    std::vector<float> samples(std::size_t(seconds * sound_rate));
    for (std::size_t at = 0; at < samples.size(); at += 128) {
        const double now = double(at) * 1e9 / sound_rate + tone_play_delay_ns + (at > 0 ? stall_ns : 0);
        synth.fill_following(samples.data() + at, int(std::min<std::size_t>(128, samples.size() - at)), now, made);
    }
    return samples;
}

double length_ms(const Stretch& stretch) {
    return double(stretch.length()) * 1000 / sound_rate;
}

TEST(ToneSynth, PlaysEachToneAtItsPitchAndLengthWithTheSilenceBetween) {
    ToneSynth synth(sound_rate);
    synth.add(100 * ms, 320 * ms, 880);
    synth.add(400 * ms, 460 * ms, 440);
    synth.add(460 * ms, 500 * ms, 98);  // straight after, without a gap
    auto samples = following(synth, 0.7, 0);
    auto heard = stretches_of(samples, 10);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].start * 1000 / sound_rate, 100, 0.1);
    EXPECT_NEAR(length_ms(heard[0]), 220, 0.1);
    EXPECT_NEAR(double(heard[1].start - heard[0].end) * 1000 / sound_rate, 80, 0.1) << "the silence between";
    EXPECT_NEAR(length_ms(heard[1]), 100, 0.1);
    EXPECT_NEAR(frequency_over(samples, heard[0].start, heard[0].end), 880, 1);
    const std::size_t low = heard[1].start + std::size_t(0.06 * sound_rate);
    EXPECT_NEAR(frequency_over(samples, heard[1].start, low), 440, 1);
    EXPECT_NEAR(frequency_over(samples, low, heard[1].end), 98, 1);
    EXPECT_TRUE(synth.idle());
}

// A naive square wave jumps from full level to full level between two
// samples, which aliases; here every edge passes through a level between.
TEST(ToneSynth, SpreadsEachEdgeOverTheSamplesBesideIt) {
    ToneSynth synth(sound_rate);
    synth.add(0, 100 * ms, 880);
    auto samples = timeline(synth, 0.1);
    int edges = 0;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        EXPECT_LE(std::abs(samples[i]), 0.25f + 1e-6f);
        if ((samples[i - 1] < 0) == (samples[i] < 0)) continue;
        ++edges;
        const float before = std::abs(samples[i - 1]), after = std::abs(samples[i]);
        EXPECT_TRUE(before < 0.24f || after < 0.24f) << "a hard edge at sample " << i;
        EXPECT_LT(std::abs(samples[i] - samples[i - 1]), 0.45f) << "at sample " << i;
    }
    EXPECT_NEAR(edges, 2 * 88, 2);
}

TEST(ToneSynth, PlaysAtTheVolumeSet) {
    for (float volume : {1.0f, 0.5f, 0.0f}) {
        ToneSynth synth(sound_rate);
        synth.set_volume(volume);
        synth.add(0, 50 * ms, 440);
        auto samples = timeline(synth, 0.05);
        float peak = 0;
        for (float sample : samples) peak = std::max(peak, std::abs(sample));
        EXPECT_NEAR(peak, 0.25f * volume, 0.01f) << "volume " << volume;
    }
}

// The timeline without a game clock starts at the first tone, however late
// it is, and keeps the silences after it.
TEST(ToneSynth, WithoutAClockTheTimelineStartsAtTheFirstTone) {
    ToneSynth synth(sound_rate);
    synth.add(5000 * ms, 5050 * ms, 880);
    synth.add(5150 * ms, 5200 * ms, 880);
    auto heard = stretches_of(timeline(synth, 0.3), 10);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LE(heard[0].start, 1u);
    EXPECT_NEAR(double(heard[1].start - heard[0].end) * 1000 / sound_rate, 100, 0.1);
}

// Far behind the game (its audio stalled), each tone still sounds whole but
// the silences shrink to a few milliseconds until the sound has caught up.
TEST(ToneSynth, BehindTheGameItShortensTheSilencesNeverATone) {
    ToneSynth synth(sound_rate);
    for (int n = 0; n < 4; ++n) synth.add((100 + 100 * n) * ms, (150 + 100 * n) * ms, 880);
    auto heard = stretches_of(following(synth, 0.5, 400 * ms), 10);
    ASSERT_EQ(heard.size(), 4u);
    for (const Stretch& tone : heard) EXPECT_NEAR(length_ms(tone), 50, 0.1);
    for (std::size_t n = 1; n < heard.size(); ++n) {
        const double silence = double(heard[n].start - heard[n - 1].end) * 1000 / sound_rate;
        EXPECT_GE(silence, 3.9) << "tones ran together";
        EXPECT_LT(silence, 50) << "the silence was not cut short";
    }
}

// Its ring of tones is full at `capacity`; once a tone has begun there is
// room for one more, and every tone still plays in order.
TEST(ToneSynth, TakesNoToneBeyondItsCapacityUntilOneHasSounded) {
    ToneSynth synth(sound_rate);
    const double tone_ns = 1e9 / sound_rate * 48;  // 48 samples of 1 kHz
    auto tone_at = [&](int n) { return synth.add(n * 2 * tone_ns, (n * 2 + 1) * tone_ns, 1000); };
    for (int n = 0; n < ToneSynth::capacity; ++n) ASSERT_TRUE(tone_at(n));
    EXPECT_FALSE(tone_at(ToneSynth::capacity));
    std::vector<float> samples(96);
    synth.fill_timeline(samples.data(), 10);
    EXPECT_TRUE(tone_at(ToneSynth::capacity));
    EXPECT_FALSE(tone_at(ToneSynth::capacity + 1));
    synth.fill_timeline(samples.data() + 10, 86);
    samples = timeline(synth, double(ToneSynth::capacity) * 96 / sound_rate);
    EXPECT_EQ(stretches_of(samples, 10).size(), std::size_t(ToneSynth::capacity));
    EXPECT_TRUE(synth.idle());
}

}  // namespace
