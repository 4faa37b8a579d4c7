// The window's speaker: the game's tones through SDL's audio device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/quiet_stderr.h"
#include "window/window.h"

namespace {

constexpr int buffer_frames = 1024;
// Paused this long, the device is closed: SDL's audio thread wakes on for a
// paused device, and a real sound server wakes with it.
constexpr Uint64 close_after_ms = 1000;

void fill_callback(void* speaker, Uint8* stream, int bytes) {
    static_cast<Speaker*>(speaker)->fill(reinterpret_cast<float*>(stream),
                                         bytes / static_cast<int>(sizeof(float)));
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
    wanted.freq = speaker_sample_rate;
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
    for (const Tone& tone : incoming_.take()) waiting_.push_back(tone);
    while (!waiting_.empty() && synth_.add(double(waiting_.front().start_ns), double(waiting_.front().end_ns),
                                           waiting_.front().frequency))
        waiting_.pop_front();
    synth_.set_volume(volume_.load(std::memory_order_relaxed));
    // With a clock the sound follows the game's time, a little behind it.
    if (clock_) synth_.fill_following(samples, count, double(clock_->elapsed_ns()), double(made_until_ns));
    else synth_.fill_timeline(samples, count);
    if (synth_.idle() && waiting_.empty()) idle_after_.store(handed);
}

void Speaker::set_volume(int volume) {
    volume_ = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
}
