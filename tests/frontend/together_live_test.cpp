// A live client of a room watching a game on a real clock of the test's
// own: the room's events reach it a little after they were pressed, and it
// shows the game in real time, in step with the stream, without running it
// again; held for a while, it runs unseen to where the room has got to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

#include "control/game_log.h"
#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "frontend/script.h"
#include "frontend/together.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t clock_of_test = 10 * 3600 * 1000 * ms;
// How long an event takes from the player's key to this client.
constexpr std::int64_t latency_ns = 60 * ms;

// Two players, a curve pushed while a ball rolls, then Esc Y and the way out.
const char* const game_script =
    "key n n 2\n"
    "type Ann\nkey Enter\ntype Bob\nkey Enter\n"
    "key y 5 n\n"
    "wait 1\n"
    "key Enter\nkey Up Up Enter\npush Left\nwait 3\nkey Enter\n"
    "key Enter\nkey Down Enter\nwait 2\nkey Enter\n"
    "key Esc y Enter\n";

struct Room {
    std::string replay, log;
};

// The room's game as its server runs it: the replay and the log.
Room room_game() {
    std::string table;
    record_file_source = [&] { return RecordFileRead{table, ""}; };
    record_file_sink = [&](const std::string& contents) { table = contents; };
    HeadlessFrontEnd scripted(parse_script(game_script, "room.txt"));
    std::FILE* replay = std::fopen("room.replay", "wb");
    std::FILE* log = std::fopen("room.log", "wb");
    RecordingFrontEnd recorder(scripted, replay, clock_of_test);
    open_game_log(log);
    ProgramEnd end = run_program(clock_of_test, recorder);
    open_game_log(nullptr);
    std::fclose(log);
    std::fclose(replay);
    record_file_source = nullptr;
    record_file_sink = nullptr;
    EXPECT_EQ(end.status, 0) << end.message;
    return {read_file("room.replay"), read_file("room.log")};
}

// A real clock that moves on by each wait, woken early by what is due: an
// event reaching the client, a hold beginning or ending.
class ClockedRoom : public RealTimeHooks, public RoomLink {
public:
    explicit ClockedRoom(const std::string& replay) {
        for (const ReplayEvent& event : parse_replay(replay, "room").events) {
            const std::int64_t pressed = event.kind == ReplayEvent::await ? event.until_ns : event.at_ns;
            arriving_.push_back({pressed + latency_ns, replay_line(event)});
            wakes_.insert(pressed + latency_ns);
            pressed_.push_back(pressed);
        }
    }
    void hold_between(std::int64_t from_ns, std::int64_t to_ns) {
        hold_from_ = from_ns;
        hold_to_ = to_ns;
        wakes_.insert(from_ns);
        wakes_.insert(to_ns);
    }
    std::int64_t real_now_ns() const override { return now_; }
    void wait_for_input(std::int64_t timeout_ns, bool) override {
        const std::int64_t until = timeout_ns == no_timeout_ns ? timeout_ns : now_ + timeout_ns;
        auto wake = wakes_.upper_bound(now_);
        if (wake != wakes_.end() && *wake <= until) now_ = *wake;
        else if (until == no_timeout_ns) throw ProgramEnd{99, "the client waits for what never comes"};
        else now_ = until;
        take_input();
    }
    void take_input() override {
        const bool holding = now_ >= hold_from_ && now_ < hold_to_;
        if (holding && !runner->held()) runner->hold(hold_paused, hold_from_);
        if (!holding && runner->held()) runner->release(hold_paused);
    }
    std::int64_t present(bool busy) override {
        if (busy) shown_busy.push_back({now_, game_time_ns()});
        return 0;
    }
    void play_tones(const std::vector<Tone>&, std::int64_t) override {}

    void send_keys(const std::vector<Key>&, std::int64_t, bool, std::uint64_t) override {
        ADD_FAILURE() << "a watcher sent keys";
    }
    RoomNews news(bool) override {
        RoomNews news;
        while (!arriving_.empty() && arriving_.front().first <= now_) {
            news.events.push_back(arriving_.front().second);
            arriving_.pop_front();
        }
        return news;
    }
    // When the latest key that has reached the client by real time `ns` was pressed.
    std::int64_t pressed_by(std::int64_t ns) const {
        std::int64_t latest = 0;
        for (std::int64_t pressed : pressed_)
            if (pressed + latency_ns <= ns) latest = std::max(latest, pressed);
        return latest;
    }

    RealTimeRunner* runner = nullptr;
    // The pictures shown while the game was busy: real time, game time.
    std::vector<std::pair<std::int64_t, std::int64_t>> shown_busy;

private:
    std::int64_t now_ = 0;
    std::deque<std::pair<std::int64_t, std::string>> arriving_;
    std::set<std::int64_t> wakes_;
    std::vector<std::int64_t> pressed_;
    std::int64_t hold_from_ = -1;
    std::int64_t hold_to_ = -1;
};

struct Watched {
    ProgramEnd end;
    std::string log;
    int runs = 0;
};

// A watcher's client (seat 0 of a room of two) plays the room's events.
Watched watch(ClockedRoom& room) {
    RealTimeRunner runner(room, Pacing{});
    room.runner = &runner;
    Watched watched;
    std::FILE* log = std::fopen("watcher.log", "wb");
    open_game_log(log);
    {
        LiveJoinedFrontEnd client(runner, room, RoomView{0, 2, replay_head(clock_of_test), clock_of_test}, nullptr,
                                  {nullptr, nullptr, [&] { ++watched.runs; }});
        watched.end = run_joined_game(client);
    }
    open_game_log(nullptr);
    std::fclose(log);
    watched.log = read_file("watcher.log");
    return watched;
}

class LiveClient : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
    ScratchDirectory dir_{ScratchDirectory::entered};
};

TEST_F(LiveClient, AWatcherShowsTheRoomsGameInRealTimeInStepWithTheStream) {
    const Room game = room_game();
    ASSERT_NE(game.replay.find("\nbusy "), std::string::npos) << "the game has a key pressed while it is busy";
    ClockedRoom room(game.replay);
    const Watched watched = watch(room);
    EXPECT_EQ(watched.end.status, 0) << watched.end.message;
    EXPECT_EQ(watched.log, game.log);
    // Once from the start: the key pressed while the ball rolled came before
    // the watcher's game got there.
    EXPECT_EQ(watched.runs, 1);
    // In real time: while the game moves, the picture shows it a little
    // behind the room's (the network's delay and the watcher's own lag).
    ASSERT_FALSE(room.shown_busy.empty());
    for (const auto& [real, game_time] : room.shown_busy) {
        EXPECT_LE(game_time, real + 50 * ms);
        EXPECT_GE(game_time, real - 400 * ms);
    }
}

TEST_F(LiveClient, AWatcherHeldForAWhileRunsUnseenToWhereTheRoomHasGot) {
    const Room game = room_game();
    ClockedRoom room(game.replay);
    const std::int64_t hold_from = 3000 * ms, hold_to = 9000 * ms;
    room.hold_between(hold_from, hold_to);
    const Watched watched = watch(room);
    EXPECT_EQ(watched.end.status, 0) << watched.end.message;
    EXPECT_EQ(watched.log, game.log);
    EXPECT_EQ(watched.runs, 1);
    // The first picture after the hold shows the game where the room was,
    // past every key heard meanwhile, not where the watcher had stopped.
    ASSERT_GT(room.pressed_by(hold_to), hold_from + 1000 * ms) << "keys were pressed during the hold";
    auto after = std::find_if(room.shown_busy.begin(), room.shown_busy.end(),
                              [&](const auto& shown) { return shown.first > hold_to; });
    ASSERT_NE(after, room.shown_busy.end());
    EXPECT_GE(after->second, room.pressed_by(hold_to));
}

}  // namespace
