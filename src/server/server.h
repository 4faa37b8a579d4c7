// keglarix-server: rooms in which one to four players at several homes play
// one game. The server runs each room's game itself, a thread a room, and
// keeps its stream, the replay's events, in a store before anyone hears of
// them; clients run the same game from the stream. HTTP and WebSocket share
// one port, which serves the web edition's site too.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "server/store.h"
#include "server/world.h"
#include "system/record_file.h"
inline constexpr const char* server_name = "keglarix-server";

// ---- Options ---------------------------------------------------------------------

struct ServerLimits {
    int rooms_per_address = 20;             // rooms one address may make an hour
    int connections_per_address = 64;       // open at once
    int messages_per_second = 60;           // a connection's steady rate
    int message_burst = 120;                // and what it may send at once
    std::size_t largest_backlog = 1 << 20;  // bytes waiting for a slow client
    std::chrono::seconds idle{300};         // a connection that says nothing, not even a pong
    std::chrono::seconds request_time{10};  // to send one HTTP request and take its answer
    int replays_per_address = 600;          // replays one address may send an hour
    CheckLimits check;                      // what checking one may take
};

// The proxies (addresses, or ADDR/BITS ranges) whose word on the address of
// the client they forward for is believed; none unless given.
class TrustedProxies {
public:
    // False when the text is neither.
    bool add(std::string_view text);
    bool trusts(std::string_view address) const;
    bool empty() const { return ranges_.empty(); }

private:
    struct Range {
        std::string base;
        int bits = 0;
    };
    std::vector<Range> ranges_;
};

// The address a request counts under: its peer's, or, when the peer is a
// trusted proxy, the client's its X-Forwarded-For lines (or X-Real-IP) give.
std::string client_address(const std::string& peer, const TrustedProxies& trusted,
                           const std::vector<std::string_view>& forwarded_for, std::string_view real_ip);

struct ServerOptions {
    bool help = false;
    bool version = false;
    std::string host = "127.0.0.1";
    std::string port = "8080";
    std::filesystem::path data;      // the store's folder
    std::string database;            // a postgresql:// address: the store shared with other servers
    std::string advertise;           // HOST:PORT at which the other servers reach this one
    std::filesystem::path site;      // the web edition; empty: none served
    std::filesystem::path checker;   // the headless program that checks replays; empty: the one beside this
    int checkers = 0;                // checks at once; 0: one a processor
    TrustedProxies trusted_proxies;  // whose forwarded addresses count
    ServerLimits limits;
};

// Reads the arguments; a bad one throws ProgramEnd with status 2.
ServerOptions parse_server_options(const std::vector<std::string>& arguments);
std::string server_usage_text();

// ---- Figures ---------------------------------------------------------------------

// The server's own figures, for GET /metrics.
class Metrics {
public:
    std::atomic<long> rooms{0}, clients{0}, keys{0}, refused{0}, connections_closed{0}, timed_out{0};
    // How long from a key's arrival (or the moment the room's game reached a
    // key sent ahead of it) to its broadcast.
    void key_latency(std::chrono::nanoseconds took);
    std::string text();

private:
    // Every key's latency since the server started, counted in buckets a
    // few per cent wide, so that the quantiles cover a whole run at a cost
    // that does not grow with it.
    std::array<std::atomic<long>, 1024> latency_counts_{};
};

// ---- Rooms -----------------------------------------------------------------------

// A client's end of a room: where its messages go.
class Listener {
public:
    virtual ~Listener() = default;
    // Sends a message; false when the client is gone.
    virtual bool send(const std::string& text) = 0;
    // Closes the connection, saying why: the client joins again.
    virtual void dismiss(const std::string& reason) = 0;
};

// Keys a seat sent, waiting for the room's game to reach their time.
struct PendingKeys {
    KeysMessage message;
    int seat = 0;
    std::weak_ptr<Listener> from;
    std::chrono::steady_clock::time_point arrived;
};

// Told of each game a room has finished: the room's code and its replay so far.
using GameEnded = std::function<void(const std::string& code, const std::string& replay)>;

class Room {
public:
    // A room from the store; its game runs at once, its stored events first.
    Room(StoredRoom stored, Store& store, Metrics& metrics, GameEnded ended = {});
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const std::string& code() const { return code_; }
    // A client joins: its seat (a new one, the one of its token, or 0 to
    // watch), or why it cannot. Then it hears the stream from `have` on.
    std::variant<int, std::string> join(const JoinMessage& join, const std::shared_ptr<Listener>& listener);
    void leave(const std::shared_ptr<Listener>& listener);
    // Keys of a seat, refused at once when the seat cannot give keys at all.
    void take_keys(PendingKeys keys);
    // The replay so far, and the room's honours table now.
    std::string replay();
    std::string table();
    // Stops serving the room here: its game ends, its clients are sent away
    // to join again wherever it is served next.
    void stop(const std::string& reason);
    // Whether the game has ended here, and whether because the store could
    // not keep its changes (it may go on elsewhere, or here later).
    bool ended() const { return done_; }
    bool lost() const { return lost_; }

private:
    friend class RoomFrontEnd;
    void run();
    RecordFileRead read_table();
    void table_read(const RecordFileRead& read);
    void keep_table(const std::string& table);
    // Stores the event, then sends it; its keys' latency counts from their
    // arrival, or from `reached`, when the game came to them later.
    void commit(ReplayEvent event, const std::vector<PendingKeys>& sources,
                std::chrono::steady_clock::time_point reached);
    void broadcast(const std::string& text);
    std::string refusal(const PendingKeys& keys) const;
    void refuse(const PendingKeys& keys, const std::string& reason);
    // Keys sent again that the room has dealt with already, and the word to
    // their sender that it has (under the room's lock).
    bool dealt_with(const PendingKeys& keys) const;
    void acknowledge(const PendingKeys& keys);
    std::int64_t horizon(std::chrono::steady_clock::time_point now) const;

    std::string code_;
    Store& store_;
    Metrics& metrics_;
    GameEnded ended_;
    std::string head_;
    std::int64_t day_start_ns_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::string, most_seats + 1> token_hashes_;
    std::array<std::uint64_t, most_seats + 1> keys_taken_;  // each seat's numbered keys dealt with
    int seats_ = 0;
    std::vector<std::string> events_;
    std::vector<std::weak_ptr<Listener>> listeners_;
    std::deque<PendingKeys> pending_;
    std::string table_;
    bool closing_ = false;
    bool finished_ = false;
    // The game's time runs with the real one after each event (held back a
    // little, for keys on their way), and at least to the latest key's time.
    std::int64_t latest_key_ns_ = 0;
    std::int64_t anchor_ns_ = 0;
    std::chrono::steady_clock::time_point anchor_real_;

    std::vector<ReplayEvent> restored_;  // the store's events, run again first
    std::size_t restored_index_ = 0;
    bool table_restored_ = false;  // the table just read was a stored one
    std::atomic<bool> done_{false}, lost_{false};
    std::thread thread_;
};

// The replay of a room as the store keeps it.
std::string replay_text(const StoredRoom& room);

// Where a room is served: here, or at another server of the store (its
// HOST:PORT, and the room as the store keeps it), or nowhere.
struct FoundRoom {
    std::shared_ptr<Room> here;
    std::string elsewhere;
    std::optional<StoredRoom> stored;
};

// The rooms of the server, made and found by their codes. A keeper renews
// the leases of the rooms served here, stops serving those it lost (or
// would lose before it could know), and takes up the rooms nobody serves.
class Rooms {
public:
    Rooms(Store& store, Metrics& metrics, GameEnded ended = {});
    ~Rooms();
    // Brings back every room nobody serves, then keeps the leases of a shared store.
    void restore();
    std::shared_ptr<Room> make();
    // The room, served here when nobody serves it; a store that does not
    // answer throws.
    FoundRoom find(const std::string& code);
    // Whether the store answers the keeper.
    bool healthy() const;
    void close_all();

private:
    void keep();
    void renew();
    void fence();
    void take_up();
    std::shared_ptr<Room> serve(StoredRoom stored);
    void stop(const std::string& code, const std::string& reason);

    Store& store_;
    Metrics& metrics_;
    GameEnded ended_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Room>> rooms_;
    std::vector<std::shared_ptr<Room>> stopping_;  // until their games have ended
    std::chrono::steady_clock::time_point renewed_;
    std::atomic<bool> healthy_{true};
    std::condition_variable wake_;
    bool closing_ = false;
    std::thread keeper_, fence_;
};

// A secret token, the hash the store keeps of one, and a room's code: eight
// letters and digits that are told apart when read out (no 0/O, 1/I/L, U).
std::string new_token();
std::string token_hash(const std::string& token);
std::string new_room_code();

// ---- The server ---------------------------------------------------------------------

// Serves until a signal ends it; the exit status.
int run_server(const ServerOptions& options);
