// The world honours table: replays sent to the server are run again there
// and their games entered once; damaged, edited, repeated, out-of-step and
// overlong ones are refused with their reasons, or entered with the scores
// the server's own run gives; the best fifteen are the game's own table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "server_fixture.h"

namespace {

// One game played headless in `folder` (whose keglarix.scr the game
// updates, as at one machine) at the clock, recorded; the replay's text.
std::string recorded_game(const std::filesystem::path& folder, const std::string& clock,
                          const std::vector<std::string>& names) {
    std::string script = "key N N\nkey " + std::to_string(names.size()) + "\n";
    for (const std::string& name : names) script += "type " + name + "\nkey Enter\n";
    script += names.size() == 1 ? "key 5\nkey N\n" : "key Y 5 N\n";
    for (std::size_t i = 0; i < 60 * names.size(); ++i) script += "key Enter\n";
    script += "quit\n";
    write_file(folder / "game.txt", script);
    ProgramRun run = run_keglarix(folder, {"--headless", "--script", "game.txt", "--clock", clock, "--record",
                                           "game.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(folder / "game.rec");
}

std::string clock_of(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", 8 + n / 3600 % 12, n / 60 % 60, n % 60);
    return text;
}

// The replay with one line changed by `edit` (the first whose start is `kind`).
std::string edited(std::string replay, const std::string& kind, int skip,
                   const std::function<std::string(std::string)>& edit) {
    std::size_t at = 0;
    for (;;) {
        at = replay.find("\n" + kind, at);
        if (at == std::string::npos) return replay;
        if (skip-- == 0) break;
        ++at;
    }
    const std::size_t end = replay.find('\n', at + 1);
    return replay.substr(0, at + 1) + edit(replay.substr(at + 1, end - at - 1)) + replay.substr(end);
}

// An await line a microsecond later.
std::string later_wait(const std::string& line) {
    long long at = 0, until = 0;
    char keys[64] = "";
    std::sscanf(line.c_str(), "await %lld %lld %63[^\n]", &at, &until, keys);
    return "await " + std::to_string(at + 1000) + " " + std::to_string(until + 1000) + " " + keys;
}

nlohmann::json world_entries(const TestServer& server) {
    nlohmann::json all = nlohmann::json::array();
    for (std::string page = "/honours"; !page.empty();) {
        HttpAnswer answer = http_request(server.port(), "GET", page);
        EXPECT_EQ(answer.status, 200) << answer.body;
        nlohmann::json body = nlohmann::json::parse(answer.body);
        for (auto& entry : body["entries"]) all.push_back(entry);
        page = body.value("next", "");
    }
    return all;
}

// The final scores of a replay's games, by the log of the game's own run.
std::vector<std::pair<std::string, int>> own_scores(const std::filesystem::path& folder,
                                                    const std::string& replay) {
    write_file(folder / "own.rec", replay);
    ProgramRun run = run_keglarix(folder, {"--headless", "--replay", "own.rec", "--log", "own.log"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<std::string, int>> scores;
    std::string log = read_file(folder / "own.log");
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        nlohmann::json line = nlohmann::json::parse(log.substr(at, end - at));
        if (line["event"] != "game_over") continue;
        for (std::size_t p = 0; p < line["players"].size(); ++p)
            scores.emplace_back(line["players"][p], int(line["scores"][p]));
    }
    return scores;
}

class WorldTable : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(server.start()); }
    HttpAnswer send(const std::string& replay) { return http_request(server.port(), "POST", "/replays", replay); }
    ScratchDirectory folder;
    TestServer server{folder.path / "data"};
};

TEST_F(WorldTable, EachKindOfReplayIsEnteredOrRefusedWithItsReason) {
    const std::string game = recorded_game(folder.path, clock_of(1), {"Ann"});
    const int ann = own_scores(folder.path, game)[0].second;
    // A fake table of the recording's own, read at Game Over: the world
    // table takes the scores of the game, never a table a replay carries.
    const std::string fake = edited(recorded_game(folder.path, clock_of(2), {"Bob"}), "honours", 0,
                                    [](std::string line) {
                                        return line.substr(0, line.find(' ', 8)) +
                                               " 5a6564202020202020202020202033303020";
                                    });
    const int bob = own_scores(folder.path, fake)[0].second;
    const std::string cy = recorded_game(folder.path, clock_of(3), {"Cy"});
    struct Case {
        const char* what;
        std::string replay;
        int status;
        const char* reason;
    } cases[] = {
        {"a good replay", game, 201, "\"entered\""},
        {"the same again", game, 409, "has this replay's games already"},
        {"a table edited by hand", fake, 201, "\"entered\""},
        {"a line of nonsense", edited(cy, "await", 10, [](std::string) { return "await 12 x 78:0"; }), 422,
         "the replay is damaged: line 13"},
        {"not a replay", "GIF89a\n", 422, "the replay is damaged"},
        {"a key changed", edited(cy, "await", 3, [](std::string line) { return line + " 83:0"; }), 422,
         "out of step"},
        {"a wait moved", edited(cy, "await", 5, later_wait), 422, "out of step"},
        {"no Game Over", cy.substr(0, edited(cy, "await", 8, [](std::string) { return "@"; }).find("@")), 422,
         "reaches no Game Over"},
        {"too long", cy + std::string((1 << 20) - cy.size() + 1, '\n'), 413, "too long"},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = send(c.replay);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_NE(answer.body.find(c.reason), std::string::npos) << c.what << ": " << answer.body;
        if (c.status != 201) {
            EXPECT_TRUE(one_line(answer.body)) << c.what << ": " << answer.body;
        }
    }
    nlohmann::json entries = world_entries(server);
    ASSERT_EQ(entries.size(), 2U) << entries.dump();
    std::map<std::string, int> scores;
    for (auto& entry : entries) scores[entry["name"]] = entry["score"];
    EXPECT_EQ(scores, (std::map<std::string, int>{{"Ann", ann}, {"Bob", bob}}));
    // Each entry's replay is the one that proved it.
    for (auto& entry : entries) {
        HttpAnswer replay = http_request(server.port(), "GET", entry["replay"]);
        EXPECT_EQ(replay.body, entry["name"] == "Ann" ? game : fake);
    }
}

// Many replays, some damaged, some edited, some repeated, sent from several
// clients at once: the table holds exactly what the game's own runs give,
// each game once; and its best fifteen are the table one machine would hold
// after playing the same games in the same order.
TEST_F(WorldTable, ManyReplaysEnterEachGameOnceAndTheBestFifteenAreTheGamesOwnTable) {
    const std::vector<std::string> names = {"Ann", "Bob", "Cy",  "Dee", "Eve", "Fay", "Gus", "Hal", "Ida",
                                            "Jo",  "Kim", "Lee", "Mo",  "Ned", "Oz",  "Pam", "ann", "Quy"};
    std::vector<std::string> good;
    std::multiset<std::pair<std::string, int>> expected;
    for (int n = 0; n < 24; ++n) {
        std::vector<std::string> players = {names[n % names.size()]};
        if (n % 5 == 0) players.push_back(names[(n * 7 + 3) % names.size()]);
        good.push_back(recorded_game(folder.path, clock_of(100 + n * 37), players));
        for (const auto& score : own_scores(folder.path, good.back()))
            if (score.second > 0) expected.insert(score);
    }
    // In order, one at a time: the order the local table saw them.
    for (const std::string& replay : good) ASSERT_EQ(send(replay).status, 201);
    const std::string local_table = read_file(folder.path / "keglarix.scr");
    ASSERT_EQ(local_table.size(), 240U);
    HttpAnswer table = http_request(server.port(), "GET", "/honours.scr");
    EXPECT_EQ(table.status, 200);
    EXPECT_EQ(table.body, local_table);

    // Then again from four clients at once, each game twice, among damaged ones.
    std::vector<std::string> again;
    for (const std::string& replay : good) {
        again.push_back(replay);
        again.push_back(replay.substr(0, replay.size() - 3));
    }
    std::atomic<int> entered{0}, refused{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            for (std::size_t i = std::size_t(c); i < again.size(); i += 4) {
                int status = send(again[i]).status;
                (status == 201 ? entered : refused) += 1;
            }
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(refused, int(again.size()));

    std::multiset<std::pair<std::string, int>> listed;
    int last = 301;
    for (auto& entry : world_entries(server)) {
        listed.emplace(entry["name"], entry["score"]);
        EXPECT_LE(int(entry["score"]), last) << "best first";
        last = entry["score"];
        EXPECT_EQ(entry["proof"], "replay");
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(http_request(server.port(), "GET", "/honours.scr").body, local_table);
    // And so it stays when the server starts again.
    server.kill();
    ASSERT_NO_FATAL_FAILURE(server.start());
    EXPECT_EQ(http_request(server.port(), "GET", "/honours.scr").body, local_table);
}

// The world table's file is one the game itself shows on its honours screen.
TEST_F(WorldTable, TheGameShowsTheWorldTableOnItsOwnHonoursScreen) {
    ASSERT_EQ(send(recorded_game(folder.path, clock_of(7), {"Ann", "Bob"})).status, 201);
    write_file(folder.path / "world.scr", http_request(server.port(), "GET", "/honours.scr").body);
    write_file(folder.path / "show.txt", "key N N\nkey S\ndump\nquit\n");
    ProgramRun run = run_keglarix(folder.path, {"--headless", "--script", "show.txt", "--honours", "world.scr"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, score] : own_scores(folder.path, read_file(folder.path / "game.rec")))
        EXPECT_NE(run.out.find(name + std::string(12 - name.size(), ' ')), std::string::npos) << run.out;
}

// A game finished in a room goes in as the server's own run gave it; its
// player's recording of it, sent later, is the same game.
TEST_F(WorldTable, AGameFinishedInARoomIsEnteredAsProvenByTheServersRun) {
    const std::string code = make_room(server);
    ASSERT_FALSE(code.empty());
    const std::string replay = http_request(server.port(), "GET", "/rooms/" + code + "/replay").body;
    write_file(folder.path / "seat.txt", seat_scripts(replay_clock(replay), 1)[0]);
    ProgramRun run = run_keglarix(folder.path, {"--headless", "--script", "seat.txt", "--join",
                                                server.url() + "/rooms/" + code, "--record", "seat.rec"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto scores = own_scores(folder.path, read_file(folder.path / "seat.rec"));
    ASSERT_EQ(scores.size(), 1U);
    nlohmann::json entries;
    ASSERT_TRUE(eventually([&] { return (entries = world_entries(server)).size() == 1; })) << entries.dump();
    EXPECT_EQ(entries[0]["name"], scores[0].first);
    EXPECT_EQ(entries[0]["score"], scores[0].second);
    EXPECT_EQ(entries[0]["proof"], "room");
    EXPECT_EQ(entries[0]["room"], code);
    EXPECT_EQ(send(read_file(folder.path / "seat.rec")).status, 409);
}

// The program sends a replay and says by its status what became of it.
TEST_F(WorldTable, TheProgramSubmitsAReplayAndItsStatusSaysWhatBecameOfIt) {
    write_file(folder.path / "good.rec", recorded_game(folder.path, clock_of(9), {"Dee"}));
    write_file(folder.path / "bad.rec", "KEGLARIX replay 3\nclock 0\nawait x\n");
    struct Case {
        const char* file;
        int status;
        const char* says;
    } cases[] = {
        {"good.rec", 0, "\"entered\""},
        {"good.rec", 4, "has this replay's games already"},
        {"bad.rec", 3, "the replay is damaged: line 3"},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_keglarix(folder.path, {"--submit", server.url(), c.file});
        EXPECT_EQ(run.status, c.status) << c.file << ": " << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.file << ": " << run.out;
    }
    ASSERT_EQ(world_entries(server).size(), 1U);
    ProgramRun nowhere = run_keglarix(folder.path, {"--submit", "http://127.0.0.1:1", "good.rec"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_TRUE(one_line(nowhere.err)) << nowhere.err;
}

// A checker that tries to write files and to make processes is stopped, and
// one that runs past its processor time is refused as too long.
TEST(WorldChecks, TheCheckersRunWritesNothingAndIsHeldToItsProcessorTime) {
    ScratchDirectory folder;
    write_file(folder.path / "escape.sh",
               "#!/bin/sh\n"
               "echo escaped > " +
                   (folder.path / "written").string() +
                   "\n"
                   "echo here > here\n"
                   "/bin/true && echo forked > " +
                   (folder.path / "forked").string() +
                   "\n"
                   "echo '{\"t\": 1.000, \"event\": \"game_over\", \"players\": [\"Sly\"], \"scores\": [300]}'\n");
    write_file(folder.path / "spin.sh", "#!/bin/sh\nwhile :; do :; done\n");
    std::filesystem::permissions(folder.path / "escape.sh", std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder.path / "spin.sh", std::filesystem::perms::owner_all);
    const std::string replay = "KEGLARIX replay 3\nclock 0\n";
    {
        TestServer escaping(folder.path / "data1", {"--checker", (folder.path / "escape.sh").string()});
        ASSERT_NO_FATAL_FAILURE(escaping.start());
        http_request(escaping.port(), "POST", "/replays", replay);
        EXPECT_FALSE(std::filesystem::exists(folder.path / "written"));
        EXPECT_FALSE(std::filesystem::exists(folder.path / "forked"));
        EXPECT_FALSE(std::filesystem::exists(folder.path / "data1" / "checks" / "here"));
    }
    TestServer spinning(folder.path / "data2", {"--checker", (folder.path / "spin.sh").string()});
    ASSERT_NO_FATAL_FAILURE(spinning.start());
    HttpAnswer answer = http_request(spinning.port(), "POST", "/replays", replay);
    EXPECT_EQ(answer.status, 413);
    EXPECT_NE(answer.body.find("too long: its run took more than 2 s of processor time"), std::string::npos)
        << answer.body;
}

}  // namespace
