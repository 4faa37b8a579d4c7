// The window's speaker while the game goes on: tones queued as the audio
// thread plays are heard, on its clock. CI runs this under ThreadSanitizer.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "window/window.h"
#include "file_writes.h"
#include "program_files.h"
#include "sound_file.h"
#include "test_pc.h"

namespace {

// The real clock a window's pacing runs on, and nothing else of a front end.
struct SteadyClock : RealTimeHooks {
    std::int64_t real_now_ns() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void wait_for_input(std::int64_t, bool) override {}
    void take_input() override {}
    std::int64_t present(bool) override { return 0; }
    void play_tones(const std::vector<Tone>&, std::int64_t) override {}
};

// A speaker on the window's clock, its sound written by SDL's disk driver.
class SpeakerOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
        SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        start_test_pc();
        clock.start();
        ASSERT_TRUE(speaker.open(&clock)) << SDL_GetError();
        writes = std::make_unique<FileWrites>(std::vector<std::filesystem::path>{file});
    }
    // The game's clock runs on with real time to `ns`, the front end telling
    // the speaker as the window's wait for a key does, at each buffer the
    // audio thread has played and written.
    void run_on_until(std::int64_t ns) {
        const bool reached = writes->until(
            [&] {
                advance_clock_to(clock.elapsed_ns());
                speaker.add(take_tones(), game_time_ns());
                return clock.elapsed_ns() >= ns;
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(reached) << "the audio thread stopped writing";
    }
    // Closes the speaker; what it wrote.
    std::vector<float> sound() {
        speaker.close();
        SDL_Quit();
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) unsetenv(name);
        return read_sound(file);
    }
    ScratchDirectory dir;
    std::string file = (dir.path / "speaker.raw").string();
    SteadyClock steady;
    PaceClock clock{steady};
    Speaker speaker;
    std::unique_ptr<FileWrites> writes;
};

TEST_F(SpeakerOnDisk, HearsTonesQueuedWhileItPlays) {
    // The game's clock follows real time, as in the window, and beeps every
    // fifth of a second while the audio thread fills its buffers.
    const std::int64_t step_ns = 200'000'000;
    for (int n = 1; n <= 4; ++n) {
        run_on_until(n * step_ns);
        as_game::beep(880, 1);
        speaker.add(take_tones(), game_time_ns());
    }
    // The last beep comes out a little behind the clock: wait for it.
    run_on_until(5 * step_ns + 100'000'000);
    std::vector<float> samples = sound();

    // Four beeps of one tick (55 ms) with silences between (shortened, but
    // not gone, should the audio thread fall behind on a busy machine).
    std::vector<Stretch> heard = stretches_of(samples);
    ASSERT_EQ(heard.size(), 4u);
    for (const Stretch& beep : heard) EXPECT_NEAR(double(beep.length()), 65536 / 1193180.0 * sound_rate, 2);
}

// The window's pacing with the game a fifth of a second behind real time
// (a busy machine): the tones go to the speaker at every pacing point.
class LaggingFrontEnd : public FrontEnd {
public:
    LaggingFrontEnd(Speaker& speaker, const PaceClock& clock) : speaker_(speaker), clock_(clock) {}
    void await_key() override {}
    void keep_pace() override {
        speaker_.add(take_tones(), game_time_ns());
        // Asleep until real time is that far ahead, as a window sleeps.
        for (std::int64_t early; (early = game_time_ns() + lag_ns - clock_.elapsed_ns()) > 0;)
            std::this_thread::sleep_for(std::chrono::nanoseconds(early));
    }
    static constexpr std::int64_t lag_ns = 200'000'000;

private:
    Speaker& speaker_;
    const PaceClock& clock_;
};

TEST_F(SpeakerOnDisk, ATuneIsNotPartedWhileTheGameLagsBehindRealTime) {
    LaggingFrontEnd lagging(speaker, clock);
    attach_front_end(&lagging);
    // The tunes as the game plays them: a step of the delivery first (its
    // length, 1/64, stays for the gutter tune), then gutter tunes of two
    // notes one after the other, and crash tunes of six.
    as_game::play_notes("T200O0L64G");
    advance_clock_to(game_time_ns() + 60'000'000);
    const int tunes = 12;
    for (int n = 0; n < tunes; ++n) {
        as_game::play_notes(n % 2 ? "T200O0L64GACFBD" : "T220O0BG");
        advance_clock_to(game_time_ns() + 40'000'000);
    }
    advance_clock_to(game_time_ns() + 300'000'000);  // the last one dies away
    detach_front_end();
    std::vector<Stretch> heard = stretches_of(sound(), 10);
    std::string lengths;
    for (const Stretch& stretch : heard)
        lengths += " " + std::to_string(stretch.start) + "+" + std::to_string(stretch.length());
    ASSERT_EQ(heard.size(), std::size_t(tunes + 1)) << "heard:" << lengths;
    // (The very first sample, at the wave's first edge, is silent.)
    EXPECT_NEAR(double(heard[0].length()), 900, 1);
    for (int n = 0; n < tunes; ++n)
        EXPECT_NEAR(double(heard[n + 1].length()), n % 2 ? 6 * 900 : 2 * 818, 1) << "tune " << n;
}

}  // namespace
#endif
