// The soak run's own parts (the standard scorer, the log reader, the checks of
// the sheet, the state and the honours file), then shards of random play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "control/game_state.h"
#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "soak.h"
#include "soak_files.h"
#include "test_pc.h"

namespace {

// An honours file of the entries, blank records filling it to fifteen.
std::string honours_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    // A record is 16 bytes, so fifteen of them make the 240 bytes at which the filling stops; four
    // entries take 64 bytes and eleven blank records follow.
    std::string bytes;
    for (const auto& [name, score] : entries) bytes += honours_record(name, score);
    while (bytes.size() < 240) bytes += honours_record("", "");
    return bytes;
}

TEST(HonoursFileCheck, AcceptsOnlyATableTheGameCanHaveWritten) {
    // Bob and Eve share 150, so the table also shows that equal scores count as being in order.
    // Each score text starts with a blank in the sign's place, and honours_record pads it to four
    // bytes.
    std::string good = honours_bytes({{"Zed", " 200"}, {"Bob", " 150"}, {"Eve", " 150"}, {"Al", " 5"}});
    EXPECT_EQ(honours_file_fault(good, false), "");
    EXPECT_EQ(honours_file_fault(honours_bytes({}), false), "");
    // The second argument decides whether an empty file may pass: here it may, while the first
    // case below passes the same empty text with false and expects a fault.
    EXPECT_EQ(honours_file_fault("", true), "");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty after a game", ""},
        {"one byte short", good.substr(0, 239)},
        {"one byte over", good + " "},
        {"a score without its sign blank", honours_bytes({{"Zed", "200 "}})},
        {"a score of 0", honours_bytes({{"Zed", " 0"}})},
        {"a score over 300", honours_bytes({{"Zed", " 301"}})},
        {"a leading zero", honours_bytes({{"Zed", " 05"}})},
        {"a blank inside the digits", honours_bytes({{"Zed", " 1 5"}})},
        {"scores out of order", honours_bytes({{"Bob", " 150"}, {"Zed", " 200"}})},
        {"an entry after an empty one", honours_bytes({{"", ""}, {"Zed", " 200"}})},
        {"a name without a score", honours_bytes({{"Zed", ""}})},
        {"a name twice", honours_bytes({{"Zed", " 200"}, {"Zed", " 100"}})},
    };
    // Only whether a fault is reported matters here, not its wording, so the checker's messages
    // can change freely.
    for (const auto& c : cases) EXPECT_NE(honours_file_fault(c.bytes, false), "") << c.what;
}

class SheetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_pc();
        // The heading fixes the columns used below: frame 1 stands at column 19 and frame 2 at
        // column 25, six further on. The check looks for this heading before it judges any marks
        // or totals.
        poke_text(3, 2, "Name             1     2     3     4     5     6     7     8     9    10 TOTAL");
    }
};

TEST_F(SheetCheck, ComparesMarksAndTotalsWithTheBallsBowled) {
    std::vector<StandardGame> players(2);
    // Index 0 is left without balls and the player is index 1. The balls 3 and 4 make an open
    // frame of 7, and the 10 is a strike in frame 2 whose total must wait for two more balls.
    for (int pins : {3, 4, 10}) players[1].add(pins);
    EXPECT_NE(sheet_fault(players), "") << "nothing written yet";
    poke_text(5, 19, "7");
    poke_text(7, 16, "  7");
    EXPECT_NE(sheet_fault(players), "") << "the strike's mark missing";
    poke_text(5, 25, "X");
    EXPECT_EQ(sheet_fault(players), "");
    // 17 is 7 + 10, the running total without the bonus, so it may not stand on the sheet yet.
    poke_text(7, 22, " 17");
    EXPECT_NE(sheet_fault(players), "") << "a strike's total before its bonus balls";
    // The early total is blanked first, so that the 8 written over the right 7 is the one fault
    // left to find.
    poke_text(7, 22, "   ");
    poke_text(7, 16, "  8");
    EXPECT_NE(sheet_fault(players), "") << "a wrong total";
    // The wrong 8 is still on the screen. Overwriting the heading alone must silence the check, as
    // the screen then no longer counts as a sheet.
    poke_text(3, 2, "Velmaron");
    EXPECT_EQ(sheet_fault(players), "") << "no sheet shown";
}

TEST(StateCheck, FindsARefusedSpriteAndStateNoGameCanReach) {
    start_test_pc();
    game.player_count = 1;
    game.current_player = 1;
    game.frame = 1;
    game.ball_in_frame = 1;
    EXPECT_EQ(state_fault(true), "");
    Sprite ball{6, 3, -22496, 32, 0};  // 3 x 3
    put_sprite(100, 100, ball, SpriteMode::pset);
    // Three pixels from 317 reach column 319, and three from 197 reach row 199, the last of a 320
    // by 200 screen. From 318 the sprite would need column 320.
    put_sprite(317, 197, ball, SpriteMode::pset);
    EXPECT_EQ(state_fault(true), "") << "wholly on the screen";
    put_sprite(318, 197, ball, SpriteMode::pset);
    EXPECT_NE(state_fault(true), "") << "one column off the screen";

    const struct {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"a pin down twice", [] { game.pin_down[4] = 2; }},
        {"eleven pins in a turn", [] { game.first_ball_pins = 6, game.second_ball_pins = 5; }},
        {"a bonus count of 15", [] { game.players[1].bonus_count = 15; }},
        {"a fourth ball", [] { game.ball_in_frame = 4; }},
        {"frame 12", [] { game.frame = 12; }},
        {"player 2 of 1", [] { game.current_player = 2; }},
    };
    for (const auto& c : cases) {
        // Every case starts again from the same valid state, so that a fault found belongs to its
        // own change and not to the case before. Two pin counts are set together in one of them
        // because only their sum, 6 + 5 = 11, is impossible.
        start_test_pc();
        game.player_count = 1;
        game.current_player = 1;
        game.frame = 1;
        game.ball_in_frame = 1;
        c.spoil();
        EXPECT_NE(state_fault(true), "") << c.what;
    }
}

// A replay of random play, keys typed ahead while the game is busy and all,
// makes the same game: the same log, byte for byte, honours updates and all,
// against the table it carries, leaving the honours file as the recording did.
TEST(ReplayOfRandomPlay, MakesTheSameGameAgain) {
    // The honours file is opened by its bare name, so the test must stand in a directory of its
    // own. All twelve seeds share it.
    ScratchDirectory directory{ScratchDirectory::entered};
    long games = 0;
    for (std::uint64_t seed = 500; seed < 512; ++seed) {
        std::string recorded_log;
        std::FILE* replay_file = std::tmpfile();
        SoakFigures figures = soak_recorded(seed, replay_file, recorded_log);
        ASSERT_EQ(figures.invariant_failures + figures.crashes, 0) << figures_text(figures);
        games += figures.games;
        // Read now, because the replay below writes the same file again and its result is compared
        // with this copy.
        std::string table_after = read_file("keglarix.scr");

        std::string text;
        // The recording leaves the stream at its end, so it has to go back to the start before it
        // is read. Closing it also deletes it, as it came from tmpfile.
        std::rewind(replay_file);
        for (int c; (c = std::fgetc(replay_file)) != EOF;) text += static_cast<char>(c);
        std::fclose(replay_file);
        Replay parsed = parse_replay(text, "random.replay");
        // Taken out before the move on the next line, which leaves nothing dependable in the
        // parsed replay.
        std::int64_t day_start_ns = parsed.day_start_ns;
        ReplayFrontEnd replay(std::move(parsed));
        char* log_text = nullptr;
        std::size_t log_size = 0;
        std::FILE* log = open_memstream(&log_text, &log_size);
        open_game_log(log);
        ProgramEnd end = run_program(day_start_ns, replay);
        // The order matters: the game log lets go of the stream before it is closed, and only
        // closing it makes log_text and log_size final. The buffer is then ours to copy and free.
        open_game_log(nullptr);
        std::fclose(log);
        std::string replayed_log(log_text, log_size);
        std::free(log_text);
        EXPECT_EQ(end.status, 0) << "seed " << seed << ": " << end.message;
        EXPECT_EQ(replayed_log, recorded_log) << "seed " << seed;
        EXPECT_EQ(read_file("keglarix.scr"), table_after) << "seed " << seed;
    }
    EXPECT_GT(games, 12) << "the runs should play whole games";
}

// Shards of random play, each in its own directory and from its own seeds, so
// that ctest can run them side by side.
constexpr long programs_per_shard = 150;

class SoakShard : public ::testing::TestWithParam<int> {};

TEST_P(SoakShard, PlaysRandomProgramsWithoutAFault) {
    ScratchDirectory directory{ScratchDirectory::entered};
    // Shard 0 starts from seed 1,000,000 and shard 7 from 8,000,000, which keeps the shards'
    // starting seeds a million apart.
    SoakFigures figures = soak(1'000'000ULL * (GetParam() + 1), programs_per_shard);
    std::string text = figures_text(figures);
    std::cout << text;
    EXPECT_EQ(figures.invariant_failures, 0) << text;
    EXPECT_EQ(figures.crashes, 0) << text;
    EXPECT_EQ(figures.programs, programs_per_shard);
    // The keys are meant to get the game played: most runs end whole games.
    EXPECT_GT(figures.games, programs_per_shard);
    EXPECT_GT(figures.honours_writes, 0);
    // With 150 programs the bound is 15, so at most 14 may stop at the key limit.
    EXPECT_LT(figures.key_limits, programs_per_shard / 10);
}

// The end of the range is left out: shards 0 to 7, together 8 x 150 = 1200 programs.
INSTANTIATE_TEST_SUITE_P(Shards, SoakShard, ::testing::Range(0, 8));

}  // namespace
