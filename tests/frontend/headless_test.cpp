// The headless front end against the modelled PC: keys at waits, pushes while
// the game is busy, waits on the game's clock, dumps and pictures.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/frontend.h"
#include "frontend/script.h"
#include "test_pc.h"
#include "program_files.h"

namespace {

constexpr std::int64_t second_ns = 1'000'000'000;

class Headless : public ::testing::Test {
protected:
    void play(const std::string& script_text) {
        front_end_ = std::make_unique<HeadlessFrontEnd>(parse_script(script_text, "s.txt"));
        power_on(8 * 3600 * second_ns, front_end_.get());
    }

    // What the game reads at its next wait for a key, or the end it meets there.
    std::string next_key() {
        try {
            std::string key = as_game::wait_key();
            if (key == std::string(1, '\0')) key += as_game::wait_key();
            return key;
        } catch (const ProgramEnd& end) {
            return "end " + std::to_string(end.status);
        }
    }

    // The game busy for a while, never waiting for a key.
    static void busy_for(std::int64_t ns) { as_game::spend_passes(ns / pc_costs::busy_pass + 1); }

    std::unique_ptr<HeadlessFrontEnd> front_end_;
};

TEST_F(Headless, PressesOneKeyAtEachWaitAndEndsWhenTheScriptIsUsedUp) {
    play("key A Up\ntype hi\nkey Enter\n");
    std::vector<std::string> read;
    std::vector<std::size_t> queued_after;
    for (int i = 0; i < 6; ++i) {
        read.push_back(next_key());
        queued_after.push_back(keys_waiting());
    }
    std::vector<std::string> expected{"A", std::string("\0H", 2), "h", "i", "\r", "end 0"};
    EXPECT_EQ(read, expected);
    for (std::size_t queued : queued_after) EXPECT_EQ(queued, 0u);
}

TEST_F(Headless, PushedKeysGoInWhileTheGameIsBusy) {
    play("key A\npush X Y\nkey B\n");
    EXPECT_EQ(next_key(), "A");
    EXPECT_EQ(keys_waiting(), 0u);
    busy_for(10'000'000);
    ASSERT_EQ(keys_waiting(), 2u);  // typed ahead, before any wait
    EXPECT_EQ(next_key(), "X");
    EXPECT_EQ(next_key(), "Y");
    EXPECT_EQ(next_key(), "B");
}

TEST_F(Headless, AWaitReachedAtAWaitForAKeyJumpsTheClock) {
    play("key A\nwait 2.5\nkey B\n");
    std::int64_t asked = game_time_ns();
    EXPECT_EQ(next_key(), "A");  // the wait starts when A is pressed
    std::int64_t read_a = game_time_ns();
    EXPECT_EQ(next_key(), "B");
    EXPECT_GE(game_time_ns() - asked, 2'500'000'000);
    EXPECT_LT(game_time_ns() - read_a, 2'600'000'000);
}

TEST_F(Headless, AWaitRunsOutWhileTheGameIsBusy) {
    play("key A\nwait 1\npush Z\nkey B\n");
    EXPECT_EQ(next_key(), "A");
    busy_for(second_ns / 2);
    EXPECT_EQ(keys_waiting(), 0u);  // the wait still holds the push back
    busy_for(second_ns * 6 / 10);
    EXPECT_EQ(keys_waiting(), 1u);
    std::int64_t before = game_time_ns();
    EXPECT_EQ(next_key(), "Z");
    EXPECT_EQ(next_key(), "B");
    EXPECT_LT(game_time_ns() - before, second_ns / 10);  // no wait left to jump
}

TEST_F(Headless, QuitEndsTheProgramNormallyWhateverFollows) {
    play("key A\nquit\nkey B\n");
    EXPECT_EQ(next_key(), "A");
    EXPECT_EQ(next_key(), "end 0");
}

TEST_F(Headless, DumpsAppendTheScreenTextAndPicturesHoldTheScreen) {
    ScratchDirectory dir;
    std::string text_file = (dir.path / "screens.txt").string();
    std::string picture_file = (dir.path / "screen.png").string();
    play("dump " + text_file + "\ndump " + text_file + "\npng " + picture_file + "\nkey A\n");
    as_game::print_at(3, 10, "KEGLARIX", 14, 1);
    EXPECT_EQ(next_key(), "A");

    std::string once = screen_text();
    EXPECT_NE(once.find("KEGLARIX"), std::string::npos);
    EXPECT_EQ(read_file(text_file), once + once);

    Picture expected = render_picture();
    Picture written = read_png(picture_file);
    EXPECT_EQ(written.width, 640);
    EXPECT_EQ(written.height, 200);
    EXPECT_EQ(written.pixels, expected.pixels);
}

TEST_F(Headless, AFileThatCannotBeWrittenIsARuntimeError) {
    play("png /nonexistent/dir/shot.png\nkey A\n");
    const ProgramEnd end = ending_of([] { as_game::wait_key(); });
    EXPECT_EQ(end.status, status_runtime_error) << "the picture was written";
    EXPECT_EQ(end.message.rfind("s.txt:1: ", 0), 0u) << end.message;
}

}  // namespace
