// The window's speaker: the game's tones as a band-limited square wave.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/quiet_stderr.h"
#include "window/window.h"

namespace {

constexpr int sample_rate = 48'000;
constexpr int buffer_frames = 1024;
constexpr double sample_ns = 1e9 / sample_rate;
constexpr float loudness = 0.25f;
// The sound plays this far behind the game, so that a tone has been made
// before its first sample is due.
constexpr std::int64_t play_delay_ns = 50'000'000;
// Further behind than this and the silences between tones are cut short;
constexpr double catch_up_ns = 30e6;
// a silence cut short keeps this much, so that tones stay apart.
constexpr double kept_silence_ns = 4e6;
// Further ahead than this with nothing to play, and the sound steps back in
// step with the game (the window's clock was moved on after a stall).
constexpr double resync_ns = 150e6;
// Paused this long, the device is closed: SDL's audio thread wakes on for a
// paused device, and a real sound server wakes with it.
constexpr Uint64 close_after_ms = 1000;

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

void say_silent() {
    std::fprintf(stderr, "%s: no sound device (%s); playing silently\n", program_name, SDL_GetError());
}

}  // namespace

bool Speaker::open(const PaceClock* clock) {
    clock_ = clock;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quiet.speak();
        say_silent();
        return false;
    }
    bool opened = open_device();
    quiet.speak();
    if (!opened) {
        say_silent();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The disk driver starts its file anew at every open: kept open, the
    // file holds the whole run's sound.
    keep_open_ = std::strcmp(SDL_GetCurrentAudioDriver(), "disk") == 0;
    on_ = true;
    return true;
}

// Opens the device and sets it running; false when it cannot be had.
bool Speaker::open_device() {
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = buffer_frames;
    wanted.callback = fill_callback;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
    return true;
}

void Speaker::close() {
    if (!on_) return;
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    on_ = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The device is paused once the audio thread has played every tone handed to
// it, closed when it has stayed so a while, and runs again with the next tone.
// Closing joins the audio thread and opening starts a new one, so the sound's
// state passes between the threads whole.
void Speaker::add(const std::vector<Tone>& tones, std::int64_t made_until_ns) {
    if (!on_) return;
    for (const Tone& tone : tones) incoming_.push(tone);
    made_until_ns_.store(made_until_ns);
    if (!tones.empty()) {
        handed_.fetch_add(1);
        wake();
    } else if (!paused_ && idle_after_.load() == handed_.load()) {
        SDL_PauseAudioDevice(device_, 1);
        paused_ = true;
        paused_at_ms_ = SDL_GetTicks64();
    } else if (paused_ && device_ != 0 && !keep_open_ && SDL_GetTicks64() - paused_at_ms_ >= close_after_ms) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
}

// Sets the device running for a tone handed over; a device that cannot be
// opened again leaves the game silent, as one missing from the start does.
void Speaker::wake() {
    if (device_ == 0) {
        QuietStderr quiet;
        bool opened = open_device();
        quiet.speak();
        if (!opened) {
            say_silent();
            on_ = false;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return;
    }
    if (paused_) SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
}

void Speaker::fill(float* samples, int count) {
    // Read before the tones are taken: every tone these counts cover is among them.
    const std::int64_t made_until_ns = made_until_ns_.load();
    const std::uint64_t handed = handed_.load();
    for (const Tone& tone : incoming_.take()) tones_.push_back(tone);
    if (clock_) fill_clocked(samples, count, double(made_until_ns - play_delay_ns));
    else fill_unclocked(samples, count);
    if (tones_.empty() && samples_left_ == 0) idle_after_.store(handed);
}

// With a clock the sound follows the game's time, a little behind it, and
// never passes the time the game has made its tones up to.
void Speaker::fill_clocked(float* samples, int count, double made_ns) {
    const double limit = double(clock_->elapsed_ns() - play_delay_ns);
    if (!positioned_) position_ns_ = std::min(limit, made_ns);
    positioned_ = true;
    for (int i = 0; i < count; ++i) samples[i] = next_sample(std::min(limit + i * sample_ns, made_ns));
}

// Without a clock the samples are the timeline, from the first tone handed
// over: silence before it takes no time, and every tone and silence after it
// keeps its length, however late the tones came.
void Speaker::fill_unclocked(float* samples, int count) {
    if (!positioned_ && !tones_.empty()) position_ns_ = tones_.front().start_ns;
    positioned_ = positioned_ || !tones_.empty();
    for (int i = 0; i < count; ++i) samples[i] = next_sample(position_ns_ + sample_ns);
}

// The next sample: the tone sounding, the next one once its time has come,
// or silence. A tone due within half a sample starts now: tones one after the other
// sound without a gap, whatever their lengths round to in samples.
float Speaker::next_sample(double limit_ns) {
    if (samples_left_ == 0 && !tones_.empty() && position_ns_ + sample_ns / 2 >= tones_.front().start_ns)
        begin_tone();
    if (samples_left_ > 0) {
        --samples_left_;
        position_ns_ += sample_ns;
        return square_wave();
    }
    position_ns_ = silence_until(limit_ns);
    return 0;
}

// Where a sample of silence takes the sound: on with the game's time but
// never ahead of it; when far behind, on to a little before the next tone.
double Speaker::silence_until(double limit_ns) const {
    const double next = position_ns_ + sample_ns;
    if (tones_.empty() && position_ns_ > limit_ns + resync_ns) return limit_ns;
    if (next > limit_ns) return std::max(position_ns_, limit_ns);
    if (next >= limit_ns - catch_up_ns) return next;
    if (tones_.empty()) return limit_ns - catch_up_ns;
    return std::max(next, std::min(limit_ns - catch_up_ns, tones_.front().start_ns - kept_silence_ns));
}

// The tone next in line starts, to sound for its whole length.
void Speaker::begin_tone() {
    const Tone tone = tones_.front();
    tones_.pop_front();
    samples_left_ = std::llround(double(tone.end_ns - tone.start_ns) / sample_ns);
    step_ = tone.frequency / double(sample_rate);
}

// The speaker's level for one sample of the tone sounding; the phase runs on
// from one tone to the next.
float Speaker::square_wave() {
    if (step_ <= 0) return 0;
    double level = phase_ < 0.5 ? 1.0 : -1.0;
    level += edge_correction(phase_, step_) - edge_correction(std::fmod(phase_ + 0.5, 1.0), step_);
    phase_ = std::fmod(phase_ + step_, 1.0);
    return loudness * volume_.load(std::memory_order_relaxed) * static_cast<float>(level);
}

void Speaker::set_volume(int volume) {
    volume_ = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
}
