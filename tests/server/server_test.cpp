// keglarix-server with headless clients: whole games played from several
// seats, the server killed and started again mid-game, and bad clients.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <regex>

#include "server_fixture.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The clients of one room, one a seat, each playing its script headless with
// a log and a recording of its own.
class Seats {
public:
    // Seat 2 may reach the server at another address (through a link).
    Seats(const std::filesystem::path& folder, const TestServer& server, const std::string& code, int seats,
          std::string second_url = "")
        : folder_(folder) {
        std::string replay = http_request(server.port(), "GET", "/rooms/" + code + "/replay").body;
        std::vector<std::string> scripts = seat_scripts(replay_clock(replay), seats);
        for (int seat = 1; seat <= seats; ++seat) {
            const std::string name = "seat" + std::to_string(seat);
            const std::string url = seat == 2 && !second_url.empty() ? second_url : server.url();
            write_file(folder / (name + ".txt"), scripts[seat - 1]);
            clients_.push_back(
                std::make_unique<ChildProgram>(keglarix_command({"--headless", "--script", name + ".txt", "--join",
                                                                 url + "/rooms/" + code, "--log", name + ".log",
                                                                 "--record", name + ".rec"}),
                                               folder));
            // Seats go in the order the clients join.
            const std::string joined = "seat " + std::to_string(seat) + " in room " + code;
            EXPECT_TRUE(clients_.back()->says(joined)) << clients_.back()->err();
        }
    }
    // Waits for every client's end (a minute at most); each must end normally.
    void finish() {
        for (auto& client : clients_) {
            const bool ended = client->ends_within();
            ProgramRun run = client->finish(!ended);
            EXPECT_TRUE(ended) << "a client never ended: " << run.err;
            EXPECT_EQ(run.status, 0) << run.err;
        }
    }
    std::string log(int seat) const { return read_file(folder_ / ("seat" + std::to_string(seat) + ".log")); }
    std::string record(int seat) const { return read_file(folder_ / ("seat" + std::to_string(seat) + ".rec")); }
    std::string err(int seat) const { return clients_[seat - 1]->err(); }
    bool says(int seat, const std::string& text) const { return clients_[seat - 1]->says(text); }

private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<ChildProgram>> clients_;
};

// Every client heard the server's replay, and its log is the replay's log.
void expect_one_game(const std::filesystem::path& folder, const TestServer& server, const std::string& code,
                     const Seats& seats, int count) {
    HttpAnswer replay = http_request(server.port(), "GET", "/rooms/" + code + "/replay");
    ASSERT_EQ(replay.status, 200);
    write_file(folder / "room.rec", replay.body);
    ProgramRun replayed = run_keglarix(folder, {"--headless", "--replay", "room.rec", "--log", "room.log"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const std::string room_log = read_file(folder / "room.log");
    EXPECT_NE(room_log.find("\"event\": \"game_over\""), std::string::npos);
    for (int seat = 1; seat <= count; ++seat) {
        EXPECT_EQ(seats.record(seat), replay.body) << "seat " << seat;
        EXPECT_EQ(seats.log(seat), room_log) << "seat " << seat;
    }
}

// A server of the test's own, started, in a folder of the test's.
class ServerTest : public testing::Test {
protected:
    void SetUp() override { server.start(); }
    ScratchDirectory folder;
    TestServer server{folder.path / "data"};
};

using Recovery = ServerTest;
using Abuse = ServerTest;
class WholeGame : public ServerTest, public testing::WithParamInterface<int> {};

TEST_P(WholeGame, EveryClientsLogIsTheLogOfTheRoomsReplay) {
    const std::string code = make_room(server);
    ASSERT_FALSE(code.empty());
    Seats seats(folder.path, server, code, GetParam());
    seats.finish();
    expect_one_game(folder.path, server, code, seats, GetParam());
    // The finished game is in the room's table, in the game's own 240 bytes.
    HttpAnswer table = http_request(server.port(), "GET", "/rooms/" + code + "/honours.scr");
    EXPECT_EQ(table.status, 200);
    ASSERT_EQ(table.body.size(), 240u);
    std::vector<std::string> names;
    for (std::size_t record = 0; record < 15; ++record) names.push_back(table.body.substr(record * 16, 3));
    EXPECT_NE(std::find(names.begin(), names.end(), "Ann"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Bob"), names.end());
}

INSTANTIATE_TEST_SUITE_P(Seats, WholeGame, testing::Values(2, 4));

// kill -9 of the server in the middle of the game, then a start again on the
// same store: the clients join again by themselves, say so, and the game
// goes on from the last key the server took.
TEST_F(Recovery, AGameGoesOnAfterTheServerIsKilledAndStartedAgain) {
    const std::string code = make_room(server);
    Seats seats(folder.path, server, code, 2);
    // Well into the game: the frames are being bowled.
    ASSERT_TRUE(eventually([&] {
        return lines_of(http_request(server.port(), "GET", "/rooms/" + code + "/replay").body).size() > 40;
    }));
    server.kill();
    server.start();
    seats.finish();
    expect_one_game(folder.path, server, code, seats, 2);
    for (int seat = 1; seat <= 2; ++seat) {
        EXPECT_NE(seats.err(seat).find("lost the server"), std::string::npos) << seats.err(seat);
        EXPECT_NE(seats.err(seat).find("back in room " + code), std::string::npos) << seats.err(seat);
    }
}

// How many events of keys a room's replay holds.
std::size_t key_events(const TestServer& server, const std::string& code) {
    const std::string replay = http_request(server.port(), "GET", "/rooms/" + code + "/replay").body;
    std::size_t count = 0;
    for (const std::string& line : lines_of(replay))
        count += line.starts_with("await ") || line.starts_with("busy ");
    return count;
}

// A seat's numbered keys are taken once, however often they come (a client
// sends again what the server has not said it took), and the server says how
// many it has dealt with: after each, and to the seat joining again, across a
// kill -9.
TEST_F(Recovery, NumberedKeysAreTakenOnceAndTheirCountOutlivesTheServer) {
    const std::string code = make_room(server);
    const std::string no = R"({"keys": ["110:49"], "t": 0, "wait": true, "n": )";
    std::string token;
    {
        RawClient host(server.port(), code);
        host.send(R"({"join": {}})");
        const std::vector<std::string> joined = host.read_until("\"from\"");
        EXPECT_NE(joined.front().find("\"taken\":0"), std::string::npos) << joined.front();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(joined.front(), found, std::regex("\"token\":\"([0-9a-f]+)\"")));
        token = found[1];
        host.send(no + "1}");
        std::vector<std::string> heard = host.read_until("\"taken\"");
        EXPECT_EQ(heard.back(), R"({"taken":1})");
        ASSERT_GE(heard.size(), 2u);
        EXPECT_NE(heard[heard.size() - 2].find("110:49"), std::string::npos) << heard[heard.size() - 2];
        // The same keys again: no new event, the same word.
        host.send(no + "1}");
        EXPECT_EQ(host.read_until("\"taken\""), std::vector<std::string>{R"({"taken":1})"});
        EXPECT_EQ(key_events(server, code), 1u);
    }
    server.kill();
    server.start();
    RawClient again(server.port(), code);
    again.send(R"({"join": {"token": ")" + token + R"(", "have": 0}})");
    const std::vector<std::string> rejoined = again.read_until("\"from\"");
    EXPECT_NE(rejoined.front().find("\"taken\":1"), std::string::npos) << rejoined.front();
    again.send(no + "1}");
    EXPECT_EQ(again.read_until("\"taken\""), std::vector<std::string>{R"({"taken":1})"});
    again.send(no + "2}");
    EXPECT_EQ(again.read_until("\"taken\"").back(), R"({"taken":2})");
    EXPECT_EQ(key_events(server, code), 2u);
    // Unnumbered keys, as older pages send them, are taken as they come.
    again.send(R"({"keys": ["13:28"], "t": 0, "wait": true})");
    EXPECT_TRUE(eventually([&] { return key_events(server, code) == 3; }));
}

// A client's link to the server cut in the middle of the game, and restored:
// it says so, joins again, hears the stream from where it stood and plays on.
TEST_F(Recovery, AClientWhoseLinkIsCutAndRestoredPlaysOn) {
    const std::string code = make_room(server);
    CuttableLink link(server.port());
    Seats seats(folder.path, server, code, 2, link.url());
    ASSERT_TRUE(eventually([&] {
        return lines_of(http_request(server.port(), "GET", "/rooms/" + code + "/replay").body).size() > 40;
    }));
    link.cut();
    ASSERT_TRUE(seats.says(2, "lost the server")) << seats.err(2);
    link.restore();
    seats.finish();
    expect_one_game(folder.path, server, code, seats, 2);
    EXPECT_NE(seats.err(2).find("back in room " + code), std::string::npos) << seats.err(2);
}

// A client's first message after joining, and what the server says to it.
std::string reply_to(RawClient& client, const std::string& message) {
    client.send(message);
    return client.read();
}

TEST_F(Abuse, BadMessagesAreRefusedWithTheirReason) {
    const std::string code = make_room(server);
    RawClient host(server.port(), code);
    EXPECT_NE(reply_to(host, R"({"keys": ["13:28"], "t": 0, "wait": true})").find("join the room first"),
              std::string::npos);
    host.send(R"({"join": {}})");
    std::vector<std::string> joined = host.read_until("\"from\"");
    EXPECT_NE(joined.front().find("\"seat\":1"), std::string::npos) << joined.front();

    const struct {
        const char* message;
        const char* reason;
    } cases[] = {
        {"{\"keys\": [", "not JSON"},
        {"[1, 2]", "a message is a JSON object"},
        {R"({"chat": "hello"})", "a client sends only"},
        {R"({"keys": ["13:28"], "t": 0, "wait": true, "chat": 1})", "chat\\\" is no part of this message"},
        {"{\"keys\": [\"13:28\"], \"t\": 0, \"wait\": true, \"a\\nb\": 1}", R"(\"a\\nb\" is no part)"},
        {R"({"keys": ["Enter"], "t": 0, "wait": true})", "CHARACTER:SCAN"},
        {R"({"keys": [], "t": 0, "wait": true})", "one to fifteen keys"},
        {R"({"keys": ["13:28"], "t": -5, "wait": true})", "wants the game's time in nanoseconds"},
        {R"({"keys": ["13:28"], "t": 0, "wait": true, "n": 0})", "wants the keys' number, from 1"},
        {R"({"join": {}})", "joined already"},
    };
    for (const auto& bad : cases) {
        const std::string reply = reply_to(host, bad.message);
        EXPECT_NE(reply.find(bad.reason), std::string::npos) << bad.message << " -> " << reply;
    }

    // Text that is not UTF-8: in a binary message the reader refuses it; in a
    // text message the WebSocket itself does, closing with its code for it.
    host.send("{\"join\": {\"token\": \"\xff\xfe\"}}", true);
    EXPECT_NE(host.read().find("not JSON in UTF-8"), std::string::npos);
    RawClient garbled(server.port(), code);
    garbled.send("{\"join\": {\"token\": \"\xff\xfe\"}}");
    EXPECT_EQ(garbled.read(), "");
    EXPECT_EQ(garbled.close_code(), 1007);

    // The second seat's keys while the game asks the host.
    RawClient second(server.port(), code);
    second.send(R"({"join": {}})");
    second.read_until("\"from\"");
    second.send(R"({"keys": ["78:49"], "t": 0, "wait": true})");
    EXPECT_NE(second.read_until("refused").back().find("the keyboard is seat 1's now, not seat 2's"),
              std::string::npos);

    // A token that is no seat's of this room.
    RawClient stranger(server.port(), code);
    stranger.send(R"({"join": {"token": "0123456789abcdef0123456789abcdef"}})");
    EXPECT_NE(stranger.read_until("refused").back().find("no seat's in this room"), std::string::npos);
    EXPECT_EQ(stranger.read(), "");

    // Past four seats, a client watches and has no keys to give.
    RawClient third(server.port(), code), fourth(server.port(), code), watcher(server.port(), code);
    for (RawClient* client : {&third, &fourth, &watcher}) {
        client->send(R"({"join": {}})");
        client->read_until("\"from\"");
    }
    EXPECT_NE(reply_to(watcher, R"({"keys": ["13:28"], "t": 0, "wait": true})").find("a watcher has no keys"),
              std::string::npos);
}

TEST_F(Abuse, OversizedAndFloodingClientsAreClosedWithTheirReason) {
    const std::string code = make_room(server);
    // The WebSocket closes with its code for a message too big.
    RawClient big(server.port(), code);
    big.send(std::string(2000, ' '));
    EXPECT_EQ(big.read(), "");
    EXPECT_EQ(big.close_code(), 1009);

    RawClient flood(server.port(), code);
    for (int i = 0; i < 400; ++i) flood.send(R"({"chat": 1})");
    std::vector<std::string> heard = flood.read_until("too many messages");
    EXPECT_NE(heard.back().find("too many messages"), std::string::npos);
    EXPECT_EQ(flood.read(), "");
    EXPECT_EQ(flood.close_reason(), "too many messages");
}

TEST_F(Abuse, AnAddressIsHeldToItsRoomsAndConnections) {
    // Rooms: twenty an hour from one address.
    std::string code;
    for (int i = 0; i < 20; ++i) ASSERT_FALSE((code = make_room(server)).empty());
    HttpAnswer refused = http_request(server.port(), "POST", "/rooms");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "too many rooms made from here\n");
    // Saying it forwards for another address helps a peer nobody trusts nothing.
    EXPECT_EQ(http_request(server.port(), "POST", "/rooms", "",
                           {{"X-Forwarded-For", "203.0.113.1"}, {"X-Real-IP", "203.0.113.2"}})
                  .status,
              429);

    // Connections: 64 open at once, then a plain refusal; one that goes makes
    // room for the next.
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 64; ++i) open.push_back(std::make_unique<RawClient>(server.port(), code));
    HttpAnswer full = http_request(server.port(), "GET", "/metrics");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, "too many connections from here\n");
    open.pop_back();
    EXPECT_TRUE(eventually([&] { return http_request(server.port(), "GET", "/metrics").status == 200; }));
}

// Behind a trusted proxy each client it forwards for is held to its own
// rooms and connections; the proxy itself to none.
TEST(TrustedProxy, EachClientBehindItIsHeldToItsOwnLimits) {
    ScratchDirectory folder;
    TestServer server(folder.path / "data", {"--trusted-proxy", "127.0.0.1", "--rooms-per-address", "1",
                                             "--connections-per-address", "2"});
    server.start();
    const std::vector<Header> ann{{"X-Forwarded-For", "203.0.113.1"}}, bob{{"X-Real-IP", "203.0.113.2"}};
    const HttpAnswer made = http_request(server.port(), "POST", "/rooms", "", ann);
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(http_request(server.port(), "POST", "/rooms", "", ann).status, 429);
    EXPECT_EQ(http_request(server.port(), "POST", "/rooms", "", bob).status, 201);
    EXPECT_EQ(http_request(server.port(), "POST", "/rooms").status, 201);

    const std::string code = made.body.substr(made.body.find(": \"") + 3, 8);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 2; ++i) open.push_back(std::make_unique<RawClient>(server.port(), code, ann));
    const HttpAnswer full = http_request(server.port(), "GET", "/metrics", "", ann);
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, "too many connections from here\n");
    // Others behind the proxy, and the proxy's own requests, still come in.
    for (int i = 0; i < 2; ++i) open.push_back(std::make_unique<RawClient>(server.port(), code, bob));
    EXPECT_EQ(http_request(server.port(), "GET", "/metrics").status, 200);
    open.erase(open.begin());
    EXPECT_TRUE(eventually([&] { return http_request(server.port(), "GET", "/metrics", "", ann).status == 200; }));
}

// Ten thousand connections opened and dropped leave the server serving: a
// room made after them plays.
TEST_F(Abuse, ConnectionsOpenedAndDroppedLeaveTheServerServing) {
    drop_connections(server.port(), 10000);
    const std::string code = make_room(server);
    ASSERT_FALSE(code.empty());
    RawClient host(server.port(), code);
    host.send(R"({"join": {}})");
    EXPECT_NE(host.read_until("\"from\"").front().find("\"seat\":1"), std::string::npos);
}

}  // namespace

namespace {

// A server that gives a room's connections a second of silence and an HTTP
// request a second to be sent and answered, serving a large file besides.
class Timeouts : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path / "site");
        write_file(folder.path / "site" / "large.bin", std::string(large_size, 'k'));
        server.start();
    }
    long timed_out() {
        const std::string metrics = http_request(server.port(), "GET", "/metrics").body;
        std::smatch found;
        if (!std::regex_search(metrics, found, std::regex("keglarix_connections_timed_out_total ([0-9]+)")))
            return -1;
        return std::stol(found[1]);
    }
    static constexpr std::size_t large_size = 32 << 20;
    ScratchDirectory folder;
    TestServer server{folder.path / "data",
                      {"--idle-timeout", "1", "--request-timeout", "1", "--site",
                       (folder.path / "site").string()}};
};

// A plain TCP connection to the server whose reads give up after ten
// seconds, so that a server that never closes fails the test.
class RawTcp {
public:
    explicit RawTcp(int port, int receive_buffer = 0) : socket_(io_) {
        socket_.open(tcp::v4());
        if (receive_buffer) socket_.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)));
        timeval ten_seconds{10, 0};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &ten_seconds, sizeof ten_seconds);
    }
    void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
    // Reads until the server ends the connection; how many bytes came, or -1
    // when it never ended it.
    long read_to_end() {
        std::array<char, 65536> buffer;
        long total = 0;
        for (;;) {
            beast::error_code error;
            total += long(socket_.read_some(asio::buffer(buffer), error));
            if (error == asio::error::eof || error == asio::error::connection_reset) return total;
            if (error) return -1;
        }
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
};

// Silence is closed: a room's connection that answers no ping, and an HTTP
// request that is never finished.
TEST_F(Timeouts, SilentConnectionsAreClosed) {
    const std::string code = make_room(server);
    RawClient silent(server.port(), code);
    silent.send(R"({"join": {}})");
    RawTcp half_request(server.port());
    half_request.send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(eventually([&] { return timed_out() >= 2; })) << timed_out();
    EXPECT_EQ(half_request.read_to_end(), 0);
    // What the room said before the silence, then the end.
    std::vector<std::string> heard = silent.read_until("no such message");
    EXPECT_NE(heard.front().find("\"seat\":1"), std::string::npos);
    EXPECT_EQ(heard.back(), "");
}

// A room's client that does not read, with 8 KB allowed to wait for it: the
// refusals of its own messages (each quoting what it sent) pile up until it
// is closed, saying why after what was on its way, while the host plays on.
TEST(SlowClient, IsClosedWithItsReasonOnceItsBacklogPassesTheBound) {
    ScratchDirectory folder;
    TestServer server(folder.path / "data", {"--send-backlog", "8"});
    server.start();
    const std::string code = make_room(server);
    RawClient host(server.port(), code);
    host.send(R"({"join": {}})");
    host.read_until("\"from\"");
    RawClient slow(server.port(), code, {}, 4096);
    slow.send(R"({"join": {}})");
    const std::string long_name(960, 'x');
    // Nearly as many as a connection may send at once (120, the join among
    // them): some 115 KB of refusals.
    constexpr int sent = 110;
    for (int i = 0; i < sent; ++i)
        slow.send(R"({"keys": ["13:28"], "t": 0, "wait": true, ")" + long_name + "\": 1}");
    const auto closed_slow = [&] {
        const std::string metrics = http_request(server.port(), "GET", "/metrics").body;
        return metrics.find("\nkeglarix_connections_timed_out_total 1\n") != std::string::npos;
    };
    EXPECT_TRUE(eventually(closed_slow));

    host.send(R"({"keys": ["110:49"], "t": 0, "wait": true, "n": 1})");
    EXPECT_EQ(host.read_until("\"taken\"").back(), R"({"taken":1})");
    std::vector<std::string> heard = slow.read_until("too slow");
    ASSERT_NE(heard.back(), "") << slow.close_reason() << " after " << heard.size()
                                << " messages: " << heard.front().substr(0, 300);
    EXPECT_NE(heard.back().find("too slow: the room's messages pile up"), std::string::npos);
    std::size_t refusals = 0;
    for (const std::string& message : heard) refusals += message.find(long_name) != std::string::npos;
    EXPECT_LT(refusals, std::size_t(sent));
    EXPECT_EQ(slow.read(), "");
    EXPECT_EQ(slow.close_reason(), "too slow: the room's messages pile up");
    // The room took the host's key, and a client joining now hears it.
    RawClient late(server.port(), code);
    late.send(R"({"join": {}})");
    EXPECT_NE(late.read_until("\"from\"").back().find("110:49"), std::string::npos);
}

// A reader too slow to take a large answer within the request's time is
// closed before it has it all.
TEST_F(Timeouts, ASlowReaderIsClosed) {
    RawTcp slow(server.port(), 4096);
    slow.send("GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(eventually([&] { return timed_out() >= 1; }));
    const long got = slow.read_to_end();
    EXPECT_GT(got, 0);
    EXPECT_LT(got, long(large_size));
}

}  // namespace
