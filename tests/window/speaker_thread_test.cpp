// The window's speaker while the game goes on: tones queued as the audio
// thread plays are heard, on its clock. CI runs this under ThreadSanitizer.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "window/window.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

TEST(Speaker, HearsTonesQueuedWhileItPlays) {
    ScratchDirectory dir;
    std::string file = (dir.path / "speaker.raw").string();
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    start_test_pc();
    PaceClock clock;
    clock.start();
    Speaker speaker;
    ASSERT_TRUE(speaker.open(&clock)) << SDL_GetError();
    // The game's clock follows real time, as in the window, and beeps every
    // fifth of a second while the audio thread fills its buffers.
    const std::int64_t step_ns = 200'000'000;
    for (int n = 1; n <= 4; ++n) {
        while (clock.elapsed_ns() < n * step_ns) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        advance_clock_to(clock.elapsed_ns());
        beep(880, 1);
        speaker.add(take_tones());
    }
    // The last beep comes out a little behind the clock: wait for it.
    while (clock.elapsed_ns() < 5 * step_ns + 100'000'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        speaker.add(take_tones());
    }
    speaker.close();
    SDL_Quit();
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) unsetenv(name);

    std::string bytes = read_file(file);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // Four beeps of one tick (55 ms) with silences between: four stretches.
    int stretches = 0;
    std::size_t quiet = 1000;
    for (float sample : samples) {
        if (sample != 0.0f && quiet >= 1000) ++stretches;
        quiet = sample == 0.0f ? quiet + 1 : 0;
    }
    EXPECT_EQ(stretches, 4);
}

}  // namespace
#endif
