// The game log: one JSON object a line, with the game time and escaped texts.
#include <gtest/gtest.h>

#include <cstdio>

#include "control/game_log.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

// Sends events through log_event into a real file and compares that file's bytes with the exact
// JSON expected. SetUp starts the test PC, whose clock supplies each line's time, before it
// attaches the file. The tests move the clock with advance_clock_to, log, and reread the file by
// name while it is still open for writing, which works only because lines are flushed.
class GameLog : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        path_ = dir_.path / "game.log";
        file_ = std::fopen(path_.c_str(), "wb");
        open_game_log(file_);
    }
    void TearDown() override {
        // Detaching comes before fclose, so the log never holds a closed stream.
        open_game_log(nullptr);
        std::fclose(file_);
    }
    // What is in the file now: every line is flushed as it is written.
    std::string written() const { return read_file(path_); }

    ScratchDirectory dir_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

TEST_F(GameLog, WritesEveryKindOfFieldAsJson) {
    // This is 83.456789012 s and the line shows 83.456: the time is cut to milliseconds, where
    // rounding would give 83.457.
    advance_clock_to(83'456'789'012);
    // The float 106.3f widened to double is slightly more than 106.3, yet 106.3 is expected, and
    // 300.0 comes out as 300.
    log_event("ball", {{"practice", false},
                       {"pins", 7},
                       {"line", static_cast<double>(106.3f)},
                       {"total", 300.0},
                       {"curve", ""},
                       {"standing", std::vector<double>{1, 4, 10}},
                       {"names", std::vector<std::string>{"Ann", "Bo"}},
                       {"none", std::vector<double>{}}});
    EXPECT_EQ(written(),
              "{\"t\": 83.456, \"event\": \"ball\", \"practice\": false, \"pins\": 7, \"line\": 106.3, "
              "\"total\": 300, \"curve\": \"\", \"standing\": [1, 4, 10], \"names\": [\"Ann\", \"Bo\"], "
              "\"none\": []}\n");
}

TEST_F(GameLog, EscapesTextsAndMapsCodePage437ToUtf8) {
    log_event("setup", {{"names", std::vector<std::string>{"\"Q\" \\ \x01\t", "J\x81rgen"}}});
    EXPECT_EQ(written(), "{\"t\": 0.000, \"event\": \"setup\", \"names\": "
                         "[\"\\\"Q\\\" \\\\ \\u0001\\t\", \"J" + cp437_to_utf8(0x81) + "rgen\"]}\n");
    EXPECT_EQ(cp437_to_utf8(0x81), "\xC3\xBC");   // u with diaeresis
}

TEST_F(GameLog, EachEventIsALineOfItsOwnAndNothingIsWrittenWhenClosed) {
    log_event("prompt", {{"player", 1}, {"frame", 1}, {"practice", true}});
    advance_clock_to(1'500'000'000);
    log_event("prompt", {{"player", 2}, {"frame", 1}, {"practice", true}});
    open_game_log(nullptr);
    EXPECT_FALSE(game_log_open());
    log_event("prompt", {{"player", 3}});
    EXPECT_EQ(written(),
              "{\"t\": 0.000, \"event\": \"prompt\", \"player\": 1, \"frame\": 1, \"practice\": true}\n"
              "{\"t\": 1.500, \"event\": \"prompt\", \"player\": 2, \"frame\": 1, \"practice\": true}\n");
}

}  // namespace
