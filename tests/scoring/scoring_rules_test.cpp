// The scoring rules: marks, running and final totals and the frame-10 bonus
// turns, with the turns' pin counts set directly and the ball loop's own
// end-of-turn test deciding when a turn is entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/control.h"
#include "lane/lane.h"
#include "prepared_game.h"
#include "scoring/scoring.h"
#include "standard_scorer.h"
#include "test_files.h"
#include "test_pc.h"

namespace {

// Runs each test in a fresh directory, where the honours file of game over goes.
class InFreshDirectory : public ::testing::Test {
protected:
    ScratchDirectory dir{ScratchDirectory::entered};
};

// A game on the sheet: balls are bowled for whoever is due, as the ball loop would.
struct SheetGame {
    std::vector<std::vector<int>> balls;  // per player 1..n, in the order bowled
    std::vector<std::size_t> next;
    std::vector<int> turn_order;  // the player of every entry made
    int rack_down = 0;

    explicit SheetGame(std::vector<std::vector<int>> player_balls)
        : balls(std::move(player_balls)), next(balls.size(), 0) {
        std::vector<std::string> names;
        for (std::size_t p = 1; p <= balls.size(); ++p) names.push_back(std::string("Player") + char('0' + p));
        prepare_game({.players = names});
        draw_score_sheet();
        // Game over: continue, leave the honours screen, play again.
        feed({enter_key(), enter_key(), enter_key()});
    }

    // One ball of the player due felling `pins`; the turn is entered when it is over.
    void bowl(int pins) {
        if (game.ball_in_frame == 1) rack_down = 0;
        rack_down += pins;
        game.pins_this_ball = int16(rack_down);
        record_ball();
        if (turn_is_over()) {
            turn_order.push_back(game.current_player);
            enter_score();
        }
    }

    // Bowls every listed ball; each player's list must be a whole legal game.
    void play() {
        while (game.frame <= 10) {
            auto& list = balls[game.current_player - 1];
            auto& at = next[game.current_player - 1];
            ASSERT_LT(at, list.size()) << "player " << game.current_player << " ran out of balls";
            bowl(list[at++]);
        }
        for (std::size_t p = 0; p < balls.size(); ++p)
            EXPECT_EQ(next[p], balls[p].size()) << "player " << p + 1 << " left balls unbowled";
    }
};

// Marks and totals as the sheet shows them.
std::string mark_at(int player, int column) {
    return text_at(5 * player, column, 1);
}
std::string frame_total(int player, int frame) {
    return text_at(5 * player + 2, 6 * frame + 10, 3);
}
std::string final_total(int player) {
    return text_at(5 * player + 2, 76, 3);
}
std::string three(int n) {
    std::string s = std::to_string(n);
    return std::string(3 - s.size(), ' ') + s;
}

std::vector<int> repeat(int count, int pins) {
    return std::vector<int>(count, pins);
}
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SheetCase {
    const char* what;
    std::vector<int> balls;
    std::map<int, std::string> marks;  // column -> mark; the rest of the mark row as drawn
    std::vector<int> totals;           // frames 1..10
    int final_total;
};

std::map<int, std::string> marks_of(const std::string& frames_1_to_10, const std::string& bonus) {
    std::map<int, std::string> marks;
    for (int f = 1; f <= 10; ++f) marks[6 * f + 13] = frames_1_to_10.substr(f - 1, 1);
    marks[75] = bonus.substr(0, 1);
    marks[76] = bonus.substr(1, 1);
    return marks;
}

std::vector<int> running(std::vector<int> frame_scores) {
    for (std::size_t i = 1; i < frame_scores.size(); ++i) frame_scores[i] += frame_scores[i - 1];
    return frame_scores;
}

using ScoringRules = InFreshDirectory;

TEST_F(ScoringRules, MarksAndTotalsOfWholeGames) {
    const SheetCase cases[] = {
        {"twelve strikes", repeat(12, 10), marks_of("XXXXXXXXXX", "XX"), running(repeat(10, 30)), 300},
        {"twenty-one balls of 5", repeat(21, 5), marks_of("//////////", "5 "), running(repeat(10, 15)), 150},
        {"twenty gutter balls", repeat(20, 0), marks_of("0000000000", "  "), repeat(10, 0), 0},
        {"nine strikes, 9 and 1, then a strike",
         join(repeat(9, 10), {9, 1, 10}),
         marks_of("XXXXXXXXX/", "X "),
         {30, 60, 90, 120, 150, 180, 210, 239, 259, 279},
         279},
        {"strike in frame 9, then 3, 7 and a bonus 4",
         join({3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4}, {10, 3, 7, 4}), marks_of("77777777X/", "4 "),
         running({7, 7, 7, 7, 7, 7, 7, 7, 20, 14}), 90},
        {"spare from the two bonus balls after a strike", join(repeat(18, 1), {10, 4, 6}),
         marks_of("222222222X", "/ "), running({2, 2, 2, 2, 2, 2, 2, 2, 2, 20}), 38},
        {"second ball felling nothing after 7", join({7, 0}, repeat(18, 0)), marks_of("7000000000", "  "),
         running({7, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 7},
        {"strike then strike on the first bonus ball, then 3", join(repeat(18, 0), {10, 10, 3}),
         marks_of("000000000X", "X3"), running({0, 0, 0, 0, 0, 0, 0, 0, 0, 23}), 23},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SheetGame sheet({c.balls});
        sheet.play();
        for (const auto& [column, mark] : c.marks) EXPECT_EQ(mark_at(1, column), mark) << "column " << column;
        for (int f = 1; f <= 10; ++f) EXPECT_EQ(frame_total(1, f), three(c.totals[f - 1])) << "frame " << f;
        EXPECT_EQ(final_total(1), three(c.final_total));
        EXPECT_EQ(game.frame, 11);
        EXPECT_EQ(game.players[1].bonus_count, 0);
    }
}

TEST_F(ScoringRules, StrikeTotalsAreWrittenTwoFramesLate) {
    SheetGame sheet({repeat(12, 10)});
    for (int entry = 1; entry <= 12; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        sheet.bowl(10);
        // Entry e completes frame e - 2: its total is the last one written so far.
        int complete = entry - 2;
        for (int f = 1; f <= 10; ++f)
            EXPECT_EQ(frame_total(1, f), f <= complete ? three(30 * f) : "   ") << "frame " << f;
        EXPECT_EQ(final_total(1), entry == 12 ? "300" : "   ");
        // The regular turn of frame 10, then its two bonus turns, keep the turn with player 1.
        EXPECT_EQ(game.frame, entry < 10 ? entry + 1 : entry == 12 ? 11 : 10);
    }
}

TEST_F(ScoringRules, BonusTurnsFollowTheirOwnPlayersRegularTurn) {
    SheetGame sheet({repeat(12, 10), repeat(21, 5), repeat(20, 0), join(repeat(18, 0), {3, 7, 10})});
    sheet.play();
    std::vector<int> expected;
    for (int f = 1; f <= 9; ++f) expected.insert(expected.end(), {1, 2, 3, 4});
    expected.insert(expected.end(), {1, 1, 1, 2, 2, 3, 4, 4});
    EXPECT_EQ(sheet.turn_order, expected);
    EXPECT_EQ(final_total(1), "300");
    EXPECT_EQ(final_total(2), "150");
    EXPECT_EQ(final_total(3), "  0");
    EXPECT_EQ(final_total(4), " 20");
    EXPECT_EQ(mark_at(4, 73), "/");
    EXPECT_EQ(mark_at(4, 75), "X");
    EXPECT_EQ(mark_at(4, 76), " ");
}

// ---- An independent check against the standard ten-pin rules ----------------

struct Scored {
    std::vector<int> balls;
    std::map<int, std::string> marks;  // every mark column of the row
    int totals[10] = {};
};

// A random legal game for one player, with what its sheet must show by the
// standard rules.
Scored random_game(std::mt19937& rng) {
    auto pick = [&](int most) {
        // A third of the balls take all the pins left, so strikes and spares are common.
        if (rng() % 3 == 0) return most;
        return int(rng() % unsigned(most + 1));
    };
    StandardGame standard;
    while (!standard.finished()) {
        int standing = 10;  // the most the rules let the next ball take
        for (StandardGame trial = standard; !trial.add(standing); trial = standard) --standing;
        standard.add(pick(standing));
    }
    Scored g;
    g.balls = standard.balls();
    for (int turn = 1; turn <= 12; ++turn) {
        std::string mark = standard.mark(turn);
        g.marks[turn <= 10 ? 6 * turn + 13 : 64 + turn] = mark.empty() ? " " : mark;
    }
    for (int f = 1; f <= 10; ++f) g.totals[f - 1] = standard.total_after(f).value_or(-1);
    return g;
}

TEST_F(ScoringRules, AGameEndedAtGameOverStillReachesTheTableAndGoesStraightToTheExitScreen) {
    SheetGame sheet({repeat(12, 10)});
    test_front_end.keys.clear();
    // Esc and Y at "Press Enter to continue"; any key leaves the exit screen,
    // which follows at once, as Y leads to it everywhere else.
    feed({esc_key(), key('y'), key(' ')});
    const ProgramEnd end = ending_of([&] { sheet.play(); });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.message, "");
    EXPECT_EQ(read_file("keglarix.scr").substr(0, 16), "Player1      300") << "the 300 game is lost";
}

TEST_F(ScoringRules, AgreesWithTheStandardRulesOverManyRandomGames) {
    std::mt19937 rng(20240);
    for (int n = 0; n < 3000; ++n) {
        int players = 1 + int(rng() % 4);
        std::vector<Scored> expected;
        std::vector<std::vector<int>> balls;
        for (int p = 0; p < players; ++p) {
            expected.push_back(random_game(rng));
            balls.push_back(expected.back().balls);
        }
        SheetGame sheet(balls);
        sheet.play();
        for (int p = 1; p <= players; ++p) {
            const Scored& e = expected[p - 1];
            bool agrees = final_total(p) == three(e.totals[9]);
            for (int f = 1; f <= 10; ++f) agrees = agrees && frame_total(p, f) == three(e.totals[f - 1]);
            for (const auto& [column, mark] : e.marks) agrees = agrees && mark_at(p, column) == mark;
            ASSERT_TRUE(agrees) << "game " << n << ", player " << p << " of " << players
                                << "\nmark row:   " << text_row(5 * p) << "\ntotals row: " << text_row(5 * p + 2)
                                << "\nexpected final " << e.totals[9];
        }
    }
}

}  // namespace
