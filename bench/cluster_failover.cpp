// Failover of keglarix-servers on one database: ROOMS rooms made on the
// servers in turn (so each room's server is known), each with a host that
// joins through the balancer and plays a key about every INTERVAL ms. After
// BEFORE seconds the first server is killed (kill -9 of KILL_PID); each
// client that loses its connection joins again as the game's own client does
// (with its token, from the events it has, after 0.1 s doubling to 5 s). A
// room plays again when its host hears a new event after the kill. Prints,
// for the rooms of the killed server and for every room interrupted, the
// seconds from the kill to playing again (p50, p99, the longest), and how
// many never did within AFTER seconds.
//   cluster_failover BALANCER_PORT SERVER_PORTS(,) KILL_PID ROOMS BEFORE AFTER INTERVAL_MS
#include <signal.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Sent once each, in this order, by every host; sent_ counts the keys so far, and from the tenth
// key on next_key() sends enter instead.
const std::vector<std::string> opening = {"78:49",  "78:49", "49:2", "65:30", "110:49",
                                          "110:49", "13:28", "53:6", "78:49"};
const std::string enter = "13:28";

tcp::endpoint local(int port) {
    return tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port));
}

// Blocking, and called before io.run(), so rooms are made one at a time. It talks to the server at
// the given port directly, not to the balancer, which ties the room to a known server. A failed
// request, a reply that isn't JSON or one without "room" throws.
std::string make_room(asio::io_context& io, int port) {
    beast::tcp_stream stream(io);
    stream.connect(local(port));
    http::request<http::string_body> request(http::verb::post, "/rooms", 11);
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return nlohmann::json::parse(response.body()).at("room").get<std::string>();
}

// Empty until the kill. lost() tests it to tell an interruption from an earlier loss, and take()
// measures from it.
std::optional<Clock::time_point> killed_at;

// One room's host, on the single thread that runs io. Each pending handler holds a shared_ptr to
// the host, so the host must be owned by one before connect() is called.
class Host : public std::enable_shared_from_this<Host> {
public:
    Host(asio::io_context& io, int balancer, std::string code, bool doomed, int interval, unsigned seed)
        : io_(io),
          timer_(io),
          pause_timer_(io),
          balancer_(balancer),
          code_(std::move(code)),
          doomed_(doomed),
          interval_(interval),
          random_(seed) {}

    // Used for the first join and for every later one. Each try gets a new stream in place of the
    // old. A failure at either step goes to lost(), which plans the next try.
    void connect() {
        socket_ = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
        beast::get_lowest_layer(*socket_).async_connect(local(balancer_), [self = shared_from_this()](
                                                                              beast::error_code error) {
            if (error) return self->lost();
            self->socket_->async_handshake("127.0.0.1", "/rooms/" + self->code_, [self](beast::error_code error) {
                if (error) return self->lost();
                self->joined();
            });
        });
    }

    // Sets stopped_ before closing, so that the read that now fails reaches lost() and plans no
    // new try. With the timers cancelled too, no work is left and io.run() returns.
    void stop() {
        stopped_ = true;
        timer_.cancel();
        pause_timer_.cancel();
        beast::error_code ignored;
        if (socket_) beast::get_lowest_layer(*socket_).socket().close(ignored);
    }

    // What the host had heard when the server was killed.
    void mark() { heard_at_kill_ = have_; }
    bool doomed() const { return doomed_; }
    bool interrupted() const { return interrupted_; }
    std::optional<double> again() const { return again_; }

private:
    // The pause goes back to 100 ms only after a full handshake, so failed tries keep doubling it.
    // On the first join have_ is 0 and there is no token yet.
    void joined() {
        pause_ = std::chrono::milliseconds(100);
        nlohmann::json join = {{"join", {{"have", have_}}}};
        if (!token_.empty()) join["join"]["token"] = token_;
        send(join.dump());
        read_next();
        // Back in the room, the host plays on.
        if (playing_) next_key();
    }

    // As the game's client: join again after a pause that doubles to 5 s.
    void lost() {
        if (stopped_) return;
        if (killed_at) interrupted_ = true;
        timer_.cancel();
        pause_timer_.expires_after(pause_);
        pause_ = std::min(pause_ * 2, std::chrono::milliseconds(5000));
        pause_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error && !self->stopped_) self->connect();
        });
    }

    // Keeps one read pending for as long as the connection lasts; its error is what reports a lost
    // connection to lost(). The buffer is emptied after each message, or the next one would be
    // appended to it.
    void read_next() {
        socket_->async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->lost();
            self->take(beast::buffers_to_string(self->buffer_.data()));
            self->buffer_.consume(self->buffer_.size());
            self->read_next();
        });
    }

    void take(const std::string& text) {
        const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object()) return;
        if (message.contains("token")) token_ = message["token"].get<std::string>();
        // playing_ is set once and stays set, so a seat message after a new join can't start a
        // second chain of keys beside the one joined() restarts.
        if (message.contains("seat") && message["seat"] == 1 && !playing_) {
            playing_ = true;
            next_key();
        }
        if (message.contains("from") && message.contains("events")) {
            const std::size_t from = message["from"], count = message["events"].size();
            // Events the host already has change nothing: with have_ 40, a message from 38 with 2
            // events ends at 40 and is passed over, while one with 5 ends at 43 and moves have_ to
            // 43.
            if (from + count > have_) {
                // Only the first new event counts. interrupted_ is set only once killed_at has a
                // value, so reading it here is sound.
                if (interrupted_ && !again_ && from + count > heard_at_kill_)
                    again_ = std::chrono::duration<double>(Clock::now() - *killed_at).count();
                have_ = from + count;
            }
        }
    }

    // Each key plans the next, with a pause drawn evenly from half to one and a half times the
    // interval: 500 to 1500 ms for 1000. sent_ outlives the connection, so a host that joins again
    // goes on in the opening where it was.
    void next_key() {
        std::uniform_int_distribution<int> jitter(interval_ / 2, interval_ * 3 / 2);
        timer_.expires_after(std::chrono::milliseconds(jitter(random_)));
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->stopped_) return;
            const std::string& key = self->sent_ < opening.size() ? opening[self->sent_] : enter;
            ++self->sent_;
            self->send(nlohmann::json{{"keys", {key}}, {"t", 0}, {"wait", true}}.dump());
            self->next_key();
        });
    }

    // A stream takes one write at a time. A size of 1 means nothing was being written; otherwise
    // write_next() gets to this text in turn.
    void send(std::string text) {
        outbox_.push_back(std::move(text));
        if (outbox_.size() == 1) write_next();
    }

    void write_next() {
        // The buffer only points at the text, so the text stays at the front of outbox_ until its
        // write has ended.
        socket_->async_write(asio::buffer(outbox_.front()),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 self->outbox_.erase(self->outbox_.begin());
                                 // Texts still queued are dropped. The new join is left to the
                                 // failing read.
                                 if (error) {
                                     self->outbox_.clear();
                                     return;
                                 }
                                 if (!self->outbox_.empty()) self->write_next();
                             });
    }

    asio::io_context& io_;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> socket_;
    asio::steady_timer timer_, pause_timer_;
    int balancer_;
    std::string code_;
    bool doomed_;
    int interval_;
    std::mt19937 random_;
    beast::flat_buffer buffer_;
    std::vector<std::string> outbox_;
    std::string token_;
    std::size_t have_ = 0, heard_at_kill_ = 0, sent_ = 0;
    std::chrono::milliseconds pause_{100};
    bool playing_ = false, stopped_ = false, interrupted_ = false;
    std::optional<double> again_;
};

// times holds only the rooms that played again, so it can't be larger than of, or the count of
// those that never did would wrap round. Without times the figures print as 0.00.
void report(const char* what, std::vector<double> times, std::size_t of) {
    std::sort(times.begin(), times.end());
    auto at = [&](double q) {
        // Takes an existing value without interpolating: of 4 sorted times, p50 is the third
        // (index 2) and p99 the last (index 3).
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, std::size_t(q * times.size()))];
    };
    std::printf(
        "%s: %zu rooms, %zu playing again: p50 %.2f s, p99 %.2f s, longest %.2f s after the kill; %zu never\n",
        what, of, times.size(), at(0.5), at(0.99), times.empty() ? 0.0 : times.back(), of - times.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(
            stderr,
            "usage: cluster_failover BALANCER_PORT SERVER_PORTS KILL_PID ROOMS BEFORE AFTER INTERVAL_MS\n");
        return 2;
    }
    const int balancer = std::atoi(argv[1]);
    std::vector<int> servers;
    std::stringstream ports(argv[2]);
    for (std::string port; std::getline(ports, port, ',');) servers.push_back(std::stoi(port));
    const int kill_pid = std::atoi(argv[3]), rooms = std::atoi(argv[4]);
    const int before = std::atoi(argv[5]), after = std::atoi(argv[6]), interval = std::atoi(argv[7]);
    asio::io_context io;
    std::vector<std::shared_ptr<Host>> hosts;
    for (int room = 0; room < rooms; ++room) {
        // With 3 servers, rooms 0, 3, 6 and so on belong to the first, so KILL_PID must be the
        // process of the first port listed.
        const std::size_t server = std::size_t(room) % servers.size();
        hosts.push_back(std::make_shared<Host>(io, balancer, make_room(io, servers[server]), server == 0, interval,
                                               unsigned(room)));
        hosts.back()->connect();
    }
    // Both timers are set after all rooms are made, so that time isn't part of BEFORE.
    asio::steady_timer kill_timer(io), end(io);
    kill_timer.expires_after(std::chrono::seconds(before));
    kill_timer.async_wait([&](beast::error_code) {
        killed_at = Clock::now();
        // Marked before the signal, and no handler can run in between, so an event taken in later
        // counts as new.
        for (auto& host : hosts) host->mark();
        kill(kill_pid, SIGKILL);
    });
    end.expires_after(std::chrono::seconds(before + after));
    end.async_wait([&](beast::error_code) {
        for (auto& host : hosts) host->stop();
    });
    io.run();
    std::vector<double> doomed, interrupted;
    std::size_t doomed_rooms = 0, interrupted_rooms = 0;
    for (const auto& host : hosts) {
        if (host->doomed()) ++doomed_rooms;
        if (host->interrupted()) ++interrupted_rooms;
        // The two groups can overlap. again() is set only for an interrupted host, so a room of
        // the killed server whose host never lost its connection counts among those that never
        // played again.
        if (host->doomed() && host->again()) doomed.push_back(*host->again());
        if (host->interrupted() && host->again()) interrupted.push_back(*host->again());
    }
    report("rooms of the killed server", doomed, doomed_rooms);
    report("rooms whose host lost its connection", interrupted, interrupted_rooms);
    return 0;
}
