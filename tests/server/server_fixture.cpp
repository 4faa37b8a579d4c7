// The server's tests' fixture: the server as a child program, HTTP and raw
// WebSocket clients, and the seats' scripts of a whole game.
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <array>
#include <chrono>
#include <deque>
#include <regex>
#include <thread>

#include "frontend/replay.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The condition is looked at before the clock, so it runs at least once. The limit is checked only
// between calls: a condition that itself blocks can outlast it.
bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TestServer::TestServer(const std::filesystem::path& data, std::vector<std::string> extra)
    : data_(data), extra_(std::move(extra)) {}

void TestServer::start() {
    launch();
    listening();
}

// The first launch passes port 0 and the system picks a free one; once `listening` has stored it
// in port_, later launches ask for that same port, so clients and links that know the address find
// the server again.
void TestServer::launch() {
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> command{KEGLARIX_SERVER_BINARY, "--listen", listen, "--data", data_.string()};
    command.insert(command.end(), extra_.begin(), extra_.end());
    program_ = std::make_unique<ChildProgram>(command, data_.parent_path());
}

// The match holds iterators into `out`, so `out` lives outside the lambda, and the search is
// repeated on its final text. A failed ASSERT leaves only this function, with port_ unchanged; the
// caller has to check HasFailure itself.
void TestServer::listening() {
    std::smatch found;
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
    std::string out;
    program_->until([&] {
        out = program_->out();
        return std::regex_search(out, found, listening);
    });
    ASSERT_TRUE(std::regex_search(out, found, listening)) << "the server does not listen: " << program_->err();
    port_ = std::stoi(found[1]);
}

// SIGKILL can't be caught, so the server gets no chance to close or save anything on its way out.
void TestServer::kill() {
    program_->signal(SIGKILL);
    program_->finish();
}

// Each request has a connection of its own. An HTTP error status comes back in the answer, but a
// failed connect, write or read throws.
HttpAnswer http_request(int port, const std::string& method, const std::string& target, const std::string& body,
                        const std::vector<Header>& headers) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)));
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1");
    // `insert` keeps repeated names as separate header lines, where `set` would replace the
    // earlier one.
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    // Sets Content-Length from the body, so it must come after the body is assigned.
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67,108,864 bytes, above Beast's own default limit for a response.
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    return {int(parser.get().result_int()), parser.get().body()};
}

void drop_connections(int port, int count) {
    asio::io_context io;
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), std::uint16_t(port));
    for (int i = 0; i < count; ++i) {
        tcp::socket socket(io);
        socket.connect(server);
        // Lingering for zero seconds makes the close at the end of each turn reset the connection,
        // so no local port stays in TIME_WAIT however many are dropped.
        socket.set_option(asio::socket_base::linger(true, 0));
    }
}

std::string make_room(const TestServer& server) {
    HttpAnswer answer = http_request(server.port(), "POST", "/rooms");
    std::smatch found;
    std::regex room("\\{\"room\": \"([A-Z0-9]+)\"\\}");
    if (answer.status != 201 || !std::regex_search(answer.body, found, room)) return "";
    return found[1];
}

// Accepts on its own port and pumps each connection's bytes to the server
// and back, on a thread of its own.
struct CuttableLink::Pumps {
    // Declared first so that it is destroyed last, after the acceptor and the sockets that use it.
    // Once the thread runs, `cut` and `open` are touched only from handlers on it, so they need no
    // lock.
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    tcp::endpoint server;
    std::vector<std::shared_ptr<tcp::socket>> open;
    bool cut = false;
    std::thread thread;

    // Each accept handles one connection and then asks for the next, also while cut: a client then
    // connects and is closed at once instead of being refused.
    void accept_next() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error) return;
            auto client = std::make_shared<tcp::socket>(std::move(socket));
            if (cut) {
                client->close();
            } else {
                auto upstream = std::make_shared<tcp::socket>(io);
                beast::error_code failed;
                upstream->connect(server, failed);
                if (failed) client->close();
                else {
                    // Both ends are kept so that a cut can close them; a pair that ended by itself
                    // stays listed until the next cut.
                    open.insert(open.end(), {client, upstream});
                    pump(client, upstream);
                    pump(upstream, client);
                }
            }
            accept_next();
        });
    }
    // Carries one direction, a chunk of at most 4096 bytes at a time. The handler holds the buffer
    // and both sockets, which keeps them alive until the read completes.
    void pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
        auto buffer = std::make_shared<std::array<char, 4096>>();
        from->async_read_some(asio::buffer(*buffer),
                              [this, from, to, buffer](beast::error_code error, std::size_t n) {
                                  beast::error_code ignored;
                                  if (error) {
                                      // Only the sending side is shut down, so the other direction
                                      // can still deliver what is left.
                                      to->shutdown(tcp::socket::shutdown_send, ignored);
                                      return;
                                  }
                                  // The whole chunk is written before the next read starts, which
                                  // keeps the bytes in order. A receiver that takes nothing holds
                                  // up the link's only thread, and with it the other connections.
                                  asio::write(*to, asio::buffer(buffer->data(), n), ignored);
                                  if (!ignored) pump(from, to);
                              });
    }
};

CuttableLink::CuttableLink(int server_port) : pumps_(std::make_unique<Pumps>()) {
    pumps_->server = tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(server_port));
    port_ = pumps_->acceptor.local_endpoint().port();
    // An accept must be pending before the thread starts: run() returns at once when it has no
    // work.
    pumps_->accept_next();
    pumps_->thread = std::thread([this] { pumps_->io.run(); });
}

// The thread is joined before the pumps it uses are freed; destroying a joinable std::thread would
// end the program.
CuttableLink::~CuttableLink() {
    pumps_->io.stop();
    pumps_->thread.join();
}

// Posted to the link's thread, so this returns before the connections are dropped. Closing a
// socket cancels its pending read, whose handler then ends that pump.
void CuttableLink::cut() {
    asio::post(pumps_->io, [this] {
        pumps_->cut = true;
        for (auto& socket : pumps_->open) {
            beast::error_code ignored;
            socket->close(ignored);
        }
        pumps_->open.clear();
    });
}

// Lets new connections through; those dropped stay dropped, and clients must connect again.
void CuttableLink::restore() {
    asio::post(pumps_->io, [this] { pumps_->cut = false; });
}

struct RawClient::Socket {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> stream{io};
    beast::flat_buffer buffer;
};

RawClient::RawClient(int port, const std::string& code, const std::vector<Header>& headers, int receive_buffer)
    : socket_(std::make_unique<Socket>()) {
    tcp::socket& socket = beast::get_lowest_layer(socket_->stream).socket();
    socket.open(tcp::v4());
    // Set before connecting, since TCP agrees its window scaling in the handshake.
    if (receive_buffer) socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)));
    // The headers must be set before the handshake, as they travel in its upgrade request.
    socket_->stream.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
        for (const auto& [name, value] : headers) request.insert(name, value);
    }));
    socket_->stream.handshake("127.0.0.1", "/rooms/" + code);
}

RawClient::~RawClient() = default;

// A write error is dropped because the server may already have closed; the next read then shows it
// as an empty string.
void RawClient::send(const std::string& text, bool binary) {
    beast::error_code ignored;
    socket_->stream.binary(binary);
    socket_->stream.write(asio::buffer(text), ignored);
}

std::string RawClient::read() {
    beast::error_code error;
    // Beast appends to the buffer, so the previous message is removed first.
    socket_->buffer.consume(socket_->buffer.size());
    socket_->stream.read(socket_->buffer, error);
    if (error) return "";
    return beast::buffers_to_string(socket_->buffer.data());
}

// The last message must be checked: it is empty when the connection ended before `part` came.
std::vector<std::string> RawClient::read_until(const std::string& part) {
    std::vector<std::string> messages;
    for (;;) {
        messages.push_back(read());
        if (messages.back().empty() || messages.back().find(part) != std::string::npos) return messages;
    }
}

// Holds the server's code only after a read has met its close frame.
int RawClient::close_code() const {
    return socket_->stream.reason().code;
}

std::string RawClient::close_reason() const {
    return std::string(socket_->stream.reason().reason.c_str());
}

std::int64_t replay_clock(const std::string& replay) {
    return parse_replay(replay, "replay").day_start_ns;
}
