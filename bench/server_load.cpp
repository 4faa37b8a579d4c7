// Load for keglarix-server: ROOMS rooms of CLIENTS connected clients each,
// made and joined on one event loop; each room's host (seat 1) plays a
// one-player game in real time (a key about every INTERVAL ms, each going in
// at the game's own wait for it), the others watch. Prints how many rooms,
// clients, keys sent, refusals and events heard; the server's own figures
// come from its /metrics. Then the keys stop, the clients stay: after 15 s
// for the games to come to rest (a ball rolls on in real time), the server's
// processor time over 10 s is its idle rooms' cost.
//   server_load PORT SERVER_PID ROOMS CLIENTS SECONDS INTERVAL_MS
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The keys of a one-player game, then Enter for every prompt and ball.
const std::vector<std::string> opening = {"78:49",  "78:49", "49:2", "65:30", "110:49",
                                          "110:49", "13:28", "53:6", "78:49"};
const std::string enter = "13:28";

long events_heard = 0, keys_sent = 0, clients_joined = 0, failures = 0, refusals = 0;

std::string make_room(asio::io_context& io, const tcp::endpoint& server) {
    beast::tcp_stream stream(io);
    stream.connect(server);
    http::request<http::string_body> request(http::verb::post, "/rooms", 11);
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    std::smatch found;
    const std::regex room("\"room\": \"([A-Z0-9]+)\"");
    if (!std::regex_search(response.body(), found, room)) {
        std::fprintf(stderr, "server_load: no room: %s\n", response.body().c_str());
        std::exit(1);
    }
    return found[1];
}

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& io, std::string code, int interval_ms, unsigned seed)
        : socket_(io), timer_(io), code_(std::move(code)), interval_(interval_ms), random_(seed) {}

    void start(const tcp::endpoint& server) {
        beast::get_lowest_layer(socket_).async_connect(server, [self = shared_from_this()](
                                                                   beast::error_code error) {
            if (error) return self->fail();
            self->socket_.async_handshake("127.0.0.1", "/rooms/" + self->code_, [self](beast::error_code error) {
                if (error) return self->fail();
                self->joined();
            });
        });
    }

    // No more keys; the connection stays.
    void quiet() {
        quiet_ = true;
        timer_.cancel();
    }

    void stop() {
        stopped_ = true;
        timer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
    }

private:
    void fail() {
        if (!stopped_) ++failures;
    }

    void joined() {
        ++clients_joined;
        send("{\"join\": {}}");
        read_next();
    }

    void read_next() {
        socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->fail();
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            if (text.find("\"events\":[\"") != std::string::npos) ++events_heard;
            // The first to join holds seat 1 and plays.
            if (text.find("\"seat\":1,") != std::string::npos) self->next_key();
            if (text.find("\"refused\"") != std::string::npos && refusals++ == 0)
                std::fprintf(stderr, "server_load: the first refusal: %s\n", text.c_str());
            self->buffer_.consume(self->buffer_.size());
            self->read_next();
        });
    }

    // The next key after a pause of about the interval, as a player's.
    void next_key() {
        std::uniform_int_distribution<int> jitter(interval_ / 2, interval_ * 3 / 2);
        timer_.expires_after(std::chrono::milliseconds(jitter(random_)));
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->stopped_ || self->quiet_) return;
            const std::string& key = self->sent_ < opening.size() ? opening[self->sent_] : enter;
            ++self->sent_;
            ++keys_sent;
            // Time 0: the key goes in at the game's own wait for it; numbered, as a client's.
            self->send("{\"keys\": [\"" + key +
                       "\"], \"t\": 0, \"wait\": true, \"n\": " + std::to_string(self->sent_) + "}");
            self->next_key();
        });
    }

    void send(std::string text) {
        outbox_.push_back(std::move(text));
        if (outbox_.size() == 1) write_next();
    }

    void write_next() {
        socket_.async_write(asio::buffer(outbox_.front()),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                if (error) return self->fail();
                                self->outbox_.erase(self->outbox_.begin());
                                if (!self->outbox_.empty()) self->write_next();
                            });
    }

    websocket::stream<beast::tcp_stream> socket_;
    asio::steady_timer timer_;
    std::string code_;
    int interval_;
    std::mt19937 random_;
    beast::flat_buffer buffer_;
    std::vector<std::string> outbox_;
    std::size_t sent_ = 0;
    bool stopped_ = false;
    bool quiet_ = false;
};

// The processor time a process has used so far, in seconds.
double cpu_seconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: server_load PORT SERVER_PID ROOMS CLIENTS SECONDS INTERVAL_MS\n");
        return 2;
    }
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), std::uint16_t(std::atoi(argv[1])));
    const int server_pid = std::atoi(argv[2]);
    const int rooms = std::atoi(argv[3]), clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
    const int interval = std::atoi(argv[6]);
    asio::io_context io;
    std::vector<std::shared_ptr<Client>> all;
    for (int room = 0; room < rooms; ++room) {
        const std::string code = make_room(io, server);
        for (int client = 0; client < clients; ++client) {
            all.push_back(std::make_shared<Client>(io, code, interval, unsigned(room * 7 + client)));
            all.back()->start(server);
        }
    }
    asio::steady_timer quiet(io), rest(io), end(io);
    double busy = 0, idle_start = 0, idle = 0;
    quiet.expires_after(std::chrono::seconds(seconds));
    quiet.async_wait([&](beast::error_code) {
        busy = cpu_seconds(server_pid);
        for (auto& client : all) client->quiet();
    });
    rest.expires_after(std::chrono::seconds(seconds + 15));
    rest.async_wait([&](beast::error_code) { idle_start = cpu_seconds(server_pid); });
    end.expires_after(std::chrono::seconds(seconds + 25));
    end.async_wait([&](beast::error_code) {
        idle = cpu_seconds(server_pid) - idle_start;
        for (auto& client : all) client->stop();
    });
    io.run();
    std::printf(
        "server: processor time %.2f s in %d s of play; %.2f s over 10 s with every client connected and no "
        "keys\n",
        busy, seconds, idle);
    std::printf("rooms %d, clients joined %ld of %d, keys sent %ld, refused %ld, events heard %ld, failures %ld\n",
                rooms, clients_joined, rooms * clients, keys_sent, refusals, events_heard, failures);
    return failures == 0 ? 0 : 1;
}
