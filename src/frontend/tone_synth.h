// The speaker's sound as samples, made once for every live front end: the
// window plays it on its audio thread, the page in its audio worklet (this
// code compiled to WebAssembly of its own). It allocates nothing and calls
// nothing of the C++ library, so that the worklet's module stays small.
#pragma once

#include <cstdint>

// The sound plays this far behind the game, so that a tone has been made
// before its first sample is due.
inline constexpr double tone_play_delay_ns = 50e6;

// The game's tones as a band-limited square wave. Every tone sounds whole
// and in order; when the sound falls behind the game it catches up by
// shortening the silences between tones, never a tone.
class ToneSynth {
public:
    explicit ToneSynth(double sample_rate);
    // How many tones it holds that have not begun to sound.
    static constexpr int capacity = 256;
    // A tone from `start_ns` to `end_ns` of game time; tones come in order.
    // False when it holds `capacity` already: the caller keeps the tone and
    // hands it over again once some have sounded.
    bool add(double start_ns, double end_ns, double frequency);
    // How loud it plays, 0 (silent) to 1 (full loudness).
    void set_volume(float volume) { volume_ = volume; }
    // Samples on the game's time: `now_ns` is the game time at the first of
    // them, and the sound never passes `made_until_ns`, the time up to which
    // the game has made its tones (so a tune is not parted while it lags).
    void fill_following(float* samples, int count, double now_ns, double made_until_ns);
    // Samples with no game time to follow: the samples themselves are the
    // timeline, from the first tone; silence before it takes no time, and
    // every tone and silence after it keeps its length.
    void fill_timeline(float* samples, int count);
    // Whether every tone handed over has sounded.
    bool idle() const { return waiting_ == 0 && samples_left_ == 0; }

private:
    struct Pitch {
        double start_ns, end_ns, frequency;
    };
    const Pitch& next_tone() const { return tones_[first_]; }
    float next_sample(double limit_ns);
    double silence_until(double limit_ns) const;
    void begin_tone();
    float square_wave();

    double sample_rate_;
    double sample_ns_;
    float volume_ = 1.0f;
    Pitch tones_[capacity];  // a ring: `waiting_` tones from `first_`
    int first_ = 0, waiting_ = 0;
    bool positioned_ = false;
    double position_ns_ = 0;         // the game time the sound has reached
    std::int64_t samples_left_ = 0;  // of the tone sounding now
    double step_ = 0;                // its phase advance a sample
    double phase_ = 0;
};
