// The server's store: its rooms, their seats, streams and tables, behind one
// interface, so that the code above it is the same whatever keeps them.
// SQLite in the data folder is the default, for one server
// (store_sqlite.cpp); PostgreSQL is shared by any number of servers
// (store_postgres.cpp). `open_store` picks one from the server's options.
//
// To add a table or a call: declare the call below as pure virtual, then give
// each implementation its table (in its `schema` text) and the call's
// statements, every value bound as a parameter, never written into the SQL.
// A call is one transaction, done when it returns; a failure throws
// std::runtime_error. tests/server/store_test.cpp runs the same cases
// against every implementation: add the new call's cases there.
// A new implementation is a class deriving from Store in a file of its own,
// chosen in `open_store` (store.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/net.h"

// What the store keeps of a room.
struct StoredRoom {
    std::string code;
    std::int64_t day_start_ns = 0;
    std::string table;                                       // the room's honours table now (it starts empty)
    std::array<std::string, most_seats + 1> token_hashes{};  // 1..4
    std::vector<std::string> events;
    bool finished = false;
    // Of each seat's numbered keys, how many the room has taken.
    std::array<std::uint64_t, most_seats + 1> keys_taken{};
};

// The seat whose keys an event holds, and the number of the last of them
// (seat 0: none, or unnumbered ones).
struct SeatKeys {
    int seat = 0;
    std::uint64_t taken = 0;
};

// A game of the world honours table: what makes it this game (a hash of the
// clock it started from and of its log as far as Game Over), how the server
// proved it ("room": played here; "replay": sent and run again), the room's
// code, the replay that proves it, and its players' names (UTF-8) and final
// scores in seat order.
struct WorldGame {
    std::string identity;
    std::string proof;
    std::string room;
    std::string replay;
    std::vector<std::pair<std::string, int>> players;
};

// One entry of the world table: a player's score in a game.
struct WorldEntry {
    std::int64_t game = 0;
    int seat = 0;
    std::string name;
    int score = 0;
    std::string proof;
    std::string room;
};

// The calls every store offers; each may be made from any thread.
class Store {
public:
    virtual ~Store() = default;

    // A new room, its lease (below) taken by this server at once.
    virtual void add_room(const StoredRoom& room) = 0;
    virtual void add_seat(const std::string& code, int seat, const std::string& token_hash) = 0;
    // An event of the stream; with a seat's keys, the seat's count of keys
    // taken goes with it in the same transaction.
    virtual void add_event(const std::string& code, std::size_t number, const std::string& line,
                           SeatKeys keys = {}) = 0;
    virtual void set_table(const std::string& code, const std::string& table) = 0;
    virtual void set_finished(const std::string& code) = 0;
    virtual std::optional<StoredRoom> room(const std::string& code) = 0;
    // Every room whose game has not ended.
    virtual std::vector<StoredRoom> open_rooms() = 0;

    // Leases: a room whose game goes on is served by one server at a time,
    // the one holding its lease. A lease runs out `lease_time` after it was
    // last taken or renewed; the changes of a room above, from its seats on,
    // are kept only while this server holds its lease (a shared store
    // refuses them otherwise, throwing LeaseLost). A store of one server
    // (SQLite) grants every lease to it.

    // Whether other servers may share the store (and its leases need keeping).
    virtual bool shared() const = 0;
    // The other servers reach this one's rooms at `address`.
    virtual void announce(const std::string& address) = 0;
    // Takes the room's lease when none holds it or its holder's has run out;
    // false when another server holds it.
    virtual bool take_lease(const std::string& code) = 0;
    // Renews the leases of the rooms this server serves; the codes of those
    // it still holds.
    virtual std::vector<std::string> renew_leases(const std::vector<std::string>& codes) = 0;
    // The address of the server holding the room's lease, when another does.
    virtual std::optional<std::string> holder(const std::string& code) = 0;
    // The codes of open rooms whose lease none holds (or has run out).
    virtual std::vector<std::string> unserved_rooms() = 0;
    virtual std::chrono::milliseconds lease_time() const = 0;

    // The world table. A game goes in with its entries at once; its number,
    // or none when a game of its identity is in already.
    virtual std::optional<std::int64_t> add_world_game(const WorldGame& game) = 0;
    virtual std::optional<std::int64_t> world_game_of(const std::string& identity) = 0;
    // Every game's players, in the order the games went in.
    virtual std::vector<std::vector<std::pair<std::string, int>>> world_games() = 0;
    // The entries that score, best first (equal ones in the order they went
    // in), from `offset` on; and how many there are.
    virtual std::vector<WorldEntry> world_entries(std::int64_t offset, int count) = 0;
    virtual std::int64_t world_entry_count() = 0;
    virtual std::optional<std::string> world_replay(std::int64_t game) = 0;
};

// The store cannot be reached (or answer) now; what was asked may be asked again.
struct StoreUnreachable : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// This server no longer holds the room's lease: another one serves it.
struct LeaseLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The store the server keeps its rooms in: PostgreSQL when `database` is a
// postgresql:// address, else SQLite in the data folder.
std::unique_ptr<Store> open_store(const std::string& database, const std::filesystem::path& data);
// The rooms in an SQLite database (write-ahead log) at `file`.
std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file);
// The rooms in PostgreSQL at `address` (a postgresql:// URL or libpq's
// key=value form), with a pool of `connections`; its leases are this
// server's under `server`, a name no other server has.
std::unique_ptr<Store> open_postgres_store(const std::string& address, const std::string& server,
                                           int connections = 4);
