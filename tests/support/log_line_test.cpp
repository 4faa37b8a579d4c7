// The log reader the tests read the game's log with.
#include "log_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

TEST(LogLineReader, ReadsTheFlatObjectsOfTheLogAndNothingElse) {
    auto line = read_log_line(
        R"({"t": 12.5, "event": "ball", "gutter": false, "standing": [1, 7], "names": ["Ann", "B\"o\\b\u0001"]})");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->event(), "ball");
    EXPECT_EQ(line->number("t"), 12.5);
    EXPECT_FALSE(line->flag("gutter"));
    EXPECT_EQ(line->numbers("standing"), (std::vector<double>{1, 7}));
    EXPECT_EQ(line->texts("names"), (std::vector<std::string>{"Ann", "B\"o\\b\x01"}));
    EXPECT_TRUE(std::isnan(line->number("missing")));

    // Raw strings cannot spell a byte by its code, so the bare control byte and the cut-off UTF-8
    // character stand in ordinary literals between raw pieces.
    const char* bad[] = {
        "",
        R"({"t": 1)",
        R"({"t": 1,})",
        R"({"t": 1} x)",
        R"({"t": 1, "t": 2})",
        R"({"t": 01x})",
        R"({"name": "a)"
        "\x01"
        R"("})",
        R"({"name": "a\q"})",
        R"({"name": ")"
        "\xC3"
        R"("})",
        R"({"list": [[1]]})",
        R"({"t": nan})",
    };
    for (const char* text : bad) EXPECT_FALSE(read_log_line(text)) << text;
}

TEST(LogReader, ReadsEveryLineAndPicksOneEvent) {
    const char* log =
        "{\"t\": 1.000, \"event\": \"prompt\", \"player\": 1}\n"
        "{\"t\": 2.000, \"event\": \"ball\", \"name\": \"A, B\"}\n"
        "{\"t\": 3.000, \"event\": \"ball\", \"pins\": 7}\n";
    EXPECT_EQ(read_log(log).size(), 3u);
    // The comma inside the first ball's name must not split its field.
    const auto balls = log_events(log, "ball");
    ASSERT_EQ(balls.size(), 2u);
    EXPECT_EQ(balls[0].text("name"), "A, B");
    EXPECT_EQ(balls[1].number("pins"), 7);
    EXPECT_TRUE(read_log("").empty());
    // One bad line spoils the whole log, even after a good one.
    EXPECT_THROW(read_log("{\"t\": 1}\nnot json\n"), std::runtime_error);
}

}  // namespace
