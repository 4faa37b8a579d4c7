// The PostgreSQL store, shared by any number of servers: the rooms as the
// SQLite store keeps them, and the leases that give each open room to one
// server. Every change of a room checks, in the same statement, that this
// server still holds its lease, so a server that lost it (cut off from the
// database, or thought dead) can never add to a stream another serves.
// Values go in as bound parameters only; the address's password is never
// written anywhere.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "server/store.h"

namespace {

constexpr auto lease_length = std::chrono::seconds(2);
// How long a change of a room waits for a database that went away.
constexpr auto write_patience = std::chrono::seconds(2);
// How often a server starting tries the database that does not answer, and
// how often it says again that it waits.
constexpr auto start_retry = std::chrono::milliseconds(250);
constexpr auto start_retold = std::chrono::seconds(5);

const char* const schema = R"(
select pg_advisory_lock(727140);
create table if not exists rooms (
    code text primary key,
    day_start bigint not null,
    room_table bytea not null,
    finished boolean not null default false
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
);
create table if not exists keys_taken (
    code text not null references rooms(code),
    seat integer not null,
    taken bigint not null,
    primary key (code, seat)
);
create table if not exists servers (
    name text primary key,
    address text not null,
    seen timestamptz not null
);
create table if not exists leases (
    code text primary key,
    server text not null,
    expires timestamptz not null
);
create table if not exists world_games (
    id bigint generated always as identity primary key,
    identity text not null unique,
    proof text not null,
    room text not null,
    replay bytea not null
);
create table if not exists world_entries (
    game bigint not null references world_games(id),
    seat integer not null,
    name text not null,
    score integer not null,
    primary key (game, seat)
);
create index if not exists world_best on world_entries (score desc, game, seat);
select pg_advisory_unlock(727140);
)";

// The lease of room $1 while server $2 holds it, locked against its taking
// by another until the statement's change is kept.
#define HELD_LEASE \
    "with lease as (select code from leases where code = $1 and server = $2 and expires > now() for share) "

// A statement's values: text, or bytes for a bytea column.
struct Value {
    std::string data;
    bool bytes = false;
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A connection's failure, and the words libpq gave for it (which never hold
// the password).
bool connection_failed(PGconn* connection) {
    return PQstatus(connection) != CONNECTION_OK;
}

std::string first_line(const char* text) {
    std::string line = text ? text : "";
    line = line.substr(0, line.find('\n'));
    return line.empty() ? "no answer" : line;
}

// A PostgreSQL array of texts as a value: each element quoted, its quotes
// and backslashes escaped, so that no name can end it.
std::string text_array(const std::vector<std::string>& texts) {
    std::string array = "{";
    for (const std::string& text : texts) {
        if (array.size() > 1) array += ',';
        array += '"';
        for (char c : text) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

// The bytes of a bytea column as PostgreSQL gives them in text.
std::string bytes_of(const char* text) {
    std::size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    if (!bytes) throw std::runtime_error("store: bytes that cannot be read");
    std::string kept(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return kept;
}

class PostgresStore : public Store {
public:
    PostgresStore(std::string address, std::string server, int connections);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    void add_room(const StoredRoom& room) override;
    void add_seat(const std::string& code, int seat, const std::string& token_hash) override;
    void add_event(const std::string& code, std::size_t number, const std::string& line, SeatKeys keys) override;
    void set_table(const std::string& code, const std::string& table) override;
    void set_finished(const std::string& code) override;
    std::optional<StoredRoom> room(const std::string& code) override;
    std::vector<StoredRoom> open_rooms() override;

    bool shared() const override { return true; }
    void announce(const std::string& address) override;
    bool take_lease(const std::string& code) override;
    std::vector<std::string> renew_leases(const std::vector<std::string>& codes) override;
    std::optional<std::string> holder(const std::string& code) override;
    std::vector<std::string> unserved_rooms() override;
    std::chrono::milliseconds lease_time() const override { return lease_length; }

    std::optional<std::int64_t> add_world_game(const WorldGame& game) override;
    std::optional<std::int64_t> world_game_of(const std::string& identity) override;
    std::vector<std::vector<std::pair<std::string, int>>> world_games() override;
    std::vector<WorldEntry> world_entries(std::int64_t offset, int count) override;
    std::int64_t world_entry_count() override;
    std::optional<std::string> world_replay(std::int64_t game) override;

private:
    // Runs one statement on a connection of the pool; a lost connection is
    // made again and the statement sent again until `patience` has passed,
    // then StoreUnreachable. Any other failure throws std::runtime_error.
    Result run(const char* sql, const std::vector<Value>& values,
               std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    // A change of a room that needs its lease: LeaseLost when no row changed.
    void change_leased(const char* sql, const std::vector<Value>& values, const std::string& code);
    void open(int connections);
    PGconn* connect();
    bool database_answers();
    PGconn* borrow();
    void give_back(PGconn* connection);
    void say_reachable(bool reachable, const std::string& why);

    std::string address_;
    std::string server_;
    std::string lease_interval_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<PGconn*> idle_;
    bool unreachable_ = false;  // said so; said again when it answers
};

namespace {

const char* const connect_keywords[] = {"dbname",
                                        "connect_timeout",
                                        "tcp_user_timeout",
                                        "keepalives_idle",
                                        "keepalives_interval",
                                        "keepalives_count",
                                        "options",
                                        nullptr};

}  // namespace

// The address given, with bounds of our own on how long a connection may
// take to make and a statement or a silent network to answer: a database
// that takes longer is as good as gone.
PGconn* PostgresStore::connect() {
    const char* values[] = {
        address_.c_str(), "2", "1000", "2", "1", "2", "-c statement_timeout=5000 -c client_min_messages=warning",
        nullptr};
    return PQconnectdbParams(connect_keywords, values, 1);
}

// Whether the database answers at all and takes connections (from anyone:
// a refused password is not a database that is down).
bool PostgresStore::database_answers() {
    const char* values[] = {address_.c_str(), "2", "1000", nullptr};
    const char* keywords[] = {connect_keywords[0], connect_keywords[1], connect_keywords[2], nullptr};
    const PGPing ping = PQpingParams(keywords, values, 1);
    return ping != PQPING_NO_RESPONSE && ping != PQPING_REJECT;
}

// A database that does not answer when the server starts is waited for,
// as one that goes away later is: the server says so, again now and then
// while it waits, and goes on once it answers.
PostgresStore::PostgresStore(std::string address, std::string server, int connections)
    : address_(std::move(address)),
      server_(std::move(server)),
      lease_interval_(std::to_string(lease_length.count()) + " seconds") {
    std::optional<std::chrono::steady_clock::time_point> said;
    for (;;) {
        try {
            open(connections);
            break;
        } catch (const StoreUnreachable& error) {
            const auto now = std::chrono::steady_clock::now();
            if (!said || now - *said >= start_retold) {
                std::cerr << "keglarix-server: " << (said ? "still waiting for" : "waiting for")
                          << " the database (" << error.what() << ")" << std::endl;
                said = now;
            }
            std::this_thread::sleep_for(start_retry);
        }
    }
    if (said) std::cerr << "keglarix-server: the database answers; going on" << std::endl;
}

// Fills the pool and makes the tables; StoreUnreachable when the database
// does not answer at all, or not yet takes connections.
void PostgresStore::open(int connections) {
    const auto give_up = [&](const std::string& why, PGconn* connection) {
        PQfinish(connection);
        for (PGconn* made : idle_) PQfinish(made);
        idle_.clear();
        if (!database_answers()) throw StoreUnreachable(why);
        throw std::runtime_error("store: " + why);
    };
    while (int(idle_.size()) < connections) {
        PGconn* connection = connect();
        if (connection_failed(connection))
            give_up("cannot reach the database: " + first_line(PQerrorMessage(connection)), connection);
        idle_.push_back(connection);
    }
    Result made(PQexec(idle_.front(), schema), PQclear);
    if (PQresultStatus(made.get()) != PGRES_TUPLES_OK && PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
        PGconn* first = idle_.front();
        idle_.erase(idle_.begin());
        give_up("cannot make the tables: " + first_line(PQerrorMessage(first)), first);
    }
}

PostgresStore::~PostgresStore() {
    for (PGconn* connection : idle_) PQfinish(connection);
}

PGconn* PostgresStore::borrow() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !idle_.empty(); });
    PGconn* connection = idle_.back();
    idle_.pop_back();
    return connection;
}

void PostgresStore::give_back(PGconn* connection) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(connection);
    }
    returned_.notify_one();
}

// Said once when the database goes, once when it is back.
void PostgresStore::say_reachable(bool reachable, const std::string& why) {
    std::lock_guard lock(mutex_);
    if (reachable == !unreachable_) return;
    unreachable_ = !reachable;
    if (reachable) std::cerr << "keglarix-server: the database answers again; going on" << std::endl;
    else std::cerr << "keglarix-server: the database does not answer (" << why << "); waiting for it" << std::endl;
}

Result PostgresStore::run(const char* sql, const std::vector<Value>& values, std::chrono::milliseconds patience) {
    std::vector<const char*> data;
    std::vector<int> lengths, formats;
    for (const Value& value : values) {
        data.push_back(value.data.c_str());
        lengths.push_back(int(value.data.size()));
        formats.push_back(value.bytes ? 1 : 0);
    }
    const auto give_up = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
        PGconn* connection = borrow();
        if (connection_failed(connection)) PQreset(connection);
        std::string why;
        if (!connection_failed(connection)) {
            Result result(PQexecParams(connection, sql, int(values.size()), nullptr, data.data(), lengths.data(),
                                       formats.data(), 0),
                          PQclear);
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                give_back(connection);
                say_reachable(true, "");
                return result;
            }
            why = first_line(PQresultErrorMessage(result.get()));
            const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            // Class 08 is the connection's; 57P is the server shutting down or
            // a statement cancelled; anything else is the statement's own.
            const std::string code = state ? state : "";
            const bool lost = connection_failed(connection) || code.starts_with("08") || code.starts_with("57");
            if (!lost) {
                give_back(connection);
                say_reachable(true, "");
                throw std::runtime_error("store: " + why);
            }
        } else {
            why = first_line(PQerrorMessage(connection));
        }
        give_back(connection);
        say_reachable(false, why);
        if (std::chrono::steady_clock::now() + pause > give_up) throw StoreUnreachable("store: " + why);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

void PostgresStore::change_leased(const char* sql, const std::vector<Value>& values, const std::string& code) {
    Result result = run(sql, values, write_patience);
    if (std::string(PQcmdTuples(result.get())) == "0")
        throw LeaseLost("room " + code + " is served by another server now");
}

void PostgresStore::add_room(const StoredRoom& room) {
    run("with room as (insert into rooms (code, day_start, room_table) values ($1, $3, $4) returning code) "
        "insert into leases (code, server, expires) select code, $2, now() + $5::interval from room "
        "on conflict (code) do update set server = excluded.server, expires = excluded.expires",
        {{room.code}, {server_}, {std::to_string(room.day_start_ns)}, {room.table, true}, {lease_interval_}});
}

void PostgresStore::add_seat(const std::string& code, int seat, const std::string& token_hash) {
    change_leased(HELD_LEASE "insert into seats (code, seat, token_hash) select code, $3, $4 from lease",
                  {{code}, {server_}, {std::to_string(seat)}, {token_hash}}, code);
}

void PostgresStore::add_event(const std::string& code, std::size_t number, const std::string& line,
                              SeatKeys keys) {
    // The seat's count goes in with the event, in the same statement: still
    // one round trip a key.
    const char* sql =
        keys.seat == 0 ? HELD_LEASE "insert into events (code, number, line) select code, $3, $4 from lease"
                       : HELD_LEASE
            ", event as (insert into events (code, number, line) select code, $3, $4 from lease "
            "returning code) insert into keys_taken (code, seat, taken) select code, $5, $6 from event "
            "on conflict (code, seat) do update set taken = excluded.taken";
    std::vector<Value> values{{code}, {server_}, {std::to_string(number)}, {line}};
    if (keys.seat != 0) {
        values.push_back({std::to_string(keys.seat)});
        values.push_back({std::to_string(keys.taken)});
    }
    try {
        change_leased(sql, values, code);
    } catch (const std::runtime_error& error) {
        if (dynamic_cast<const LeaseLost*>(&error) || dynamic_cast<const StoreUnreachable*>(&error)) throw;
        // An answer lost on the way after the event was kept: sent again,
        // it finds itself there.
        Result kept = run("select line from events where code = $1 and number = $2",
                          {{code}, {std::to_string(number)}});
        if (PQntuples(kept.get()) != 1 || PQgetvalue(kept.get(), 0, 0) != line) throw;
    }
}

void PostgresStore::set_table(const std::string& code, const std::string& table) {
    change_leased(HELD_LEASE "update rooms set room_table = $3 where code = (select code from lease)",
                  {{code}, {server_}, {table, true}}, code);
}

// A finished room needs no server: its lease goes.
void PostgresStore::set_finished(const std::string& code) {
    change_leased(
        "with lease as (delete from leases where code = $1 and server = $2 and expires > now() "
        "returning code) update rooms set finished = true where code = (select code from lease)",
        {{code}, {server_}}, code);
}

std::optional<StoredRoom> PostgresStore::room(const std::string& code) {
    Result rooms = run("select day_start, room_table, finished from rooms where code = $1", {{code}});
    if (PQntuples(rooms.get()) == 0) return std::nullopt;
    StoredRoom room;
    room.code = code;
    room.day_start_ns = std::strtoll(PQgetvalue(rooms.get(), 0, 0), nullptr, 10);
    room.table = bytes_of(PQgetvalue(rooms.get(), 0, 1));
    room.finished = PQgetvalue(rooms.get(), 0, 2)[0] == 't';
    Result seats = run("select seat, token_hash from seats where code = $1", {{code}});
    for (int row = 0; row < PQntuples(seats.get()); ++row) {
        const long seat = std::strtol(PQgetvalue(seats.get(), row, 0), nullptr, 10);
        if (seat >= 1 && seat <= most_seats) room.token_hashes[seat] = PQgetvalue(seats.get(), row, 1);
    }
    Result events = run("select line from events where code = $1 order by number", {{code}});
    for (int row = 0; row < PQntuples(events.get()); ++row)
        room.events.push_back(PQgetvalue(events.get(), row, 0));
    Result taken = run("select seat, taken from keys_taken where code = $1", {{code}});
    for (int row = 0; row < PQntuples(taken.get()); ++row) {
        const long seat = std::strtol(PQgetvalue(taken.get(), row, 0), nullptr, 10);
        if (seat >= 1 && seat <= most_seats)
            room.keys_taken[seat] = std::strtoull(PQgetvalue(taken.get(), row, 1), nullptr, 10);
    }
    return room;
}

std::vector<StoredRoom> PostgresStore::open_rooms() {
    Result open = run("select code from rooms where not finished", {});
    std::vector<StoredRoom> rooms;
    for (int row = 0; row < PQntuples(open.get()); ++row)
        if (auto room = this->room(PQgetvalue(open.get(), row, 0))) rooms.push_back(std::move(*room));
    return rooms;
}

void PostgresStore::announce(const std::string& address) {
    run("insert into servers (name, address, seen) values ($1, $2, now()) "
        "on conflict (name) do update set address = excluded.address, seen = excluded.seen",
        {{server_}, {address}});
}

bool PostgresStore::take_lease(const std::string& code) {
    Result taken =
        run("insert into leases (code, server, expires) "
            "select code, $2, now() + $3::interval from rooms where code = $1 and not finished "
            "on conflict (code) do update set server = excluded.server, expires = excluded.expires "
            "where leases.expires <= now() or leases.server = excluded.server returning code",
            {{code}, {server_}, {lease_interval_}});
    return PQntuples(taken.get()) == 1;
}

std::vector<std::string> PostgresStore::renew_leases(const std::vector<std::string>& codes) {
    // Even with no rooms to renew, the call tells that the database answers.
    Result renewed =
        run("update leases set expires = now() + $3::interval "
            "where server = $1 and code = any($2::text[]) returning code",
            {{server_}, {text_array(codes)}, {lease_interval_}});
    std::vector<std::string> held;
    for (int row = 0; row < PQntuples(renewed.get()); ++row) held.push_back(PQgetvalue(renewed.get(), row, 0));
    return held;
}

std::optional<std::string> PostgresStore::holder(const std::string& code) {
    Result found =
        run("select s.address from leases l join servers s on s.name = l.server "
            "where l.code = $1 and l.server <> $2 and l.expires > now()",
            {{code}, {server_}});
    if (PQntuples(found.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(found.get(), 0, 0));
}

std::vector<std::string> PostgresStore::unserved_rooms() {
    Result found =
        run("select r.code from rooms r left join leases l on l.code = r.code "
            "where not r.finished and (l.code is null or l.expires <= now()) limit 100",
            {});
    std::vector<std::string> codes;
    for (int row = 0; row < PQntuples(found.get()); ++row) codes.push_back(PQgetvalue(found.get(), row, 0));
    return codes;
}

// The game and its entries in one statement: none of it when a game of its
// identity is in already.
std::optional<std::int64_t> PostgresStore::add_world_game(const WorldGame& game) {
    std::vector<std::string> seats, names, scores;
    for (std::size_t seat = 0; seat < game.players.size(); ++seat) {
        seats.push_back(std::to_string(seat + 1));
        names.push_back(game.players[seat].first);
        scores.push_back(std::to_string(game.players[seat].second));
    }
    Result added =
        run("with game as (insert into world_games (identity, proof, room, replay) "
            "values ($1, $2, $3, $4) on conflict (identity) do nothing returning id), "
            "entries as (insert into world_entries (game, seat, name, score) "
            "select game.id, e.seat, e.name, e.score from game, "
            "unnest($5::integer[], $6::text[], $7::integer[]) as e(seat, name, score)) "
            "select id from game",
            {{game.identity},
             {game.proof},
             {game.room},
             {game.replay, true},
             {text_array(seats)},
             {text_array(names)},
             {text_array(scores)}});
    if (PQntuples(added.get()) == 0) return std::nullopt;
    return std::strtoll(PQgetvalue(added.get(), 0, 0), nullptr, 10);
}

std::optional<std::int64_t> PostgresStore::world_game_of(const std::string& identity) {
    Result game = run("select id from world_games where identity = $1", {{identity}});
    if (PQntuples(game.get()) == 0) return std::nullopt;
    return std::strtoll(PQgetvalue(game.get(), 0, 0), nullptr, 10);
}

std::vector<std::vector<std::pair<std::string, int>>> PostgresStore::world_games() {
    Result entries = run("select game, name, score from world_entries order by game, seat", {});
    std::vector<std::vector<std::pair<std::string, int>>> games;
    std::string last;
    for (int row = 0; row < PQntuples(entries.get()); ++row) {
        if (PQgetvalue(entries.get(), row, 0) != last) games.emplace_back();
        last = PQgetvalue(entries.get(), row, 0);
        games.back().emplace_back(PQgetvalue(entries.get(), row, 1),
                                  int(std::strtol(PQgetvalue(entries.get(), row, 2), nullptr, 10)));
    }
    return games;
}

std::vector<WorldEntry> PostgresStore::world_entries(std::int64_t offset, int count) {
    Result best =
        run("select e.game, e.seat, e.name, e.score, g.proof, g.room from world_entries e "
            "join world_games g on g.id = e.game where e.score > 0 "
            "order by e.score desc, e.game, e.seat limit $1 offset $2",
            {{std::to_string(count)}, {std::to_string(offset)}});
    std::vector<WorldEntry> entries;
    for (int row = 0; row < PQntuples(best.get()); ++row) {
        auto field = [&](int column) { return PQgetvalue(best.get(), row, column); };
        entries.push_back(WorldEntry{std::strtoll(field(0), nullptr, 10), int(std::strtol(field(1), nullptr, 10)),
                                     field(2), int(std::strtol(field(3), nullptr, 10)), field(4), field(5)});
    }
    return entries;
}

std::int64_t PostgresStore::world_entry_count() {
    Result count = run("select count(*) from world_entries where score > 0", {});
    return std::strtoll(PQgetvalue(count.get(), 0, 0), nullptr, 10);
}

std::optional<std::string> PostgresStore::world_replay(std::int64_t game) {
    Result replay = run("select replay from world_games where id = $1", {{std::to_string(game)}});
    if (PQntuples(replay.get()) == 0) return std::nullopt;
    return bytes_of(PQgetvalue(replay.get(), 0, 0));
}

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& address, const std::string& server,
                                           int connections) {
    return std::make_unique<PostgresStore>(address, server, connections);
}
