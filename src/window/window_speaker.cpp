// The window's speaker: the game's tones as a band-limited square wave.
#include <cmath>
#include <cstdio>
#include <cstdlib>


#include "window/quiet_stderr.h"
#include "window/window.h"

namespace {

constexpr int sample_rate = 48'000;
constexpr int buffer_frames = 1024;
constexpr double sample_ns = 1e9 / sample_rate;
constexpr float loudness = 0.25f;
// The audio plays this far behind the game, so that every tone is queued
// before its first sample is made.
constexpr std::int64_t play_delay_ns = 50'000'000;
// Further off than this and the audio jumps back in step with the game.
constexpr std::int64_t resync_ns = 150'000'000;

void fill_callback(void* speaker, Uint8* stream, int bytes) {
    static_cast<Speaker*>(speaker)->fill(reinterpret_cast<float*>(stream),
                                         bytes / static_cast<int>(sizeof(float)));
}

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

}  // namespace

bool Speaker::open(const PaceClock* clock) {
    clock_ = clock;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quiet.speak();
        std::fprintf(stderr, "%s: no sound device (%s); playing silently\n", program_name, SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = buffer_frames;
    wanted.callback = fill_callback;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    quiet.speak();
    if (device_ == 0) {
        std::fprintf(stderr, "%s: no sound device (%s); playing silently\n", program_name, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Speaker::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Speaker::fill(float* samples, int count) {
    take_tones(tones_);
    std::int64_t expected = clock_ ? clock_->elapsed_ns() - play_delay_ns : play_ns_.value_or(0);
    if (!play_ns_ || std::llabs(*play_ns_ - expected) > resync_ns) play_ns_ = expected;
    for (int i = 0; i < count; ++i)
        samples[i] = sample_at(*play_ns_ + std::llround(i * sample_ns));
    *play_ns_ += std::llround(count * sample_ns);
}

// The speaker's level at a moment of game time; the phase runs on through
// silences and from one tone to the next.
float Speaker::sample_at(std::int64_t time_ns) {
    while (!tones_.empty() && tones_.front().end_ns <= time_ns) tones_.pop_front();
    if (tones_.empty() || tones_.front().start_ns > time_ns || tones_.front().frequency <= 0) return 0;
    double step = tones_.front().frequency / static_cast<double>(sample_rate);
    double level = phase_ < 0.5 ? 1.0 : -1.0;
    level += edge_correction(phase_, step) - edge_correction(std::fmod(phase_ + 0.5, 1.0), step);
    phase_ = std::fmod(phase_ + step, 1.0);
    return loudness * static_cast<float>(level);
}
