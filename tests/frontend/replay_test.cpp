// Replays: a recorded run played back comes out the same, and a file that is
// not a replay is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "control/game_log.h"
#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "frontend/script.h"
#include "log_line.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

// A game of one player: set-up, two frames with a curve pushed while the
// ball rolls, then the script runs out.
const char* const game_script =
    "key n n\n"
    "type 1\n"
    "key Enter\n"
    "type Ann\n"
    "key Enter\n"
    "type 5\n"
    "key Enter n\n"
    "wait 1\n"
    "key Enter\n"
    "key Up Up Up Enter\n"
    "push Left\n"
    "wait 3\n"
    "key Enter Enter\n"
    "key Down Enter\n"
    "wait 5\n"
    "key Enter\n"
    "key Enter\n";

struct Outcome {
    ProgramEnd end;
    std::string log, screen;
    Picture picture;
};

// Runs the game in this process with the front end, from a fresh state, in
// the test's own directory (the honours file goes there).
Outcome play(FrontEnd& front_end, std::int64_t day_start_ns, const std::filesystem::path& log_path) {
    std::FILE* log = std::fopen(log_path.c_str(), "wb");
    open_game_log(log);
    Outcome outcome;
    outcome.end = run_program(day_start_ns, front_end);
    open_game_log(nullptr);
    std::fclose(log);
    outcome.log = read_file(log_path);
    outcome.screen = screen_text();
    outcome.picture = render_picture();
    return outcome;
}

class Replays : public ::testing::Test {
protected:
    ScratchDirectory dir_{ScratchDirectory::entered};
};

TEST_F(Replays, AScriptedGamePlayedBackComesOutTheSame) {
    const std::int64_t clock = 9 * 3600 * 1'000'000'000LL + 123'456'789;
    HeadlessFrontEnd scripted(parse_script(game_script, "game.txt"));
    std::FILE* file = std::fopen("game.replay", "wb");
    RecordingFrontEnd recorder(scripted, file, clock);
    Outcome live = play(recorder, clock, "live.log");
    std::fclose(file);
    EXPECT_EQ(live.end.status, 0) << live.end.message;
    const std::vector<LogLine> balls = log_events(live.log, "ball");
    EXPECT_TRUE(std::any_of(balls.begin(), balls.end(), [](const LogLine& ball) {
        return ball.text("curve") == "Left";  // the pushed key was read
    }));

    Replay replay = load_replay("game.replay");
    EXPECT_EQ(replay.day_start_ns, clock);
    ReplayFrontEnd player(replay);
    Outcome again = play(player, replay.day_start_ns, "again.log");
    EXPECT_EQ(again.end.status, 0) << again.end.message;
    EXPECT_EQ(again.log, live.log);
    EXPECT_EQ(again.screen, live.screen);
    EXPECT_EQ(again.picture.pixels, live.picture.pixels);
}

TEST_F(Replays, AGameThatDoesNotFollowTheReplayIsStoppedAtTheLineWhereTheyParted) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        // The first key of the game comes later than recorded.
        {"shifted.replay", "KEGLARIX replay 3\nclock 0\nawait 1 1 110:0\n"},
        // The game waits for a key where the recorded one read the table.
        {"early.replay", "KEGLARIX replay 3\nclock 0\nhonours 0 4a\nawait 259820000 259820000 110:0\n"},
    };
    for (const Case& c : cases) {
        write_file(c.name, c.text);
        ReplayFrontEnd player(load_replay(c.name));
        Outcome outcome = play(player, 0, "out.log");
        EXPECT_EQ(outcome.end.status, status_runtime_error) << c.name;
        EXPECT_NE(outcome.end.message.find(std::string(c.name) + ":3: the game is out of step"), std::string::npos)
            << outcome.end.message;
    }
}

TEST_F(Replays, WhatIsNotAReplayIsRefusedNamingIt) {
    struct Case {
        const char* name;
        std::string text;
        const char* complaint;
    } cases[] = {
        {"script.replay", "key Enter\n", "not a replay"},
        {"format1.replay", "KEGLARIX replay 1\nclock 5\nawait 10 10 12\n", "replay of format 1, which"},
        {"format2.replay", "KEGLARIX replay 2\nclock 5\nhonours\nawait 10 10 13:28\n",
         "replay of format 2, which"},
        {"noclock.replay", "KEGLARIX replay 3\nawait 0 0\n", "clock line must come first"},
        {"badclock.replay", "KEGLARIX replay 3\nclock 99999999999999999\n", "clock wants"},
        {"event.replay", "KEGLARIX replay 3\nclock 5\nawait 10 9\n", "not a replay event"},
        {"key.replay", "KEGLARIX replay 3\nclock 5\nbusy 10 13:300\n", "not a key"},
        {"odd.replay", "KEGLARIX replay 3\nclock 5\nhonours 10 4a6\n", "honours wants"},
        {"untimed.replay", "KEGLARIX replay 3\nclock 5\nhonours 4a\n", "honours wants"},
        {"uppercase.replay", "KEGLARIX replay 3\nclock 5\nhonours 10 4A\n", "honours wants"},
        {"more.replay", "KEGLARIX replay 3\nclock 5\nhonours 10 4a 4a\n", "honours wants"},
    };
    for (const Case& c : cases) {
        write_file(c.name, c.text);
        const ProgramEnd end = ending_of([&] { load_replay(c.name); });
        EXPECT_EQ(end.status, status_bad_argument) << c.name << " was taken";
        EXPECT_EQ(end.message.rfind(c.name, 0), 0u) << end.message;
        EXPECT_NE(end.message.find(c.complaint), std::string::npos) << end.message;
    }
}

TEST_F(Replays, CarriageReturnsAtLineEndsAreTaken) {
    const ProgramEnd end = ending_of([] {
        Replay replay = parse_replay("KEGLARIX replay 3\r\nclock 5\r\nhonours 7 4a\r\nbusy 10 13:28\r\n",
                                     "crlf.replay");
        throw ProgramEnd{0, std::to_string(replay.day_start_ns) + " " + replay.events[0].table + " " +
                                std::to_string(replay.events.size())};
    });
    EXPECT_EQ(end.message, "5 J 2");
}

// A replay read as it plays gives the events a whole parse gives, and refuses
// a bad line anywhere before the first event is played.
TEST_F(Replays, AReplayReadAsItPlaysGivesTheSameEventsAndRefusesTheSameLines) {
    const std::string text =
        "KEGLARIX replay 3\n# made by hand\nclock 28800000000000\nhonours 0\n\nawait 100 200 13:28 0:72\n"
        "busy 300 65:0\nhonours 400 4a\nwaiting 400 4b\nquit busy 500\n";
    const Replay whole = parse_replay(text, "r.replay");
    ReplayReader reader(std::make_shared<const std::string>(text), "r.replay");
    EXPECT_EQ(reader.day_start_ns(), whole.day_start_ns);
    for (const ReplayEvent& expected : whole.events) {
        const ReplayEvent* event = reader.current();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(replay_line(*event), replay_line(expected));
        EXPECT_EQ(event->line, expected.line);
        reader.advance();
    }
    EXPECT_EQ(reader.current(), nullptr);

    std::string bad = text;
    for (int i = 0; i < 3000; ++i) bad += "busy 600 13:28\n";
    bad += "busy 700 13:x\n";
    const ProgramEnd end = ending_of(
        [&] { ReplayReader(std::make_shared<const std::string>(bad), "bad.replay"); });
    EXPECT_EQ(end.status, status_bad_argument);
    EXPECT_EQ(end.message, "bad.replay:3011: not a key: \"13:x\"");
}

// Stands for another game ending while this one is played: before the given
// wait for a key, the table on the file system is replaced.
class TableChangedMeanwhile : public FrontEnd {
public:
    TableChangedMeanwhile(FrontEnd& inner, int wait, std::string table)
        : inner_(inner), wait_(wait), table_(std::move(table)) {}
    void await_key() override {
        if (++waits_ == wait_) write_file("keglarix.scr", table_);
        inner_.await_key();
    }
    void keep_pace() override { inner_.keep_pace(); }

private:
    FrontEnd& inner_;
    int wait_, waits_ = 0;
    std::string table_;
};

// A whole game of one player, no sound and no practice: set-up, then Enter
// at every wait.
std::string whole_game_script() {
    std::string script = "type N\ntype N\nkey Enter\ntype Al\nkey Enter\nkey 9\ntype N\n";
    for (int i = 0; i < 80; ++i) script += "key Enter\n";
    return script;
}

TEST_F(Replays, ATableChangedWhileRecordingIsPlayedBackAsTheGameReadIt) {
    const std::string first = std::string("Zed          200") + std::string(224, ' ');
    const std::string meanwhile = std::string("Bob          250") + std::string(224, ' ');
    write_file("keglarix.scr", first);
    HeadlessFrontEnd scripted(parse_script(whole_game_script() + "key S Enter\n", "game.txt"));
    TableChangedMeanwhile changer(scripted, 30, meanwhile);
    std::FILE* file = std::fopen("game.replay", "wb");
    Outcome live;
    {
        RecordingFrontEnd recorder(changer, file, 0);
        live = play(recorder, 0, "live.log");
    }
    std::fclose(file);
    ASSERT_EQ(live.end.status, 0) << live.end.message;
    ASSERT_NE(live.log.find("\"names\": [\"Bob\""), std::string::npos) << "the update read the changed table";

    std::filesystem::remove("keglarix.scr");
    EXPECT_EQ(first_table(read_file("game.replay"), "game.replay"), meanwhile);
    ReplayFrontEnd player(load_replay("game.replay"));
    Outcome again = play(player, 0, "again.log");
    EXPECT_EQ(again.end.status, 0) << again.end.message;
    EXPECT_EQ(again.log, live.log);
    EXPECT_EQ(again.screen, live.screen);
    EXPECT_FALSE(std::filesystem::exists("keglarix.scr")) << "the replay read or wrote the file system";
}

// A whole game of one player (no sound, no practice) on a table that holds one
// entry, recorded, then played back: in the same directory, elsewhere, and
// writing the table it ends with where asked.
TEST(ReplayedGame, PlaysAgainstTheTableItCarriesAndTouchesNoOther) {
    ScratchDirectory here, elsewhere;
    write_file(here.path / "game.txt", whole_game_script());
    const std::string before = std::string("Zed          200") + std::string(224, ' ');
    write_file(here.path / "keglarix.scr", before);
    ProgramRun recorded = run_keglarix(here.path, {"--headless", "--script", "game.txt", "--clock", "08:00:00",
                                                   "--record", "game.rec", "--log", "recorded.log"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string after = read_file(here.path / "keglarix.scr");
    ASSERT_NE(after, before) << "the recorded game should enter the table";
    std::filesystem::copy_file(here.path / "game.rec", elsewhere.path / "game.rec");

    ProgramRun again = run_keglarix(here.path, {"--headless", "--replay", "game.rec", "--log", "again.log"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(here.path / "again.log"), read_file(here.path / "recorded.log"));
    EXPECT_EQ(read_file(here.path / "keglarix.scr"), after) << "the replay wrote the table";

    ProgramRun away = run_keglarix(elsewhere.path, {"--headless", "--replay", "game.rec", "--log", "away.log"});
    EXPECT_EQ(away.status, 0) << away.err;
    EXPECT_EQ(read_file(elsewhere.path / "away.log"), read_file(here.path / "recorded.log"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path / "keglarix.scr"));

    ProgramRun saved = run_keglarix(elsewhere.path,
                                    {"--headless", "--replay", "game.rec", "--honours", "out.scr"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(read_file(elsewhere.path / "out.scr"), after);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path / "keglarix.scr"));

    // A file holding the table the replay starts from receives the one it
    // ends with; one holding another table is left as it is.
    write_file(elsewhere.path / "start.scr", before);
    ProgramRun onto = run_keglarix(elsewhere.path,
                                   {"--headless", "--replay", "game.rec", "--honours", "start.scr"});
    EXPECT_EQ(onto.status, 0) << onto.err;
    EXPECT_EQ(read_file(elsewhere.path / "start.scr"), after);
    const std::string other = std::string("Bob          250") + std::string(224, ' ');
    write_file(elsewhere.path / "other.scr", other);
    ProgramRun refused = run_keglarix(elsewhere.path,
                                      {"--headless", "--replay", "game.rec", "--honours", "other.scr"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(one_line(refused.err)) << refused.err;
    EXPECT_EQ(refused.err.rfind("keglarix: other.scr: holds another table", 0), 0u) << refused.err;
    EXPECT_EQ(read_file(elsewhere.path / "other.scr"), other);
}

}  // namespace
