// The window's speaker through SDL's disk audio driver: the beep and the three
// tunes come out at their frequencies and lengths.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "window/window.h"
#include "file_writes.h"
#include "program_files.h"
#include "sound_file.h"
#include "test_pc.h"

namespace {

constexpr double rate = sound_rate;

// The frequency of each note of a tune, from the half periods between
// crossings that lie wholly inside it (a low note has few in its 1/64).
std::vector<double> note_frequencies(const std::vector<float>& samples, Stretch tune, int notes) {
    auto at = crossings(samples, tune.start, tune.end, true);
    double note_length = double(tune.end - tune.start) / notes;
    std::vector<double> found;
    for (int n = 0; n < notes; ++n) {
        double from = tune.start + n * note_length, to = from + note_length;
        std::vector<double> periods;
        for (std::size_t k = 1; k < at.size(); ++k)
            if (at[k - 1] >= from && at[k] <= to) periods.push_back(at[k] - at[k - 1]);
        std::sort(periods.begin(), periods.end());
        found.push_back(periods.empty() ? 0 : rate / (2 * periods[periods.size() / 2]));
    }
    return found;
}

TEST(Speaker, PlaysTheBeepAndTheTunesAtTheirPitchesAndLengths) {
    ScratchDirectory dir;
    std::string file = (dir.path / "speaker.raw").string();
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);  // write as fast as it can

    start_test_pc();
    const std::int64_t gap = 100'000'000;  // silence between the sounds
    as_game::beep(880, 4);
    advance_clock_to(speaker_busy_until_ns() + gap);
    as_game::play_notes("T200O0L64GACFBD");
    advance_clock_to(game_time_ns() + gap);
    as_game::play_notes("T220O0BG");
    advance_clock_to(game_time_ns() + gap);
    as_game::play_notes("T200O0L64G");
    const std::int64_t end_ns = game_time_ns() + gap;

    // The device runs a while before the tones come, as it may on a slow
    // machine: the silence before them must not move them.
    Speaker speaker;
    ASSERT_TRUE(speaker.open(nullptr)) << SDL_GetError();
    FileWrites writes({file});
    const auto size = [&] { return std::filesystem::file_size(file); };
    writes.until([&] { return size() > 0; }, std::chrono::seconds(20));
    const std::uintmax_t before = size();
    ASSERT_GT(before, 0u) << "the device wrote nothing";
    speaker.add(take_tones(), game_time_ns());
    std::uintmax_t wanted = before + std::uintmax_t(end_ns * rate / 1e9) * sizeof(float);
    writes.until([&] { return size() >= wanted; }, std::chrono::seconds(20));
    speaker.close();
    SDL_Quit();
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) unsetenv(name);

    std::vector<float> samples = read_sound(file);
    ASSERT_GE(samples.size() * sizeof(float), wanted);
    auto found = stretches_of(samples);
    ASSERT_EQ(found.size(), 4u);

    auto length_of = [&](std::size_t i) { return double(found[i].end - found[i].start) / rate; };
    EXPECT_NEAR(length_of(0), 4 * 65536 / 1193180.0, 0.001);  // 4 clock ticks
    EXPECT_NEAR(frequency_over(samples, found[0].start, found[0].end), 880, 2);
    EXPECT_NEAR(length_of(1), 6 * 240 / (200.0 * 64), 0.001);  // six sixty-fourths at 200
    EXPECT_NEAR(length_of(2), 2 * 240 / (220.0 * 64), 0.001);  // the length stays 64
    EXPECT_NEAR(length_of(3), 240 / (200.0 * 64), 0.001);

    struct Tune {
        std::size_t stretch;
        std::vector<double> hertz;
    } tunes[] = {{1, {98, 110, 65, 87, 123, 73}}, {2, {123, 98}}, {3, {98}}};
    for (const Tune& tune : tunes) {
        auto heard = note_frequencies(samples, found[tune.stretch], int(tune.hertz.size()));
        for (std::size_t n = 0; n < tune.hertz.size(); ++n)
            EXPECT_NEAR(heard[n], tune.hertz[n], tune.hertz[n] * 0.02) << "tune " << tune.stretch << " note " << n;
    }
}

// An idle game costs the same with a sound device as without: the device
// stops once the last tone has sounded and starts again with the next.
TEST(Speaker, TheDeviceIsPausedWhileNoToneIsDue) {
    ScratchDirectory dir;
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", (dir.path / "speaker.raw").string().c_str(), 1);
    start_test_pc();
    as_game::beep(880, 1);
    Speaker speaker;
    ASSERT_TRUE(speaker.open(nullptr)) << SDL_GetError();
    speaker.add(take_tones(), game_time_ns());
    EXPECT_FALSE(speaker.paused());
    // Told again after each buffer the audio thread has played and written.
    FileWrites writes({dir.path / "speaker.raw"});
    auto idle_within = [&](double seconds) {
        return writes.until(
            [&] {
                speaker.add({}, game_time_ns());
                return speaker.paused();
            },
            std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    };
    EXPECT_TRUE(idle_within(5)) << "still running after its last tone";
    as_game::beep(880, 1);
    speaker.add(take_tones(), game_time_ns());
    EXPECT_FALSE(speaker.paused()) << "a new tone is due";
    EXPECT_TRUE(idle_within(5));
    speaker.close();
    SDL_Quit();
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) unsetenv(name);
}

// The audio threads SDL runs in this process, once `wanted` are there or a
// second has passed (a new thread names itself as it starts).
int audio_threads(int wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        int found = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            found += name.starts_with("SDLAudio");
        }
        if (found == wanted || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A paused device still wakes SDL's audio thread (and the sound server with
// it): after a while with no tone due the device is closed, its thread gone,
// and opened again for the next tone, which it plays out.
TEST(Speaker, TheDeviceIsClosedWhileIdleAndOpenedAgainForTheNextTone) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    start_test_pc();
    as_game::beep(880, 1);
    Speaker speaker;
    ASSERT_TRUE(speaker.open(nullptr)) << SDL_GetError();
    speaker.add(take_tones(), game_time_ns());
    EXPECT_EQ(audio_threads(1), 1);
    // The device pauses once SDL's audio thread has played the tones, which
    // nothing outside SDL tells of (the dummy driver writes nowhere): looked
    // at every 10 ms. A second later, the next hand-over closes it.
    auto closed_a_second_after_pausing = [&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (speaker.add({}, game_time_ns()); !speaker.paused() && std::chrono::steady_clock::now() < deadline;
             speaker.add({}, game_time_ns()))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto paused_by = std::chrono::steady_clock::now();
        if (!speaker.paused() || speaker.closed()) return false;
        std::this_thread::sleep_until(paused_by + std::chrono::seconds(1));
        speaker.add({}, game_time_ns());
        return speaker.closed();
    };
    ASSERT_TRUE(closed_a_second_after_pausing()) << "still open with no tone due";
    EXPECT_EQ(audio_threads(0), 0);
    EXPECT_TRUE(speaker.playing()) << "closed while idle, not silenced";
    EXPECT_TRUE(speaker.paused());

    as_game::beep(880, 1);
    speaker.add(take_tones(), game_time_ns());
    EXPECT_FALSE(speaker.closed()) << "a new tone is due";
    EXPECT_FALSE(speaker.paused());
    EXPECT_EQ(audio_threads(1), 1);
    // Closing again needs the audio thread to have played the beep to its end.
    EXPECT_TRUE(closed_a_second_after_pausing());
    speaker.close();
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
#endif
