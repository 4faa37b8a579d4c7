// A client of a room against a server of the test's own that confirms each
// key the client sends with the stream up to it, as a server behind the
// client's game does.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "frontend/together.h"
#include "seat_scripts.h"

namespace {

constexpr std::int64_t clock_of_test = 36'000'000'000'000;

class ConfirmingServer : public RoomLink {
public:
    explicit ConfirmingServer(const std::string& replay) {
        for (const ReplayEvent& event : parse_replay(replay, "room").events) stream_.push_back(replay_line(event));
    }
    void send_keys(const std::vector<Key>&, std::int64_t, bool, std::uint64_t) override {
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

// A link that keeps what the client sends, and brings it the news the test sets.
class ScriptedLink : public RoomLink {
public:
    struct Sent {
        std::uint64_t number;
        std::string keys;
        std::int64_t at_ns;
        bool operator==(const Sent&) const = default;
    };
    void send_keys(const std::vector<Key>& keys, std::int64_t at_ns, bool, std::uint64_t number) override {
        std::string text;
        for (const Key& key : keys) text += key_text(key);
        sent.push_back({number, text, at_ns});
    }
    RoomNews news(bool) override { return std::exchange(next, RoomNews{}); }
    std::vector<Sent> sent;
    RoomNews next;
};

// The client's own moves, reached from the test: keys given, news taken.
class ProbedClient : public JoinedFrontEnd {
public:
    using JoinedFrontEnd::give_keys;
    using JoinedFrontEnd::JoinedFrontEnd;
    using JoinedFrontEnd::take_news;
};

// Keys still on their way when the client's game falls out of step (here a
// refusal of the one before) outlive the run, and go again, exactly those the
// server has not dealt with, each time the link joins again.
TEST(Together, KeysInFlightWhenTheGameFallsOutOfStepGoAgainAfterARejoin) {
    ScriptedLink link;
    ProbedClient client(parse_script("", "seat1.txt"), link, solo_view(), nullptr);
    client.restart();
    for (const char* key : {"13:28", "121:21", "110:49"}) client.give_keys({*parse_key(key)}, true);
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[2].number, 3u);

    link.next.refusals = {"the keyboard is seat 2's now, not seat 1's"};
    link.next.taken = 2;
    EXPECT_THROW(client.take_news(false), OutOfStep);
    client.restart();
    // The server lost and started again had stored only the first keys; the
    // refused ones are not sent again, the third are.
    link.next.rejoined = true;
    link.next.taken = 1;
    client.take_news(false);
    ASSERT_EQ(link.sent.size(), 4u);
    EXPECT_EQ(link.sent[3], link.sent[2]);

    // Once the server has said it took them, they never go again.
    link.next.taken = 3;
    client.take_news(false);
    link.next.rejoined = true;
    client.take_news(false);
    EXPECT_EQ(link.sent.size(), 4u);
    // Keys given after go on from the room's count.
    client.give_keys({*parse_key("13:28")}, true);
    EXPECT_EQ(link.sent.back().number, 4u);
}

}  // namespace
