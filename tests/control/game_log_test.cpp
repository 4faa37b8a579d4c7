// The game log: one JSON object a line, with the game time and escaped texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>

#include "control/game_log.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

// Each test logs through the real game log into a file in a scratch directory, then compares the
// file's whole text with what is expected. The clock moves only when a test calls
// advance_clock_to, so a line logged before that carries the time 0.000.
class GameLog : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        path_ = dir_.path / "game.log";
        // Binary mode keeps a newline one byte on platforms that would otherwise write two.
        file_ = std::fopen(path_.c_str(), "wb");
        open_game_log(file_);
    }
    // The log lets go of the file before it is closed, so it never holds a dead handle. The
    // fixture owns the file: open_game_log(nullptr) only detaches it, even when a test has already
    // done so.
    void TearDown() override {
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
    // The time is cut, not rounded: 83,456,789,012 ns is 83.456789012 s and is logged as 83.456,
    // not 83.457.
    advance_clock_to(83'456'789'012);
    // A float widened to double must still print as the short 106.3, a whole double must print
    // without a decimal point, and an empty list must still give brackets.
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
    EXPECT_EQ(written(),
              "{\"t\": 0.000, \"event\": \"setup\", \"names\": "
              "[\"\\\"Q\\\" \\\\ \\u0001\\t\", \"J" +
                  cp437_to_utf8(0x81) + "rgen\"]}\n");
    // The expectation above uses cp437_to_utf8 itself, so this pins its result to fixed bytes; a
    // wrong mapping shared by both sides would otherwise pass.
    EXPECT_EQ(cp437_to_utf8(0x81), "\xC3\xBC");  // u with diaeresis
}

TEST_F(GameLog, EachEventIsALineOfItsOwnAndNothingIsWrittenWhenClosed) {
    log_event("prompt", {{"player", 1}, {"frame", 1}, {"practice", true}});
    advance_clock_to(1'500'000'000);
    log_event("prompt", {{"player", 2}, {"frame", 1}, {"practice", true}});
    open_game_log(nullptr);
    EXPECT_FALSE(game_log_open());
    // With no log open the call must be harmless: player 3 appears nowhere in the text expected
    // below.
    log_event("prompt", {{"player", 3}});
    EXPECT_EQ(written(),
              "{\"t\": 0.000, \"event\": \"prompt\", \"player\": 1, \"frame\": 1, \"practice\": true}\n"
              "{\"t\": 1.500, \"event\": \"prompt\", \"player\": 2, \"frame\": 1, \"practice\": true}\n");
}

TEST_F(GameLog, TheTimeIsInSecondsToTheMillisecond) {
    const std::pair<std::int64_t, const char*> cases[] = {{5'000'000, "0.005"},
                                                          {50'999'999, "0.050"},
                                                          {999'000'000, "0.999"},
                                                          {1'000'005'000'000, "1000.005"}};
    std::string expected;
    for (const auto& [ns, text] : cases) {
        advance_clock_to(ns);
        // An event without fields must close right after its name, with no stray comma.
        log_event("n", {});
        expected += "{\"t\": " + std::string(text) + ", \"event\": \"n\"}\n";
    }
    EXPECT_EQ(written(), expected);
}

// The log prints its numbers without std::to_chars (some C++ libraries lack
// it for floating point), yet must write the very bytes it would: floats and
// doubles of every size, whole numbers, powers of ten and tiny values.
TEST_F(GameLog, NumbersComeOutAsToCharsWritesThem) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(17);
    std::vector<double> values{0.0,
                               -0.0,
                               1.0,
                               0.5,
                               0.1,
                               106.3,
                               1e7,
                               1.5e-5,
                               123456789.0,
                               1e21,
                               1e22,
                               5e-324,
                               1.7976931348623157e308,
                               100.0,
                               1e6,
                               1234500.0,
                               16777215.0,
                               16777216.0,
                               -4096.0,
                               static_cast<double>(16777217.0f),
                               static_cast<double>(1e-45f),
                               static_cast<double>(3.4028235e38f)};
    for (int i = 0; i < 5000; ++i) {
        std::uint64_t bits = random();
        double wide = 0;
        float single = 0;
        std::uint32_t low = static_cast<std::uint32_t>(bits);
        std::memcpy(&wide, &bits, sizeof wide);
        std::memcpy(&single, &low, sizeof single);
        // Random bits can also form infinities and NaNs, which JSON cannot write as numbers, so
        // they are left out.
        if (std::isfinite(wide)) values.push_back(wide);
        if (std::isfinite(single)) values.push_back(single);
        values.push_back(static_cast<double>(static_cast<float>(i) * 0.1f));
        // The shift leaves 24 bits, which a float holds exactly, and the exponent runs from -40 to
        // 39, so these values all take the float branch below.
        values.push_back(std::ldexp(static_cast<double>(bits >> 40), static_cast<int>(bits % 80) - 40));
    }
    std::string expected;
    for (double value : values) {
        char buffer[400];
        float single = static_cast<float>(value);
        // A value that survives the trip through float is expected in float's shortest digits:
        // 106.3f gives 106.3, where the double form would be 106.30000305175781. Other values get
        // double's shortest digits.
        auto done = static_cast<double>(single) == value ? std::to_chars(buffer, buffer + sizeof buffer, single)
                                                         : std::to_chars(buffer, buffer + sizeof buffer, value);
        expected += "{\"t\": 0.000, \"event\": \"n\", \"v\": " + std::string(buffer, done.ptr) + "}\n";
        log_event("n", {{"v", value}});
    }
    EXPECT_EQ(written(), expected);
}

}  // namespace
