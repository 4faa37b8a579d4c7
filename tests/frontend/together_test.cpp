// A client of a room against a server of the test's own that confirms each
// key the client sends with the stream up to it, as a server behind the
// client's game does.
#include <gtest/gtest.h>

#include <deque>

#include "frontend/together.h"
#include "seat_scripts.h"

namespace {

constexpr std::int64_t clock_of_test = 36'000'000'000'000;

class ConfirmingServer : public RoomLink {
public:
    explicit ConfirmingServer(const std::string& replay) {
        for (const ReplayEvent& event : parse_replay(replay, "room").events) stream_.push_back(replay_line(event));
    }
    void send_keys(const std::vector<Key>&, std::int64_t, bool) override {
        ++sent;
        RoomNews news;
        // Every event up to this key's, the table reads before it among them.
        while (next_ < stream_.size()) {
            const std::string& line = stream_[next_++];
            const bool key = line.starts_with("await") || line.starts_with("busy");
            news.events.push_back(line);
            if (key) break;
        }
        batches_.push_back(news);
    }
    RoomNews news(bool wait) override {
        if (batches_.empty()) {
            // A client waiting for news that never come would hang.
            if (wait) throw ProgramEnd{99, "the client waits for news that never come"};
            return {};
        }
        RoomNews news = batches_.front();
        batches_.pop_front();
        return news;
    }
    int sent = 0;

private:
    std::vector<std::string> stream_;
    std::size_t next_ = 0;
    std::deque<RoomNews> batches_;
};

RoomView solo_view() {
    return RoomView{1, 1, replay_head(clock_of_test), clock_of_test};
}

// The host alone: the table read at Game Over reaches the client after its
// next key has gone into its game; that read is the game's own, so the game
// plays through once, each key sent once.
TEST(Together, ATableReadHeardAfterTheClientsNextKeyLeavesItInStep) {
    SeatGame game = seat_game(clock_of_test, 1);
    ASSERT_NE(game.replay.find("\nhonours "), std::string::npos);
    ConfirmingServer server(game.replay);
    JoinedFrontEnd client(parse_script(game.scripts[0], "seat1.txt"), server, solo_view(), nullptr);
    ProgramEnd end = run_joined_game(client);
    EXPECT_EQ(end.status, 0) << end.message;
    EXPECT_EQ(client.runs(), 1);
    EXPECT_EQ(std::size_t(server.sent), parse_replay(game.replay, "room").events.size() - 1);
}

}  // namespace
