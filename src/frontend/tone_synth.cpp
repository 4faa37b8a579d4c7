// The speaker's square wave, its edges spread between samples, and the
// timeline that keeps it a little behind the game.
#include "frontend/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float loudness = 0.25f;
// Further behind than this and the silences between tones are cut short;
constexpr double catch_up_ns = 30e6;
// a silence cut short keeps this much, so that tones stay apart.
constexpr double kept_silence_ns = 4e6;
// Further ahead than this with nothing to play, and the sound steps back in
// step with the game (the front end's clock was moved on after a stall).
constexpr double resync_ns = 150e6;

// The correction that takes the edge of a square wave off between samples
// (polynomial band-limited step), for phase t of a wave advancing dt a sample.
double edge_correction(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// A phase brought back into [0, 1): the same as fmod(phase, 1), exactly,
// without the library's fmod (which would be most of the worklet's module).
double wrapped(double phase) {
    return phase - std::floor(phase);
}

}  // namespace

ToneSynth::ToneSynth(double sample_rate) : sample_rate_(sample_rate), sample_ns_(1e9 / sample_rate) {}

bool ToneSynth::add(double start_ns, double end_ns, double frequency) {
    if (waiting_ == capacity) return false;
    tones_[(first_ + waiting_++) % capacity] = {start_ns, end_ns, frequency};
    return true;
}

void ToneSynth::fill_following(float* samples, int count, double now_ns, double made_until_ns) {
    const double limit = now_ns - tone_play_delay_ns;
    const double made = made_until_ns - tone_play_delay_ns;
    if (!positioned_) position_ns_ = std::min(limit, made);
    positioned_ = true;
    for (int i = 0; i < count; ++i) samples[i] = next_sample(std::min(limit + i * sample_ns_, made));
}

void ToneSynth::fill_timeline(float* samples, int count) {
    if (!positioned_ && waiting_ > 0) position_ns_ = next_tone().start_ns;
    positioned_ = positioned_ || waiting_ > 0;
    for (int i = 0; i < count; ++i) samples[i] = next_sample(position_ns_ + sample_ns_);
}

// The next sample: the tone sounding, the next one once its time has come,
// or silence. A tone due within half a sample starts now: tones one after the other
// sound without a gap, whatever their lengths round to in samples.
float ToneSynth::next_sample(double limit_ns) {
    if (samples_left_ == 0 && waiting_ > 0 && position_ns_ + sample_ns_ / 2 >= next_tone().start_ns) begin_tone();
    if (samples_left_ > 0) {
        --samples_left_;
        position_ns_ += sample_ns_;
        return square_wave();
    }
    position_ns_ = silence_until(limit_ns);
    return 0;
}

// Where a sample of silence takes the sound: on with the game's time but
// never ahead of it; when far behind, on to a little before the next tone.
double ToneSynth::silence_until(double limit_ns) const {
    const double next = position_ns_ + sample_ns_;
    if (waiting_ == 0 && position_ns_ > limit_ns + resync_ns) return limit_ns;
    if (next > limit_ns) return std::max(position_ns_, limit_ns);
    if (next >= limit_ns - catch_up_ns) return next;
    if (waiting_ == 0) return limit_ns - catch_up_ns;
    return std::max(next, std::min(limit_ns - catch_up_ns, next_tone().start_ns - kept_silence_ns));
}

// The tone next in line starts, to sound for its whole length.
void ToneSynth::begin_tone() {
    const Pitch tone = next_tone();
    first_ = (first_ + 1) % capacity;
    --waiting_;
    samples_left_ = std::llround((tone.end_ns - tone.start_ns) / sample_ns_);
    step_ = tone.frequency / sample_rate_;
}

// The speaker's level for one sample of the tone sounding; the phase runs on
// from one tone to the next.
float ToneSynth::square_wave() {
    if (step_ <= 0) return 0;
    double level = phase_ < 0.5 ? 1.0 : -1.0;
    level += edge_correction(phase_, step_) - edge_correction(wrapped(phase_ + 0.5), step_);
    phase_ = wrapped(phase_ + step_);
    return loudness * volume_ * static_cast<float>(level);
}
