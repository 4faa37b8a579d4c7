// The standard ten-pin scorer the tests check the game against, checked
// itself against games worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standard_scorer.h"

namespace {

// A game of the balls given, each of which must be taken.
StandardGame game_of(const std::vector<int>& balls) {
    StandardGame result;
    // A refused ball is reported and the loop goes on; an ASSERT macro would not compile in a
    // function that returns a value.
    for (int pins : balls) EXPECT_TRUE(result.add(pins)) << pins;
    return result;
}

// `count` balls of `pins`, then the others.
std::vector<int> repeated(int pins, int count, std::vector<int> then = {}) {
    // The vector's constructor takes the count first, the reverse of this function's order:
    // repeated(5, 21) is twenty-one fives.
    std::vector<int> balls(count, pins);
    balls.insert(balls.end(), then.begin(), then.end());
    return balls;
}

// Plays finished games only, comparing the running totals and the marks of all twelve turns. In
// the game of nine strikes, 9 and 1, a strike, frame 8 earns 10 + 10 + 9 = 29 for 239, frame 9
// earns 10 + 9 + 1 = 20 for 259, and frame 10 earns 20 for 279.
TEST(StandardScorer, ScoresWholeGamesByTheStandardRules) {
    const struct {
        const char* what;
        std::vector<int> balls;
        std::vector<int> totals;  // after frames 1..10
        std::string marks;        // frames 1..10, then the bonus turns
    } cases[] = {
        {"twelve strikes", repeated(10, 12), {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}, "XXXXXXXXXXXX"},
        {"twenty-one fives", repeated(5, 21), {15, 30, 45, 60, 75, 90, 105, 120, 135, 150}, "//////////5 "},
        {"twenty gutters", repeated(0, 20), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "0000000000  "},
        {"nine strikes, 9 and 1, a strike",
         repeated(10, 9, {9, 1, 10}),
         {30, 60, 90, 120, 150, 180, 210, 239, 259, 279},
         "XXXXXXXXX/X "},
        {"a strike in frame 9, then 3, 7 and 4",
         repeated(0, 16, {10, 3, 7, 4}),
         {0, 0, 0, 0, 0, 0, 0, 0, 20, 34},
         "00000000X/4 "},
        {"a spare from the bonus balls",
         repeated(0, 18, {10, 3, 7}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 20},
         "000000000X/ "},
        {"an open frame 10",
         {3, 4, 7, 0, 10, 2, 8, 1, 1, 0, 0, 9, 0, 6, 3, 5, 2, 2, 6},
         {7, 14, 34, 45, 47, 47, 56, 65, 72, 80},
         "77X/209978  "},
        {"two strikes and a 5 in frame 10",
         repeated(0, 18, {10, 10, 5}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 25},
         "000000000XX5"},
    };
    for (const auto& c : cases) {
        StandardGame g = game_of(c.balls);
        EXPECT_TRUE(g.finished()) << c.what;
        EXPECT_EQ(g.frames_done(), 10) << c.what;
        // A total that is still unknown is an empty optional, which equals no number, so it fails
        // here too.
        for (int f = 1; f <= 10; ++f) EXPECT_EQ(g.total_after(f), c.totals[f - 1]) << c.what << " frame " << f;
        std::string marks;
        // A space stands in for an empty mark, so every turn keeps its place in the string and a
        // bonus turn that never comes is checked as well.
        for (int f = 1; f <= 12; ++f) marks += g.mark(f).empty() ? " " : g.mark(f);
        EXPECT_EQ(marks, c.marks) << c.what;
        // A ball of no pins fits any rack, so only the end of the game can be the reason to refuse
        // it.
        EXPECT_FALSE(g.add(0)) << c.what << ": a ball after the game";
    }
}

// Stops games partway. A frame can be over while its total is open: after 10 and 3, frame 1 is
// done but lacks its second bonus ball. A further 4 settles two frames at once, at 17 and 24.
TEST(StandardScorer, KnowsWhatIsDueAndWhatIsNotYetKnown) {
    const struct {
        const char* what;
        std::vector<int> balls;
        int next_frame, next_ball, frames_done;
        int known;  // frames whose total is known
    } cases[] = {
        {"nothing bowled", {}, 1, 1, 0, 0},
        {"one ball of 3", {3}, 1, 2, 0, 0},
        {"a strike", {10}, 2, 1, 1, 0},
        {"a strike and a 3", {10, 3}, 2, 2, 1, 0},
        {"a strike and an open frame", {10, 3, 4}, 3, 1, 2, 2},
        {"a spare", {6, 4}, 2, 1, 1, 0},
        {"two strikes", {10, 10}, 3, 1, 2, 0},
        {"frame 10 struck", repeated(0, 18, {10}), 10, 1, 9, 9},
        {"frame 10 struck twice", repeated(0, 18, {10, 10}), 10, 1, 9, 9},
        {"frame 10 struck, then 3", repeated(0, 18, {10, 3}), 10, 2, 9, 9},
        {"frame 10 spared", repeated(0, 18, {4, 6}), 10, 1, 9, 9},
        {"frame 10 open after one ball", repeated(0, 18, {4}), 10, 2, 9, 9},
    };
    for (const auto& c : cases) {
        StandardGame g = game_of(c.balls);
        EXPECT_FALSE(g.finished()) << c.what;
        EXPECT_EQ(g.next_frame(), c.next_frame) << c.what;
        EXPECT_EQ(g.next_ball_in_turn(), c.next_ball) << c.what;
        EXPECT_EQ(g.frames_done(), c.frames_done) << c.what;
        // Totals must be known for exactly the first c.known frames, so one given too early fails
        // just as a missing one does.
        for (int f = 1; f <= 10; ++f)
            EXPECT_EQ(g.total_after(f).has_value(), f <= c.known) << c.what << " frame " << f;
    }
}

// Each case is legal up to its last ball. After 10 and 7 in frame 10, for instance, 3 pins stand,
// so 4 must be refused.
TEST(StandardScorer, RefusesBallsThatCannotBeBowled) {
    const struct {
        const char* what;
        std::vector<int> before;
        int pins;
    } cases[] = {
        {"eleven pins", {}, 11},
        {"fewer than none", {}, -1},
        {"more than stand after the first ball", {7}, 4},
        {"more than stand in frame 10", repeated(0, 18, {6}), 5},
        {"more than stand after a bonus ball", repeated(0, 18, {10, 7}), 4},
        {"a third ball in an open frame 10", repeated(0, 18, {3, 4}), 0},
    };
    for (const auto& c : cases) {
        StandardGame g = game_of(c.before);
        EXPECT_FALSE(g.add(c.pins)) << c.what;
        // A refused ball must leave the list as it was, or later frames would be split wrongly.
        EXPECT_EQ(g.balls().size(), c.before.size()) << c.what;
    }
    EXPECT_TRUE(game_of(repeated(0, 18, {10, 10})).add(10)) << "a full rack after two strikes";
}

}  // namespace
