// The world table's store: its games, each with the replay that proves it,
// and their players' entries, in SQLite beside the rooms.
#include <sqlite3.h>

#include <stdexcept>

#include "server/world.h"

namespace {

// Keeps proven games and their players' scores in SQLite, adding each game whole or not at all and
// reading them back as ranked entries, as per-game lists or as a stored replay. The store owns one
// connection, and each method that queries it holds the mutex for its whole run. SQL goes through
// a short-lived prepared statement that binds values, steps through rows and turns unexpected
// results into exceptions. The constructor must set the connection's options and create the tables
// before any method can prepare a statement.
const char* const world_schema = R"(
create table if not exists world_games (
    id integer primary key,
    identity text not null unique,
    proof text not null,
    room text not null,
    replay blob not null
);
create table if not exists world_entries (
    game integer not null references world_games(id),
    seat integer not null,
    name blob not null,
    score integer not null,
    primary key (game, seat)
);
create index if not exists world_best on world_entries (score desc, game, seat);
)";

[[noreturn]] void fail(sqlite3* database) {
    throw std::runtime_error(std::string("world table: ") + sqlite3_errmsg(database));
}

// A prepared statement, finalized when it goes; values are bound, never written into the SQL.
struct Query {
    Query(sqlite3* database, const char* sql) : database(database) {
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) fail(database);
    }
    ~Query() { sqlite3_finalize(statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& bind(int at, const std::string& bytes) {
        // Text goes in as a blob, and SQLite does not count a blob equal to text with the same
        // bytes. A lookup by identity therefore has to bind through here too. SQLITE_TRANSIENT
        // makes SQLite copy the bytes, so a temporary string may be passed.
        sqlite3_bind_blob(statement, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int at, std::int64_t number) {
        sqlite3_bind_int64(statement, at, number);
        return *this;
    }
    // Steps once: true means a row is ready to read, false that the statement has finished. An
    // insert does its work in this call and returns false.
    bool row() {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) fail(database);
        return false;
    }
    std::string bytes(int column) {
        const void* data = sqlite3_column_blob(statement, column);
        // SQLite returns a null pointer for a zero-length blob, so that case becomes an empty
        // string.
        return data ? std::string(static_cast<const char*>(data),
                                  std::size_t(sqlite3_column_bytes(statement, column)))
                    : "";
    }
    std::int64_t number(int column) { return sqlite3_column_int64(statement, column); }

    sqlite3* database;
    sqlite3_stmt* statement = nullptr;
};

void run_sql(sqlite3* database, const char* sql) {
    if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(database);
}

}  // namespace

struct WorldStore::Database {
    sqlite3* handle = nullptr;
};

WorldStore::WorldStore(const std::filesystem::path& file) : database_(std::make_unique<Database>()) {
    if (sqlite3_open(file.c_str(), &database_->handle) != SQLITE_OK) {
        // The message is built before the close because it reads the error from the handle. A
        // failed open can still leave a handle, and the destructor does not run when the
        // constructor throws.
        std::string message = "world table: cannot open " + file.string() + ": " +
                              sqlite3_errmsg(database_->handle);
        sqlite3_close(database_->handle);
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(database_->handle, 5000);
    // SQLite keeps foreign_keys per connection, so it must be switched on at every open.
    run_sql(database_->handle,
            "pragma journal_mode = wal; pragma synchronous = normal; pragma foreign_keys = on;");
    run_sql(database_->handle, world_schema);
}

WorldStore::~WorldStore() {
    sqlite3_close(database_->handle);
}

std::optional<std::int64_t> WorldStore::add_game(const ProvenGame& game, const std::string& proof,
                                                 const std::string& room, const std::string& replay) {
    std::lock_guard lock(mutex_);
    sqlite3* database = database_->handle;
    // Takes the write lock at the start, before the try, since a failed begin leaves nothing to
    // roll back.
    run_sql(database, "begin immediate");
    try {
        Query insert(database,
                     "insert into world_games (identity, proof, room, replay) values (?1, ?2, ?3, ?4) "
                     "on conflict (identity) do nothing");
        insert.bind(1, game.identity).bind(2, proof).bind(3, room).bind(4, replay).row();
        // No changed row means the identity is already stored; the caller gets nullopt and the
        // first game stays as it was.
        if (sqlite3_changes(database) == 0) {
            run_sql(database, "rollback");
            return std::nullopt;
        }
        // Read before the entries go in, because each of those inserts changes the last rowid.
        const std::int64_t id = sqlite3_last_insert_rowid(database);
        for (std::size_t seat = 0; seat < game.players.size(); ++seat) {
            Query entry(database, "insert into world_entries (game, seat, name, score) values (?1, ?2, ?3, ?4)");
            // Seats count from 1: players at indexes 0, 1 and 2 get seats 1, 2 and 3.
            entry.bind(1, id)
                .bind(2, std::int64_t(seat + 1))
                .bind(3, game.players[seat].first)
                .bind(4, std::int64_t(game.players[seat].second))
                .row();
        }
        run_sql(database, "commit");
        return id;
    } catch (...) {
        // Called directly so that a failing rollback cannot throw in place of the original error.
        sqlite3_exec(database, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::int64_t> WorldStore::game_of(const std::string& identity) {
    std::lock_guard lock(mutex_);
    Query query(database_->handle, "select id from world_games where identity = ?1");
    query.bind(1, identity);
    if (!query.row()) return std::nullopt;
    return query.number(0);
}

std::vector<std::vector<std::pair<std::string, int>>> WorldStore::games_in_order() {
    std::lock_guard lock(mutex_);
    Query query(database_->handle, "select game, name, score from world_entries order by game, seat");
    std::vector<std::vector<std::pair<std::string, int>>> games;
    // Automatically assigned ids start at 1, so the first row opens a list. Rows of games 3, 3, 5
    // give two lists, of two players and one; a game without players gives none.
    std::int64_t last = -1;
    while (query.row()) {
        if (query.number(0) != last) games.emplace_back();
        last = query.number(0);
        games.back().emplace_back(query.bytes(1), int(query.number(2)));
    }
    return games;
}

// Equal scores rank by lower game id, then lower seat. Offset 20 with count 10 gives ranks 21 to
// 30.
std::vector<WorldEntry> WorldStore::entries(std::int64_t offset, int count) {
    std::lock_guard lock(mutex_);
    Query query(database_->handle,
                "select e.game, e.seat, e.name, e.score, g.proof, g.room from world_entries e "
                "join world_games g on g.id = e.game where e.score > 0 "
                "order by e.score desc, e.game, e.seat limit ?1 offset ?2");
    query.bind(1, std::int64_t(count)).bind(2, offset);
    std::vector<WorldEntry> entries;
    while (query.row())
        entries.push_back(WorldEntry{query.number(0), int(query.number(1)), query.bytes(2), int(query.number(3)),
                                     query.bytes(4), query.bytes(5)});
    return entries;
}

std::int64_t WorldStore::entry_count() {
    std::lock_guard lock(mutex_);
    // Uses the same score filter as the ranked list, so the total matches what paging can reach.
    Query query(database_->handle, "select count(*) from world_entries where score > 0");
    return query.row() ? query.number(0) : 0;
}

std::optional<std::string> WorldStore::replay(std::int64_t game) {
    std::lock_guard lock(mutex_);
    Query query(database_->handle, "select replay from world_games where id = ?1");
    query.bind(1, game);
    if (!query.row()) return std::nullopt;
    return query.bytes(0);
}
