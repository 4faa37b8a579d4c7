// Entering a game's final scores into the table and the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "honours/honours.h"
#include "honours_fixture.h"
#include "log_line.h"
#include "test_pc.h"

namespace {

struct Score {
    std::string name;
    float score;
};

// Plays out the end of a game: a file of the records given, then the update
// with these players.
void update_with(const Entries& before, const std::vector<Score>& players) {
    // The file must be in place before the update, which loads the table from it when the game
    // state holds none.
    write_file("keglarix.scr", records_of(before));
    game.player_count = static_cast<int16>(players.size());
    for (std::size_t p = 0; p < players.size(); ++p) {
        // Players are numbered from 1 in the game state, so list index 0 goes to player 1.
        game.players[p + 1].name = players[p].name;
        game.players[p + 1].score = players[p].score;
    }
    // The update ends by showing the table and waiting for Enter, so the key is queued beforehand.
    feed({enter_key()});
    update_honours();
}

const Entries three = {{"Zed", "200"}, {"Bob", "150"}, {"Ann", "100"}};

// The entries followed by the blank records the game writes after them.
Entries blank_padded(Entries entries) {
    // An empty name with an empty score text becomes a record of 16 blanks, the same bytes the
    // game writes for an unused place.
    entries.resize(15, {"", ""});
    return entries;
}

// Fifteen entries, P1 290 down to P15 150.
Entries full_table() {
    Entries entries;
    for (int k = 1; k <= 15; ++k) entries.emplace_back("P" + std::to_string(k), std::to_string(300 - 10 * k));
    return entries;
}

// The entries with one more placed at an index, the last falling out of a full table.
Entries with(Entries entries, std::size_t at, const std::string& name, const std::string& score) {
    // The index counts from 0: placing 255 at index 4 of the full table puts it between P4 with
    // 260 and P5 with 250. A table that stays within fifteen entries loses none.
    entries.insert(entries.begin() + at, {name, score});
    entries.resize(std::min<std::size_t>(entries.size(), 15));
    return entries;
}

struct Case {
    const char* what;
    Entries before;
    std::vector<Score> players;
    Entries after;
};

}  // namespace

class HonoursUpdate : public HonoursTest {};

TEST_F(HonoursUpdate, EntersScoresAsTheTableRulesSay) {
    const Entries full = full_table();
    // The expected tables share a few rules: higher scores stand first, a newcomer goes below an
    // equal score, and a better score of the same name takes the older one's place. Names are
    // compared with their case, so "ann" and "Ann" are two players.
    const Case cases[] = {
        {"empty file", {}, {{"Ann", 150}, {"Bob", 120}}, {{"Ann", "150"}, {"Bob", "120"}}},
        {"better score replaces the older one",
         three,
         {{"Ann", 180}},
         {{"Zed", "200"}, {"Ann", "180"}, {"Bob", "150"}}},
        {"a tie goes below",
         three,
         {{"Eve", 150}},
         {{"Zed", "200"}, {"Bob", "150"}, {"Eve", "150"}, {"Ann", "100"}}},
        {"a lower score of the same name stays out", three, {{"Ann", 90}}, three},
        {"two players in one game",
         three,
         {{"Cat", 190}, {"Ann", 180}},
         {{"Zed", "200"}, {"Cat", "190"}, {"Ann", "180"}, {"Bob", "150"}}},
        {"two players of one name", {}, {{"Ann", 100}, {"Ann", 120}}, {{"Ann", "120"}}},
        {"a tie goes below, blank records after the table",
         blank_padded(three),
         {{"Eve", 150}},
         {{"Zed", "200"}, {"Bob", "150"}, {"Eve", "150"}, {"Ann", "100"}}},
        {"full table, equal to the last", full, {{"Eve", 150}}, full},
        {"full table, lower than the last", full, {{"Eve", 149}}, full},
        {"full table, higher than the last", full, {{"Eve", 151}}, with(full, 14, "Eve", "151")},
        {"full table, into the middle", full, {{"Eve", 255}}, with(full, 4, "Eve", "255")},
        {"the older entry of the same name leaves the middle",
         full,
         {{"P10", 295}},
         [&] {
             // Inserting at 0 moves the old P10 from index 9 to 10 and cuts off P15. Removing the
             // old P10 leaves fourteen entries, so P15 is put back: the freed place lets the last
             // one stay.
             Entries after = with(full, 0, "P10", "295");
             after.erase(after.begin() + 10);
             after.push_back(full.back());
             return after;
         }()},
        {"the older entry of the same name was the last", full, {{"P15", 295}}, with(full, 0, "P15", "295")},
        {"a place freed by a damaged file's repeated name is taken in a later pass",
         [&] {
             // Twelve entries from 290 down to 180 and three of the name Ann fill the table. Eve's
             // 140 is below the last score, 150, so she has no place until Ann's new 200 has made
             // repeated entries leave.
             Entries before(full.begin(), full.begin() + 12);
             before.insert(before.end(), {{"Ann", "160"}, {"Ann", "155"}, {"Ann", "150"}});
             return before;
         }(),
         {{"Eve", 140}, {"Ann", 200}},
         [&] {
             // Ann's 200 ties with P10 and goes below it, at index 10. Of her older entries 160
             // and 150 are gone and 155 remains, which leaves the fifteenth place to Eve.
             Entries after(full.begin(), full.begin() + 10);
             after.insert(after.end(), {{"Ann", "200"}, full[10], full[11], {"Ann", "155"}, {"Eve", "140"}});
             return after;
         }()},
        {"scores 0 and 1", {}, {{"Ann", 0}, {"Bob", 1}}, {{"Bob", "1"}}},
        {"names differing in case", {{"Ann", "100"}}, {{"ann", 120}}, {{"ann", "120"}, {"Ann", "100"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a cleared table in the game state, or the scores of the case before
        // would be used in place of the file just written.
        TearDown();
        SetUp();
        update_with(c.before, c.players);
        EXPECT_EQ(read_file("keglarix.scr"), file_of(c.after));
    }
}

TEST_F(HonoursUpdate, WritesTheExactRecords) {
    update_with({}, {{"Ann", 150}, {"Bob", 120}});
    const std::string bytes = read_file("keglarix.scr");
    // Fifteen records of 16 bytes are written even when two places are taken; the other 13 are
    // blanks.
    ASSERT_EQ(bytes.size(), 240u);
    EXPECT_EQ(bytes.substr(0, 16), std::string("Ann") + std::string(9, ' ') + " 150");
    EXPECT_EQ(bytes.substr(16, 16), std::string("Bob") + std::string(9, ' ') + " 120");
    EXPECT_EQ(bytes.substr(32), std::string(13 * 16, ' '));
}

TEST_F(HonoursUpdate, ScoresOfEveryWidthFillTheirField) {
    // The players are given in rising order and come out in falling order, so the score fields at
    // 12, 28 and 44 belong to Cy, Bo and Al.
    update_with({}, {{"Al", 5}, {"Bo", 95}, {"Cy", 300}});
    const std::string bytes = read_file("keglarix.scr");
    EXPECT_EQ(bytes.substr(12, 4), " 300");
    EXPECT_EQ(bytes.substr(28, 4), " 95 ");
    EXPECT_EQ(bytes.substr(44, 4), " 5  ");
}

TEST_F(HonoursUpdate, TellsTheLogTheNewTable) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    open_game_log(log);
    update_with({{"Zed", "200"}}, {{"Ann", 150}});
    // The log is turned away from the stream before the test reads and closes it. The rewind that
    // follows is also what C requires between writing to a stream and reading from it.
    open_game_log(nullptr);
    std::rewind(log);
    char line[4096] = {};
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    std::fclose(log);
    // The last character, the line end, is cut off before parsing; the buffer must therefore hold
    // the whole line.
    const std::optional<LogLine> logged = read_log_line(std::string_view(line).substr(0, std::strlen(line) - 1));
    ASSERT_TRUE(logged) << line;
    std::vector<std::string> names = {"Zed", "Ann"};
    std::vector<double> scores = {200, 150};
    // The log gives all fifteen places: those not taken appear as empty names and scores of 0, and
    // the names come without the blanks that fill their field.
    names.resize(15);
    scores.resize(15);
    EXPECT_EQ(logged->event(), "honours");
    EXPECT_EQ(logged->texts("names"), names);
    EXPECT_EQ(logged->numbers("scores"), scores);
}
