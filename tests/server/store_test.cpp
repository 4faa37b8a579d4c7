// The same cases against every store the server can keep its rooms in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "cluster_fixture.h"
#include "server/store.h"
#include "server_fixture.h"
#include "test_files.h"

namespace {

struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<Store>(const std::filesystem::path& folder)> open;
};

// One PostgreSQL for the whole program, a database of its own for each test.
TestDatabase& shared_database() {
    static ScratchDirectory folder;
    static TestDatabase database(folder.path);
    return database;
}

const StoreKind sqlite_kind{"SQLite", [](const std::filesystem::path& folder) { return open_store("", folder); }};
const StoreKind postgres_kind{"PostgreSQL", [](const std::filesystem::path&) {
                                  return open_postgres_store(shared_database().new_database(), "server-a");
                              }};

class Stores : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store_ = GetParam().open(folder_.path); }
    ScratchDirectory folder_;
    std::unique_ptr<Store> store_;
};

StoredRoom room_called(const std::string& code) {
    StoredRoom room;
    room.code = code;
    room.day_start_ns = 45'296'000'000'000;
    return room;
}

}  // namespace

// A room comes back as it was kept: its seats, its events in their order,
// its table byte for byte (zero bytes and all), each seat's count of keys taken.
TEST_P(Stores, ARoomComesBackAsItWasKept) {
    store_->add_room(room_called("ROOMA234"));
    store_->add_room(room_called("ROOMB234"));
    store_->add_seat("ROOMA234", 1, "hash-one");
    store_->add_seat("ROOMA234", 2, "hash-two");
    const std::vector<std::string> lines{"await 0 5 Enter", "honours 7 \"\\u00e9\"", "busy 9 Esc"};
    const std::vector<SeatKeys> keys{{1, 3}, {}, {1, 5}};
    for (std::size_t i = 0; i < lines.size(); ++i) store_->add_event("ROOMA234", i, lines[i], keys[i]);
    std::string table(240, '\0');
    table[0] = 'A';
    table[239] = '\xff';
    store_->set_table("ROOMA234", table);

    std::optional<StoredRoom> room = store_->room("ROOMA234");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->day_start_ns, 45'296'000'000'000);
    EXPECT_EQ(room->token_hashes[1], "hash-one");
    EXPECT_EQ(room->token_hashes[2], "hash-two");
    EXPECT_EQ(room->token_hashes[3], "");
    EXPECT_EQ(room->events, lines);
    EXPECT_EQ(room->keys_taken[1], 5u);
    EXPECT_EQ(room->keys_taken[2], 0u);
    EXPECT_EQ(room->table, table);
    EXPECT_FALSE(room->finished);
    EXPECT_TRUE(store_->room("ROOMB234")->events.empty());
    EXPECT_FALSE(store_->room("NOSUCH23"));
}

// A finished room is kept but no longer among the open ones.
TEST_P(Stores, AFinishedRoomLeavesTheOpenOnes) {
    store_->add_room(room_called("ROOMA234"));
    store_->add_room(room_called("ROOMB234"));
    store_->set_finished("ROOMA234");
    std::vector<StoredRoom> open = store_->open_rooms();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].code, "ROOMB234");
    EXPECT_TRUE(store_->room("ROOMA234")->finished);
}

// What is kept once cannot be kept twice: a room's code, a seat, an event's
// place in the stream (and an event refused leaves its seat's count as it was).
TEST_P(Stores, NothingIsKeptTwice) {
    store_->add_room(room_called("ROOMA234"));
    store_->add_seat("ROOMA234", 1, "hash-one");
    store_->add_event("ROOMA234", 0, "await 0 5 Enter", {1, 1});
    EXPECT_THROW(store_->add_room(room_called("ROOMA234")), std::runtime_error);
    EXPECT_THROW(store_->add_seat("ROOMA234", 1, "hash-other"), std::runtime_error);
    EXPECT_THROW(store_->add_event("ROOMA234", 0, "await 0 6 Esc", {1, 2}), std::runtime_error);
    std::optional<StoredRoom> room = store_->room("ROOMA234");
    EXPECT_EQ(room->token_hashes[1], "hash-one");
    EXPECT_EQ(room->keys_taken[1], 1u);
    EXPECT_EQ(room->events, std::vector<std::string>{"await 0 5 Enter"});
}

// A long stream's write-ahead log is copied back into the database while
// the store stays open and writing, not left to grow until it closes.
TEST(SqliteStore, CopiesItsLogBackWhileItWrites) {
    ScratchDirectory folder;
    std::unique_ptr<Store> store = open_store("", folder.path);
    store->add_room(room_called("ROOMA234"));
    const std::filesystem::path database = folder.path / "rooms.sqlite";
    const auto before = std::filesystem::file_size(database);
    // Some 3,000 pages of log, a fifth of what the writer would copy itself.
    for (std::size_t i = 0; i < 3000; ++i) store->add_event("ROOMA234", i, "await 0 5 Enter", {1, i + 1});
    EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(database) >= before + 64 * 1024; }))
        << std::filesystem::file_size(database) << " bytes, " << before << " before";
    EXPECT_EQ(store->room("ROOMA234")->events.size(), 3000u);
}

// kill -9 of a process writing a long stream, while its log is being
// copied back: every write that had returned is kept.
TEST(SqliteStore, WritesThatReturnedOutliveAKillWhileTheLogIsCopied) {
    ScratchDirectory folder;
    open_store("", folder.path)->add_room(room_called("ROOMA234"));
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The writer tells the number of each write once it has returned, until it is killed.
        close(told[0]);
        try {
            std::unique_ptr<Store> store = open_store("", folder.path);
            for (std::uint64_t i = 0;; ++i) {
                store->add_event("ROOMA234", i, "await 0 5 Enter", {1, i + 1});
                if (write(told[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        } catch (...) {
        }
        _exit(1);
    }
    close(told[1]);
    // Past 8,000 writes, once the database has grown, the log has been
    // copied back, and a copy is under way nearly all the time while the
    // writes go on.
    const std::filesystem::path database = folder.path / "rooms.sqlite";
    const auto before = std::filesystem::file_size(database);
    std::uint64_t last = 0;
    auto copied = [&] { return last >= 8000 && std::filesystem::file_size(database) >= before + 64 * 1024; };
    while (!copied() && read(told[0], &last, sizeof last) == sizeof last) {
    }
    kill(writer, SIGKILL);
    while (read(told[0], &last, sizeof last) == sizeof last) {
    }
    close(told[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    ASSERT_GE(last, 8000u);

    std::optional<StoredRoom> room = open_store("", folder.path)->room("ROOMA234");
    ASSERT_TRUE(room);
    EXPECT_GE(room->events.size(), last + 1);
    EXPECT_GE(room->keys_taken[1], last + 1);
    EXPECT_EQ(room->events.size(), room->keys_taken[1]);
}

// The world table: a game goes in once, with its entries; the entries come
// best first, equal scores in the order their games went in; names and
// replays come back byte for byte.
TEST_P(Stores, TheWorldTableKeepsEachGameOnceAndListsItsEntriesBestFirst) {
    const WorldGame first{
        "id-one", "replay", "", "KEGLARIX replay 3\n\xff\n", {{"Ann", 150}, {"B\u00e9\"a\\", 0}}};
    const WorldGame second{"id-two", "room", "ROOMA234", "replay two", {{"Cy", 180}, {"Dee", 150}}};
    EXPECT_EQ(store_->add_world_game(first), 1);
    EXPECT_EQ(store_->add_world_game(second), 2);
    WorldGame again = first;
    again.players = {{"Eve", 300}};
    EXPECT_FALSE(store_->add_world_game(again));
    EXPECT_EQ(store_->world_game_of("id-two"), 2);
    EXPECT_FALSE(store_->world_game_of("id-three"));

    EXPECT_EQ(store_->world_entry_count(), 3);
    std::vector<WorldEntry> entries = store_->world_entries(0, 10);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Cy");
    EXPECT_EQ(entries[0].proof, "room");
    EXPECT_EQ(entries[0].room, "ROOMA234");
    EXPECT_EQ(entries[1].name, "Ann");
    EXPECT_EQ(entries[1].game, 1);
    EXPECT_EQ(entries[2].name, "Dee");
    EXPECT_EQ(entries[2].seat, 2);
    std::vector<WorldEntry> second_page = store_->world_entries(2, 10);
    ASSERT_EQ(second_page.size(), 1u);
    EXPECT_EQ(second_page[0].name, "Dee");

    const auto games = store_->world_games();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], first.players);
    EXPECT_EQ(games[1], second.players);
    EXPECT_EQ(store_->world_replay(1), first.replay);
    EXPECT_FALSE(store_->world_replay(3));
}

INSTANTIATE_TEST_SUITE_P(Each, Stores, testing::Values(sqlite_kind, postgres_kind),
                         [](const testing::TestParamInfo<StoreKind>& kind) { return kind.param.name; });

namespace {

// Two servers' stores on one database.
class SharedStore : public testing::Test {
protected:
    void SetUp() override {
        address_ = shared_database().new_database();
        a_ = open_postgres_store(address_, "server-a");
        b_ = open_postgres_store(address_, "server-b");
        a_->announce("127.0.0.1:1111");
        b_->announce("127.0.0.1:2222");
        a_->add_room(room_called("ROOMA234"));
    }
    std::string address_;
    std::unique_ptr<Store> a_, b_;
};

// Waits out a lease unrenewed.
void let_lease_run_out(Store& store, const std::string& code) {
    EXPECT_TRUE(eventually([&] { return store.take_lease(code); }));
}

}  // namespace

// The server that made a room holds it; the other is sent to it, cannot
// take it, and cannot add to it.
TEST_F(SharedStore, ARoomIsItsMakersWhileItRenewsTheLease) {
    EXPECT_EQ(b_->holder("ROOMA234"), "127.0.0.1:1111");
    EXPECT_EQ(a_->holder("ROOMA234"), std::nullopt);
    EXPECT_FALSE(b_->take_lease("ROOMA234"));
    EXPECT_TRUE(b_->unserved_rooms().empty());
    EXPECT_EQ(a_->renew_leases({"ROOMA234", "NOSUCH23"}), std::vector<std::string>{"ROOMA234"});
    EXPECT_TRUE(b_->renew_leases({"ROOMA234"}).empty());
    EXPECT_THROW(b_->add_event("ROOMA234", 0, "await 0 5 Enter"), LeaseLost);
    EXPECT_THROW(b_->add_seat("ROOMA234", 1, "hash"), LeaseLost);
    EXPECT_THROW(b_->set_table("ROOMA234", "table"), LeaseLost);
    EXPECT_THROW(b_->set_finished("ROOMA234"), LeaseLost);
    a_->add_event("ROOMA234", 0, "await 0 5 Enter");
    std::optional<StoredRoom> room = b_->room("ROOMA234");
    EXPECT_EQ(room->events, std::vector<std::string>{"await 0 5 Enter"});
    EXPECT_TRUE(room->token_hashes[1].empty());
    EXPECT_FALSE(room->finished);
}

// A lease left unrenewed runs out: the room is unserved, the other server
// takes it, and from then on only it adds to the stream.
TEST_F(SharedStore, ALeaseLeftToRunOutMovesTheRoom) {
    a_->add_event("ROOMA234", 0, "await 0 5 Enter");
    EXPECT_TRUE(eventually([&] { return b_->unserved_rooms() == std::vector<std::string>{"ROOMA234"}; }));
    let_lease_run_out(*b_, "ROOMA234");
    EXPECT_THROW(a_->add_event("ROOMA234", 1, "await 5 9 Esc"), LeaseLost);
    EXPECT_TRUE(a_->renew_leases({"ROOMA234"}).empty());
    EXPECT_FALSE(a_->take_lease("ROOMA234"));
    EXPECT_EQ(a_->holder("ROOMA234"), "127.0.0.1:2222");
    b_->add_event("ROOMA234", 1, "await 5 9 Y");
    EXPECT_EQ(a_->room("ROOMA234")->events, (std::vector<std::string>{"await 0 5 Enter", "await 5 9 Y"}));
    // A finished room needs no server: its lease goes with it.
    b_->set_finished("ROOMA234");
    EXPECT_EQ(a_->holder("ROOMA234"), std::nullopt);
    EXPECT_FALSE(a_->take_lease("ROOMA234"));
    EXPECT_TRUE(a_->unserved_rooms().empty());
}

// A server cut off from the database waits for it a while, then says it
// cannot reach it; once the link is back it goes on.
TEST_F(SharedStore, AStoreCutOffWaitsThenGivesUpThenGoesOn) {
    CuttableLink link(shared_database().port());
    const std::string through = address_.substr(0, address_.rfind(':') + 1) + std::to_string(link.port()) +
                                address_.substr(address_.rfind('/'));
    std::unique_ptr<Store> cut = open_postgres_store(through, "server-c");
    cut->add_room(room_called("ROOMC234"));
    link.cut();
    EXPECT_THROW(cut->add_event("ROOMC234", 0, "await 0 5 Enter"), StoreUnreachable);
    EXPECT_THROW(cut->holder("ROOMA234"), StoreUnreachable);
    link.restore();
    EXPECT_EQ(cut->renew_leases({"ROOMC234"}), std::vector<std::string>{"ROOMC234"});
    cut->add_event("ROOMC234", 0, "await 0 5 Enter");
    EXPECT_EQ(a_->room("ROOMC234")->events.size(), 1u);
}
