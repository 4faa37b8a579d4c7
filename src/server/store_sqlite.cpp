// The SQLite store: the rooms, their seats' token hashes, their streams and tables
// in SQLite. The write-ahead log keeps a write that has returned safe from the
// end of the process (kill -9); only the machine's own end can take the last.
// The log is copied back into the database on a thread of its own, so that
// no write waits for that copy and its flushes to the disk.
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server/store.h"

namespace {

// Keeps rooms, their seats and events, and the games of the world table in one SQLite file, with a
// second connection for copying the log. A call that touches the file does so under the store's
// one mutex, with statements that live no longer than the call. When a write commits, SQLite calls
// the hook with the log's length, and the hook wakes the copier's thread once the log is long. The
// constructor therefore makes the copier before it sets the hook, and the destructor ends the
// copier before it closes the writing connection.
const char* const schema = R"(
create table if not exists rooms (
    code text primary key,
    day_start integer not null,
    room_table blob not null,
    finished integer not null default 0
);
create table if not exists seats (
    code text not null references rooms(code),
    seat integer not null,
    token_hash text not null,
    primary key (code, seat)
);
create table if not exists events (
    code text not null references rooms(code),
    number integer not null,
    line text not null,
    primary key (code, number)
) without rowid;
create table if not exists keys_taken (
    code text not null references rooms(code),
    seat integer not null,
    taken integer not null,
    primary key (code, seat)
) without rowid;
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
    name text not null,
    score integer not null,
    primary key (game, seat)
);
create index if not exists world_best on world_entries (score desc, game, seat);
)";

// The log is copied back once it holds this many pages (SQLite's own
// default), and by the writer itself, in its way, should it ever reach the
// second figure while the copier falls behind.
constexpr int log_pages_to_copy = 1000;
constexpr int most_log_pages = 16 * log_pages_to_copy;

// One prepared statement, its values bound by position; every text goes in
// as a value, never as SQL.
class Statement {
public:
    Statement(sqlite3* database, const char* sql) : database_(database) {
        if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    // Binds the bytes as a blob, for the blob columns. A key must go through bind_text instead: to
    // SQLite a blob and a text of the same bytes are unequal, so a code bound here would match no
    // row. SQLITE_TRANSIENT makes SQLite take its own copy.
    Statement& bind(int at, const std::string& text) {
        sqlite3_bind_blob(statement_, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind_text(int at, const std::string& text) {
        sqlite3_bind_text(statement_, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int at, std::int64_t number) {
        sqlite3_bind_int64(statement_, at, number);
        return *this;
    }
    // Moves to the next row; false when there is none.
    bool step() {
        // A write runs only when it is stepped, and a broken constraint, such as a second row with
        // the same key, comes out here as an exception.
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) fail();
        return false;
    }
    std::string text(int column) {
        // Reads text and blob columns alike. SQLite gives a null pointer for an empty blob as well
        // as for NULL, and both become an empty string.
        const void* bytes = sqlite3_column_blob(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column)) : "";
    }
    std::int64_t number(int column) { return sqlite3_column_int64(statement_, column); }

private:
    [[noreturn]] void fail() { throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(database_)); }
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* database, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("store: ") + (error ? error : "failed");
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

sqlite3* open_database(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    // A failed open can still hand back a handle, which holds the reason: the message is read
    // first, then the handle is closed.
    if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK) {
        std::string message = "store: cannot open " + file.string() + ": " + sqlite3_errmsg(handle);
        sqlite3_close(handle);
        throw std::runtime_error(message);
    }
    return handle;
}

// Copies the write-ahead log back into the database through a connection of
// its own, whenever a write has left the log long: a copy that does not wait
// for the writer, nor the writer for it. A copy overtaken by writes leaves
// the log to be copied again after the next write, until one catches up and
// the next write starts the log afresh.
class LogCopier {
public:
    explicit LogCopier(const std::filesystem::path& file) : handle_(open_database(file)) {
        execute(handle_, "pragma journal_mode = wal");
        thread_ = std::thread([this] { run(); });
    }
    ~LogCopier() {
        {
            // Set under the mutex so that the thread cannot test the flag, miss the change and
            // then sleep through the notification. A copy under way ends before the join returns,
            // and only then is the handle closed.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        sqlite3_close(handle_);
    }
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    // Told after each write how many pages the log holds.
    void written(int pages) {
        {
            std::lock_guard lock(mutex_);
            log_pages_ = pages;
            ++writes_;
        }
        if (pages >= log_pages_to_copy) wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        // The value of writes_ at the last copy. Copying does not lower log_pages_, which changes
        // only with the next write, so without this the loop would copy the same log over and
        // over. With writes_ at 7 and 1,200 pages it copies once and waits; an eighth write that
        // leaves the log long sets it going again, even one that came during the copy.
        long copied_after = -1;
        for (;;) {
            wake_.wait(lock,
                       [&] { return stopping_ || (log_pages_ >= log_pages_to_copy && writes_ != copied_after); });
            if (stopping_) return;
            copied_after = writes_;
            // The writer calls written() in the middle of a write; were this mutex held through
            // the copy, that write would wait for the disk.
            lock.unlock();
            // Passive: copies what it can without waiting; the next round mends what it could not.
            sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3* handle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int log_pages_ = 0;
    long writes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The rooms in one SQLite file; one call at a time.
class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::filesystem::path& file);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void add_room(const StoredRoom& room) override;
    void add_seat(const std::string& code, int seat, const std::string& token_hash) override;
    void add_event(const std::string& code, std::size_t number, const std::string& line, SeatKeys keys) override;
    void set_table(const std::string& code, const std::string& table) override;
    void set_finished(const std::string& code) override;
    std::optional<StoredRoom> room(const std::string& code) override;
    std::vector<StoredRoom> open_rooms() override;
    std::optional<std::int64_t> add_world_game(const WorldGame& game) override;
    std::optional<std::int64_t> world_game_of(const std::string& identity) override;
    std::vector<std::vector<std::pair<std::string, int>>> world_games() override;
    std::vector<WorldEntry> world_entries(std::int64_t offset, int count) override;
    std::int64_t world_entry_count() override;
    std::optional<std::string> world_replay(std::int64_t game) override;

    // One server: every lease is its own.
    bool shared() const override { return false; }
    void announce(const std::string&) override {}
    bool take_lease(const std::string&) override { return true; }
    std::vector<std::string> renew_leases(const std::vector<std::string>& codes) override { return codes; }
    std::optional<std::string> holder(const std::string&) override { return std::nullopt; }
    std::vector<std::string> unserved_rooms() override;
    std::chrono::milliseconds lease_time() const override { return std::chrono::hours(1); }

private:
    static int written(void* store, sqlite3* handle, const char* database, int pages);

    sqlite3* handle_ = nullptr;
    // Not recursive: a method that holds it must not call another that takes it, which is why
    // open_rooms() takes none itself.
    std::mutex mutex_;
    std::unique_ptr<LogCopier> copier_;
};

SqliteStore::SqliteStore(const std::filesystem::path& file) : handle_(open_database(file)) {
    sqlite3_busy_timeout(handle_, 5000);
    // SQLite leaves foreign keys to each connection to ask for; with them on, a seat or event of
    // an unknown room is refused.
    execute(handle_, "pragma journal_mode = wal; pragma synchronous = normal; pragma foreign_keys = on;");
    // Runs at each start and makes what is not there yet. A table that exists is left as it is, so
    // a column added to the schema text does not reach older files.
    execute(handle_, schema);
    // Made before the hook is set, because the hook uses copier_ without testing it.
    copier_ = std::make_unique<LogCopier>(file);
    // In place of SQLite's own copy after the write that makes the log long.
    sqlite3_wal_hook(handle_, written, this);
}

SqliteStore::~SqliteStore() {
    copier_.reset();
    sqlite3_close(handle_);
}

// After each write (under the store's lock): the copier hears of it.
int SqliteStore::written(void* store, sqlite3* handle, const char* database, int pages) {
    static_cast<SqliteStore*>(store)->copier_->written(pages);
    if (pages >= most_log_pages)
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// Writes the code, the day's start and the table alone; seats and events come through add_seat()
// and add_event(). A code already there throws.
void SqliteStore::add_room(const StoredRoom& room) {
    std::lock_guard lock(mutex_);
    Statement(handle_, "insert into rooms (code, day_start, room_table) values (?1, ?2, ?3)")
        .bind_text(1, room.code)
        .bind(2, room.day_start_ns)
        .bind(3, room.table)
        .step();
}

void SqliteStore::add_seat(const std::string& code, int seat, const std::string& token_hash) {
    std::lock_guard lock(mutex_);
    Statement(handle_, "insert into seats (code, seat, token_hash) values (?1, ?2, ?3)")
        .bind_text(1, code)
        .bind(2, seat)
        .bind_text(3, token_hash)
        .step();
}

void SqliteStore::add_event(const std::string& code, std::size_t number, const std::string& line, SeatKeys keys) {
    std::lock_guard lock(mutex_);
    // With seat 0 no key count goes with the event, and a single insert is a transaction by
    // itself.
    if (keys.seat == 0) {
        Statement(handle_, "insert into events (code, number, line) values (?1, ?2, ?3)")
            .bind_text(1, code)
            .bind(2, std::int64_t(number))
            .bind_text(3, line)
            .step();
        return;
    }
    // The event and the seat's key count are written together or not at all. Immediate takes the
    // write lock now, so that any wait for it comes before the first insert.
    execute(handle_, "begin immediate");
    try {
        Statement(handle_, "insert into events (code, number, line) values (?1, ?2, ?3)")
            .bind_text(1, code)
            .bind(2, std::int64_t(number))
            .bind_text(3, line)
            .step();
        // The count is replaced, not added to: 5 and then 9 leaves 9.
        Statement(handle_,
                  "insert into keys_taken (code, seat, taken) values (?1, ?2, ?3) "
                  "on conflict (code, seat) do update set taken = excluded.taken")
            .bind_text(1, code)
            .bind(2, keys.seat)
            .bind(3, std::int64_t(keys.taken))
            .step();
    } catch (...) {
        execute(handle_, "rollback");
        throw;
    }
    execute(handle_, "commit");
}

void SqliteStore::set_table(const std::string& code, const std::string& table) {
    std::lock_guard lock(mutex_);
    Statement(handle_, "update rooms set room_table = ?2 where code = ?1")
        .bind_text(1, code)
        .bind(2, table)
        .step();
}

void SqliteStore::set_finished(const std::string& code) {
    std::lock_guard lock(mutex_);
    Statement(handle_, "update rooms set finished = 1 where code = ?1").bind_text(1, code).step();
}

std::optional<StoredRoom> SqliteStore::room(const std::string& code) {
    // Held over all the queries below, so that no write of this store falls between them and the
    // parts belong to one moment.
    std::lock_guard lock(mutex_);
    Statement rooms(handle_, "select day_start, room_table, finished from rooms where code = ?1");
    rooms.bind_text(1, code);
    if (!rooms.step()) return std::nullopt;
    StoredRoom room{code, rooms.number(0), rooms.text(1), {}, {}, rooms.number(2) != 0};
    Statement seats(handle_, "select seat, token_hash from seats where code = ?1");
    seats.bind_text(1, code);
    while (seats.step()) {
        std::int64_t seat = seats.number(0);
        // The number comes from the file and is used as an index, so a row outside 1 to most_seats
        // is passed over.
        if (seat >= 1 && seat <= most_seats) room.token_hashes[seat] = seats.text(1);
    }
    Statement events(handle_, "select line from events where code = ?1 order by number");
    events.bind_text(1, code);
    while (events.step()) room.events.push_back(events.text(0));
    Statement taken(handle_, "select seat, taken from keys_taken where code = ?1");
    taken.bind_text(1, code);
    while (taken.step()) {
        std::int64_t seat = taken.number(0);
        if (seat >= 1 && seat <= most_seats) room.keys_taken[seat] = std::uint64_t(taken.number(1));
    }
    return room;
}

std::vector<std::string> SqliteStore::unserved_rooms() {
    std::vector<std::string> codes;
    std::lock_guard lock(mutex_);
    Statement open(handle_, "select code from rooms where finished = 0");
    while (open.step()) codes.push_back(open.text(0));
    return codes;
}

std::vector<StoredRoom> SqliteStore::open_rooms() {
    std::vector<StoredRoom> rooms;
    for (const std::string& code : unserved_rooms())
        if (auto room = this->room(code)) rooms.push_back(std::move(*room));
    return rooms;
}

std::optional<std::int64_t> SqliteStore::add_world_game(const WorldGame& game) {
    std::lock_guard lock(mutex_);
    execute(handle_, "begin immediate");
    try {
        Statement(handle_,
                  "insert into world_games (identity, proof, room, replay) values (?1, ?2, ?3, ?4) "
                  "on conflict (identity) do nothing")
            .bind_text(1, game.identity)
            .bind_text(2, game.proof)
            .bind_text(3, game.room)
            .bind(4, game.replay)
            .step();
        // No row changed means that the identity was there already. This is read right after the
        // insert, as a later one would overwrite the count.
        if (sqlite3_changes(handle_) == 0) {
            execute(handle_, "rollback");
            return std::nullopt;
        }
        // The id column is the table's rowid, so this is the new game's id; the inserts of the
        // entries change the value, so it is read before them.
        const std::int64_t id = sqlite3_last_insert_rowid(handle_);
        for (std::size_t seat = 0; seat < game.players.size(); ++seat)
            Statement(handle_, "insert into world_entries (game, seat, name, score) values (?1, ?2, ?3, ?4)")
                .bind(1, id)
                .bind(2, std::int64_t(seat + 1))
                .bind_text(3, game.players[seat].first)
                .bind(4, std::int64_t(game.players[seat].second))
                .step();
        execute(handle_, "commit");
        return id;
    } catch (...) {
        // After some errors SQLite has ended the transaction itself and this rollback fails; its
        // result is ignored so that the first exception is the one passed on.
        sqlite3_exec(handle_, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::int64_t> SqliteStore::world_game_of(const std::string& identity) {
    std::lock_guard lock(mutex_);
    Statement game(handle_, "select id from world_games where identity = ?1");
    game.bind_text(1, identity);
    if (!game.step()) return std::nullopt;
    return game.number(0);
}

std::vector<std::vector<std::pair<std::string, int>>> SqliteStore::world_games() {
    std::lock_guard lock(mutex_);
    Statement entries(handle_, "select game, name, score from world_entries order by game, seat");
    std::vector<std::vector<std::pair<std::string, int>>> games;
    // The ids SQLite gives here start at 1, so the first row opens a group. Rows of games 1, 1 and
    // 2 become two groups, of two players and of one.
    std::int64_t last = -1;
    while (entries.step()) {
        if (entries.number(0) != last) games.emplace_back();
        last = entries.number(0);
        games.back().emplace_back(entries.text(1), int(entries.number(2)));
    }
    return games;
}

std::vector<WorldEntry> SqliteStore::world_entries(std::int64_t offset, int count) {
    std::lock_guard lock(mutex_);
    // Equal scores stand in the order of game and seat, which leaves no ties, so pages of an
    // unchanged table neither repeat nor skip an entry. With a count of 50, offset 50 gives places
    // 51 to 100.
    Statement best(handle_,
                   "select e.game, e.seat, e.name, e.score, g.proof, g.room from world_entries e "
                   "join world_games g on g.id = e.game where e.score > 0 "
                   "order by e.score desc, e.game, e.seat limit ?1 offset ?2");
    best.bind(1, std::int64_t(count)).bind(2, offset);
    std::vector<WorldEntry> entries;
    while (best.step())
        entries.push_back(WorldEntry{best.number(0), int(best.number(1)), best.text(2), int(best.number(3)),
                                     best.text(4), best.text(5)});
    return entries;
}

std::int64_t SqliteStore::world_entry_count() {
    std::lock_guard lock(mutex_);
    // The same condition as in world_entries(), or the pages counted from this would not fit the
    // entries listed.
    Statement count(handle_, "select count(*) from world_entries where score > 0");
    return count.step() ? count.number(0) : 0;
}

std::optional<std::string> SqliteStore::world_replay(std::int64_t game) {
    std::lock_guard lock(mutex_);
    Statement replay(handle_, "select replay from world_games where id = ?1");
    replay.bind(1, game);
    if (!replay.step()) return std::nullopt;
    return replay.text(0);
}

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file) {
    return std::make_unique<SqliteStore>(file);
}
