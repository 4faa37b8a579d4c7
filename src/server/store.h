// The server's store: its rooms, their seats, streams and tables, behind one
// interface, so that the code above it is the same whatever keeps them.
// SQLite in the data folder is the default (store_sqlite.cpp); `open_store`
// picks the implementation from the server's options.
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
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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
};

// The calls every store offers; each may be made from any thread.
class Store {
public:
    virtual ~Store() = default;

    virtual void add_room(const StoredRoom& room) = 0;
    virtual void add_seat(const std::string& code, int seat, const std::string& token_hash) = 0;
    virtual void add_event(const std::string& code, std::size_t number, const std::string& line) = 0;
    virtual void set_table(const std::string& code, const std::string& table) = 0;
    virtual void set_finished(const std::string& code) = 0;
    virtual std::optional<StoredRoom> room(const std::string& code) = 0;
    // Every room whose game has not ended.
    virtual std::vector<StoredRoom> open_rooms() = 0;
};

// The store the server keeps its rooms in: SQLite in the data folder.
std::unique_ptr<Store> open_store(const std::filesystem::path& data);
// The rooms in an SQLite database (write-ahead log) at `file`.
std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file);
