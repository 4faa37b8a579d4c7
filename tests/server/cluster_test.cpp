// Three servers on one PostgreSQL behind nginx, playing through the faults
// a cluster meets: a server killed, the database stopped, a server cut off
// from the database. Each room's replay must equal what its clients heard.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "cluster_fixture.h"
#include "server_fixture.h"

namespace {

std::size_t lines_in(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// Waits for a condition for at most `limit`, looking every 20 ms: for what
// only asking a server tells.
bool within(std::chrono::seconds limit, const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The server says so on its error output, and its /healthz comes to answer `status`.
void expect_said_and_health(const TestServer& server, const std::string& said, int status) {
    EXPECT_TRUE(server.says(said, std::chrono::seconds(10))) << server.err();
    EXPECT_TRUE(within(std::chrono::seconds(5),
                       [&] { return http_request(server.port(), "GET", "/healthz").status == status; }));
}

// Players behind the balancer, each making rooms through it (nginx adds
// the address it saw, the test's own, to the one a player says it is):
// each server holds each player to its own three rooms an hour.
void expect_each_player_held_to_its_own_rooms(const TestBalancer& balancer) {
    const auto post_as = [&](const char* player) {
        return http_request(balancer.port(), "POST", "/rooms", "", {{"X-Forwarded-For", player}}).status;
    };
    int made = 0, status = 0;
    while (made < 10 && (status = post_as("203.0.113.1")) == 201) ++made;
    EXPECT_EQ(status, 429);
    EXPECT_LE(made, 9) << "three on each server at most";
    EXPECT_EQ(post_as("203.0.113.2"), 201);
}

// Two headless clients playing a room through the balancer, seat 2's
// through a link of its own, which the test cuts to hold the game at seat
// 2's turn while it brings a fault about, and restores after it.
class RoomGame {
public:
    RoomGame(const std::filesystem::path& folder, const TestBalancer& balancer, const std::string& code)
        : folder_(folder / code), balancer_(balancer), code_(code), link_(balancer.port()) {
        std::filesystem::create_directories(folder_);
        const std::string replay = http_request(balancer.port(), "GET", "/rooms/" + code + "/replay").body;
        std::vector<std::string> scripts = seat_scripts(replay_clock(replay), 2);
        for (int seat = 1; seat <= 2; ++seat) {
            const std::string name = "seat" + std::to_string(seat);
            const std::string url = seat == 2 ? link_.url() : balancer.url();
            write_file(folder_ / (name + ".txt"), scripts[seat - 1]);
            clients_.push_back(
                std::make_unique<ChildProgram>(keglarix_command({"--headless", "--script", name + ".txt", "--join",
                                                                 url + "/rooms/" + code, "--log", name + ".log",
                                                                 "--record", name + ".rec"}),
                                               folder_));
            const std::string joined = "seat " + std::to_string(seat) + " in room " + code;
            EXPECT_TRUE(clients_.back()->says(joined)) << clients_.back()->err();
        }
    }

    // Well into the game, held at seat 2's turn: its link is cut.
    void hold() {
        EXPECT_TRUE(eventually([&] { return lines_in(replay()) > 20; }));
        link_.cut();
    }
    void go_on() { link_.restore(); }
    std::string replay() const {
        return http_request(balancer_.port(), "GET", "/rooms/" + code_ + "/replay").body;
    }

    // Both clients end normally within a minute, each having heard the
    // room's replay, and each log is the replay's log.
    void expect_one_game() {
        for (auto& client : clients_) {
            if (!client->ends_within(std::chrono::seconds(60))) {
                ADD_FAILURE() << "room " << code_ << ": a client never ended: " << client->err();
                client->finish(true);
                continue;
            }
            ProgramRun run = client->finish();
            EXPECT_EQ(run.status, 0) << run.err;
        }
        const std::string room = replay();
        write_file(folder_ / "room.rec", room);
        ProgramRun replayed = run_keglarix(folder_, {"--headless", "--replay", "room.rec", "--log", "room.log"});
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        const std::string room_log = read_file(folder_ / "room.log");
        EXPECT_NE(room_log.find("\"event\": \"game_over\""), std::string::npos) << code_ << "\n"
                                                                                << err(1) << "\n"
                                                                                << err(2) << "\n"
                                                                                << room;
        for (int seat = 1; seat <= 2; ++seat) {
            const std::string name = "seat" + std::to_string(seat);
            EXPECT_EQ(read_file(folder_ / (name + ".rec")), room) << code_ << " " << name;
            EXPECT_EQ(read_file(folder_ / (name + ".log")), room_log) << code_ << " " << name;
        }
    }
    std::string err(int seat) const { return clients_[seat - 1]->err(); }

private:
    std::filesystem::path folder_;
    const TestBalancer& balancer_;
    std::string code_;
    CuttableLink link_;
    std::vector<std::unique_ptr<ChildProgram>> clients_;
};

// A PostgreSQL, three servers on it (the first, when asked, through a link
// the test can cut) and nginx in front of them.
class Cluster : public testing::Test {
protected:
    void start(bool first_through_link = false) {
        std::filesystem::create_directories(folder.path / "database");
        database = std::make_unique<TestDatabase>(folder.path / "database");
        const std::string address = database->new_database();
        ASSERT_FALSE(HasFailure());
        if (first_through_link) link = std::make_unique<CuttableLink>(database->port());
        std::vector<int> ports;
        for (int i = 0; i < 3; ++i) {
            std::string reached = address;
            if (i == 0 && link)
                reached = address.substr(0, address.rfind(':') + 1) + std::to_string(link->port()) +
                          address.substr(address.rfind('/'));
            std::filesystem::create_directories(folder.path / ("server" + std::to_string(i)));
            servers.push_back(std::make_unique<TestServer>(
                folder.path / ("server" + std::to_string(i)),
                std::vector<std::string>{"--database", reached, "--connections-per-address", "1000",
                                         "--rooms-per-address", "3", "--trusted-proxy", "127.0.0.1"}));
            servers.back()->start();
            ports.push_back(servers.back()->port());
        }
        balancer = std::make_unique<TestBalancer>(folder.path, ports);
        database_address = address;
    }

    // The address of the server holding the room's lease, as the database says.
    std::string holder_of(const std::string& code) {
        PGconn* connection = PQconnectdb(database_address.c_str());
        const char* values[] = {code.c_str()};
        PGresult* result = PQexecParams(connection,
                                        "select s.address from leases l join servers s on s.name = l.server "
                                        "where l.code = $1 and l.expires > now()",
                                        1, nullptr, values, nullptr, nullptr, 0);
        std::string holder = PQntuples(result) == 1 ? PQgetvalue(result, 0, 0) : "";
        PQclear(result);
        PQfinish(connection);
        return holder;
    }
    std::string address_of(int server) const { return "127.0.0.1:" + std::to_string(servers[server]->port()); }

    ScratchDirectory folder;
    std::unique_ptr<TestDatabase> database;
    std::string database_address;
    std::unique_ptr<CuttableLink> link;
    std::vector<std::unique_ptr<TestServer>> servers;
    std::unique_ptr<TestBalancer> balancer;
};

}  // namespace

// Rooms made on two servers, played through nginx; one of the servers is
// killed in the middle of its room's game. Another takes the room up from
// its stream, the clients join again through the same address, and both
// rooms finish with nothing the servers took lost.
TEST_F(Cluster, ARoomOfAServerKilledMidGameFinishesOnAnother) {
    start();
    ASSERT_FALSE(HasFailure());
    expect_each_player_held_to_its_own_rooms(*balancer);
    const std::string doomed = make_room(*servers[0]), kept = make_room(*servers[1]);
    EXPECT_EQ(holder_of(doomed), address_of(0));
    RoomGame doomed_game(folder.path, *balancer, doomed), kept_game(folder.path, *balancer, kept);
    doomed_game.hold();
    servers[0]->kill();
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
        const std::string holder = holder_of(doomed);
        return !holder.empty() && holder != address_of(0);
    })) << "nobody took the room up";
    doomed_game.go_on();
    doomed_game.expect_one_game();
    kept_game.expect_one_game();
    EXPECT_NE(doomed_game.err(1).find("lost the server"), std::string::npos) << doomed_game.err(1);
    EXPECT_NE(doomed_game.err(1).find("back in room " + doomed), std::string::npos) << doomed_game.err(1);
}

// The database stopped for ten seconds in the middle of a game: the servers
// say they wait for it, /healthz says so, and once it is back they go on.
// A server started meanwhile waits for it too, saying so now and then, and
// serves once it is back.
TEST_F(Cluster, TheServersWaitForADatabaseStoppedAndGoOn) {
    start();
    ASSERT_FALSE(HasFailure());
    RoomGame game(folder.path, *balancer, make_room(*servers[0]));
    game.hold();
    const auto stopped = std::chrono::steady_clock::now();
    database->stop();
    std::filesystem::create_directories(folder.path / "late");
    TestServer late(folder.path / "late", {"--database", database_address});
    late.launch();
    for (auto& server : servers) expect_said_and_health(*server, "the database does not answer", 503);
    EXPECT_TRUE(late.says("waiting for the database (", std::chrono::seconds(10))) << late.err();
    // The fault lasts its ten seconds whatever the servers did meanwhile.
    std::this_thread::sleep_until(stopped + std::chrono::seconds(10));
    database->start();
    game.go_on();
    game.expect_one_game();
    for (auto& server : servers) expect_said_and_health(*server, "the database answers again", 200);
    late.listening();
    ASSERT_FALSE(HasFailure());
    expect_said_and_health(late, "the database answers; going on", 200);
    EXPECT_FALSE(make_room(late).empty());
    // Said when it began to wait, and again at most every five seconds.
    const std::string said = late.err();
    std::size_t times = 0;
    for (std::size_t at = 0; (at = said.find("waiting for the database", at)) != std::string::npos; ++at) ++times;
    EXPECT_GE(times, 2U) << said;
    EXPECT_LE(times, 3U) << said;
    // A database that answers but refuses the server is no fault to wait out.
    ChildProgram refused({KEGLARIX_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data",
                          (folder.path / "late").string(), "--database", database_address + "_none"},
                         folder.path);
    EXPECT_TRUE(refused.ends_within(std::chrono::seconds(10)));
    const ProgramRun ended = refused.finish(true);
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("does not exist"), std::string::npos) << ended.err;
}

// The network between a server and the database cut in the middle of its
// room's game: the server stops serving the room before its lease runs
// out, another takes the room up, and the game finishes there. Once the
// network is back the first server is healthy again, the room not its.
TEST_F(Cluster, AServerCutOffFromTheDatabaseGivesItsRoomUp) {
    start(true);
    ASSERT_FALSE(HasFailure());
    const std::string code = make_room(*servers[0]);
    RoomGame game(folder.path, *balancer, code);
    game.hold();
    link->cut();
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
        const std::string holder = holder_of(code);
        return !holder.empty() && holder != address_of(0);
    })) << "nobody took the room up";
    // The first server runs no game any more, and finds no room to offer.
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] {
        return http_request(servers[0]->port(), "GET", "/metrics").body.find("keglarix_rooms 0\n") !=
               std::string::npos;
    }));
    EXPECT_EQ(http_request(servers[0]->port(), "GET", "/healthz").status, 503);
    EXPECT_EQ(http_request(servers[0]->port(), "GET", "/rooms/" + code + "/replay").status, 503);
    game.go_on();
    game.expect_one_game();
    link->restore();
    EXPECT_TRUE(within(std::chrono::seconds(10),
                       [&] { return http_request(servers[0]->port(), "GET", "/healthz").status == 200; }));
    EXPECT_NE(holder_of(code), address_of(0));
}
