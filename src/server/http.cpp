// The server's one port: HTTP for rooms, replays, tables, figures and the
// web edition's site, and WebSocket for the players in a room.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <iostream>

#include "server/server.h"
#include "server/world.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Accepts connections on one port and carries each of them from its first request to its end.
// run_server builds the store, the rooms and the world table, then Acceptor hands each admitted
// socket to an HttpSession, which reads a request, answers it and only then reads the next. An
// upgrade takes the socket away from that session: PlayerSession gets it when the room is here,
// Relay when another server has it. Two threads run the handlers, so each connection keeps to a
// strand of its own, and the counts by address in Shared lie behind a mutex. Pending handlers hold
// shared pointers that keep their session alive.
constexpr std::size_t largest_request = 8 * 1024;
// Marks a request one server of the store relays to another.
constexpr const char* relayed_header = "X-Keglarix-Relayed";
// How long a player's request waits for a room whose server has gone, and
// how often it looks: a lease runs out 2 s after its last renewal.
constexpr auto room_search_time = std::chrono::seconds(3);
// At one look in 100 ms, the three seconds above give about thirty looks, and outlast the 2 s
// lease by a second in which another server can take the room up.
constexpr auto room_search_round = std::chrono::milliseconds(100);
// The kernel's buffer for what a room's connection sends: a room's messages
// are small, and the stream a client joins to is tens of kilobytes.
constexpr int send_buffer = 32 * 1024;

// What the whole server shares.
struct Shared {
    // Refers to run_server's own copy, with the defaults filled in. Sessions read their limits
    // from it on both threads without a lock, so it must not change once connections are accepted.
    const ServerOptions& options;
    Rooms& rooms;
    Metrics& metrics;
    World& world;
    // Guards the three maps below. Admission and within_hourly_limit take it themselves, so a
    // caller must not hold it already: a std::mutex cannot be locked twice by one thread.
    std::mutex mutex;
    std::map<std::string, int> connections;                     // open, by address
    std::map<std::string, std::deque<Clock::time_point>> made;  // rooms made in the last hour, by address
    std::map<std::string, std::deque<Clock::time_point>> sent;  // replays sent in the last hour, by address
};

// Counts a connection of an address while it lives; none past the limit.
// A trusted proxy's connection is not counted: each of its requests is,
// under the address of the client it forwards for.
class Admission {
public:
    // The caller must ask admitted() before going on: a refused Admission is still a whole object,
    // it just holds no place in the count.
    Admission(Shared& shared, std::string address, bool counted = true)
        : shared_(shared), address_(std::move(address)) {
        // An uncounted one is admitted at once and leaves the map alone; counted_ stays false, so
        // the destructor leaves it alone too.
        if (!counted) {
            admitted_ = true;
            return;
        }
        counted_ = true;
        std::lock_guard lock(shared_.mutex);
        // A new address starts at 0 here. The test and the increment happen under one lock, so two
        // connections arriving together cannot both take the last place. With a limit of 2, a
        // third finds 2 open, is not admitted, and the count stays 2.
        int& open = shared_.connections[address_];
        admitted_ = open < shared_.options.limits.connections_per_address;
        if (admitted_) ++open;
    }
    ~Admission() {
        // Gives back only what the constructor took. A refused connection raised no count, so
        // lowering it here would free a place that another connection still holds.
        if (!admitted_ || !counted_) return;
        std::lock_guard lock(shared_.mutex);
        // The entry goes with its last connection, so that the map does not keep every address
        // that ever came.
        if (--shared_.connections[address_] == 0) shared_.connections.erase(address_);
    }
    // A copy would give the same place back twice. Sessions that need to hand the place on share
    // it through a shared_ptr instead.
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;
    bool admitted() const { return admitted_; }
    const std::string& address() const { return address_; }

private:
    Shared& shared_;
    std::string address_;
    bool admitted_ = false;
    bool counted_ = false;
};

// A room may be made, or a replay sent, when its address has done so fewer
// times than its limit in the last hour.
bool within_hourly_limit(Shared& shared, std::map<std::string, std::deque<Clock::time_point>>& done,
                         const std::string& address, int limit) {
    // Held from the clearing out to the push, so that two requests from one address cannot both
    // see the last free slot.
    std::lock_guard lock(shared.mutex);
    // The times stand oldest first, since each is pushed under the lock from a clock that never
    // goes back; dropping from the front is therefore enough. With a limit of 3 and times 10:00,
    // 10:20 and 10:40, a request at 10:50 is refused, and one at 11:01 passes because 10:00 has
    // dropped out.
    auto& times = done[address];
    const auto now = Clock::now();
    while (!times.empty() && now - times.front() > std::chrono::hours(1)) times.pop_front();
    if (int(times.size()) >= limit) return false;
    // Only a granted request is noted, so refused tries do not lengthen the wait. It is noted
    // before the work is done: a room that then fails to be made has still used up a slot.
    times.push_back(now);
    return true;
}

// Lets through 1 to 16 letters and digits. As this is checked before the store is asked, a code
// also needs no escaping where room_request puts it between quotes in its JSON.
bool room_code_text(std::string_view code) {
    if (code.empty() || code.size() > 16) return false;
    // The cast matters: std::isalnum is undefined for the negative values a plain char can have
    // for bytes from 0x80 up.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Builds the answer the other functions start from. It copies the request's HTTP version and
// keep-alive wish, and reply later reads that wish back to choose between the next request and
// closing. A caller that must end the connection sets keep_alive(false) on the result.
Response answer(const Request& request, http::status status, std::string body,
                const char* type = "text/plain; charset=utf-8") {
    Response response(status, request.version());
    response.set(http::field::server, server_name);
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Must come after the body is set, since it works out Content-Length from it.
    response.prepare_payload();
    return response;
}

// Goes by the extension exactly as written, so ".PNG" falls through to the last line. Browsers
// insist on some of these types: a module script needs a JavaScript type, and compiling
// WebAssembly while it streams in needs application/wasm.
const char* content_type(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".js" || extension == ".mjs") return "text/javascript; charset=utf-8";
    if (extension == ".css") return "text/css; charset=utf-8";
    if (extension == ".wasm") return "application/wasm";
    if (extension == ".png") return "image/png";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".json" || extension == ".webmanifest") return "application/json";
    return "application/octet-stream";
}

// A file of the site; nothing outside its folder, whatever the path says.
Response site_file(const Request& request, const std::filesystem::path& site, std::string_view target) {
    if (site.empty()) return answer(request, http::status::not_found, "this server serves no site (--site DIR)\n");
    // With no '?' find gives npos, and substr then takes the whole target.
    std::string_view path = target.substr(0, target.find('?'));
    if (path.find("..") != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return answer(request, http::status::bad_request, "not a path of the site\n");
    std::string relative(path.substr(1));
    // A folder stands for its index page: "/" gives "index.html" and "/play/" gives
    // "play/index.html". "/play" without the last slash names the folder itself, which is no
    // regular file and so is not found.
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    std::error_code error;
    const auto root = std::filesystem::canonical(site, error);
    // Symbolic links are resolved here, so the comparison below sees where a file really lies, not
    // where its link stands. The weak form also takes a path whose last parts do not exist.
    const auto file = std::filesystem::weakly_canonical(root / relative, error);
    // Compares the paths part by part, not letter by letter: for the root /srv/site, the file
    // /srv/site-old/a differs at "site-old" and is outside, though its text begins with the
    // root's. Reaching root.end() means every part of the root was matched.
    const auto [end, rest] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (error || end != root.end() || !std::filesystem::is_regular_file(file))
        return answer(request, http::status::not_found, "no such file\n");
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Response response = answer(request, http::status::ok, std::move(body), content_type(file));
    // Replaces the no-store set by answer: a browser may keep the file, but has to ask again
    // before it uses its copy.
    response.set(http::field::cache_control, "no-cache");
    return response;
}

// ---- WebSocket --------------------------------------------------------------------

class PlayerSession : public Listener, public std::enable_shared_from_this<PlayerSession> {
public:
    PlayerSession(tcp::socket socket, Shared& shared, std::shared_ptr<Admission> admission,
                  std::shared_ptr<Room> room)
        : socket_(std::move(socket)),
          shared_(shared),
          admission_(std::move(admission)),
          room_(std::move(room)),
          tokens_(shared.options.limits.message_burst),
          refilled_(Clock::now()) {}
    // Takes back the count that start adds, so each session made must be started exactly once or
    // the figure of clients drifts.
    ~PlayerSession() override {
        --shared_.metrics.clients;
        ++shared_.metrics.connections_closed;
    }

    // Takes the upgrade request that HttpSession has already read, as the handshake cannot read it
    // from the socket again. Reading begins only once the handshake has been answered.
    void start(Request request) {
        ++shared_.metrics.clients;
        // What the kernel holds for a client that does not read stays small,
        // so that the backlog's bound is what such a client can cost.
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().set_option(asio::socket_base::send_buffer_size(send_buffer),
                                                             ignored);
        socket_.read_message_max(largest_client_message);
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = shared_.options.limits.idle;
        // With pings on, a quiet client that still answers them is kept; the idle timeout then
        // ends only a connection from which nothing at all comes back.
        timeout.keep_alive_pings = true;
        socket_.set_option(timeout);
        socket_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (!error) self->read_next();
        });
    }

    // May be called from a thread other than the connection's, so it looks only at gone_, which is
    // atomic, and posts a copy of the text to the strand, where queue may touch the outbox. True
    // means handed on, not delivered: queue still drops it if the connection is closing by then.
    bool send(const std::string& text) override {
        if (gone_) return false;
        asio::post(socket_.get_executor(), [self = shared_from_this(), text] { self->queue(text); });
        return true;
    }

    // Not as a refusal, which would tell the client its latest keys were
    // refused: unkept, they go again to the room's next server.
    void dismiss(const std::string& reason) override {
        // The messages already in the outbox still go out. If one is on its way, the write's
        // handler calls close_now when the outbox is empty; if none is, nothing would ever call
        // it, so it is called here.
        asio::post(socket_.get_executor(), [self = shared_from_this(), reason] {
            if (self->closing_ || self->gone_) return;
            self->close_reason_ = reason.substr(0, 120);
            self->closing_ = true;
            if (!self->writing_) self->close_now();
        });
    }

private:
    void queue(const std::string& text) {
        if (gone_ || closing_) return;
        // The bound covers the message being written as well as those waiting. With a bound of
        // 1000 bytes and 900 in the outbox, 100 more still fit and 101 make the client too slow.
        if (backlog_ + text.size() > shared_.options.limits.largest_backlog) return too_slow();
        backlog_ += text.size();
        outbox_.push_back(text);
        write_next();
    }

    // What waits is dropped (all but a message on its way): the client hears
    // why after what it has already been sent, then the connection closes.
    void too_slow() {
        // writing_ counts as 0 or 1 here: while a write runs, the front message stays, because
        // async_write is still reading its bytes; without one the whole outbox goes. The backlog
        // is then just that front message, or 0.
        if (outbox_.size() > std::size_t(writing_)) outbox_.resize(std::size_t(writing_));
        backlog_ = outbox_.empty() ? 0 : outbox_.front().size();
        ++shared_.metrics.timed_out;
        close("too slow: the room's messages pile up");
    }

    void write_next() {
        // A WebSocket stream allows one write at a time. Anyone may call this after adding to the
        // outbox: if a write is running, its handler calls again and takes the next message in
        // order.
        if (writing_ || outbox_.empty() || gone_) return;
        writing_ = true;
        socket_.text(true);
        socket_.async_write(asio::buffer(outbox_.front()),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                self->writing_ = false;
                                if (error) return self->end();
                                // The size has to be taken off before the pop, while the message
                                // is still there to be measured. This keeps backlog_ equal to the
                                // bytes in the outbox.
                                self->backlog_ -= self->outbox_.front().size();
                                self->outbox_.pop_front();
                                if (self->closing_ && self->outbox_.empty()) return self->close_now();
                                self->write_next();
                            });
    }

    // One message is read and dealt with before the next read starts, so keys reach the room in
    // the order the client sent them. After a close the chain simply stops.
    void read_next() {
        socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error == beast::error::timeout) ++self->shared_.metrics.timed_out;
            if (error) return self->end();
            std::string text = beast::buffers_to_string(self->buffer_.data());
            // Empties the buffer, since the next read appends to what is in it and would otherwise
            // deliver this message again.
            self->buffer_.consume(self->buffer_.size());
            if (!self->within_rate()) return self->close("too many messages");
            self->take(text);
            if (!self->gone_ && !self->closing_) self->read_next();
        });
    }

    // A bucket of tokens that fills at the steady rate.
    bool within_rate() {
        // With a burst of 10 and 5 messages a second, ten messages at once pass and an eleventh is
        // refused; 0.2 s later one token has come back (0.2 * 5) and one more passes. The min
        // stops a long silence from saving up more than the burst. Tokens are fractions, so short
        // gaps count too.
        const auto now = Clock::now();
        const ServerLimits& limits = shared_.options.limits;
        tokens_ = std::min<double>(limits.message_burst,
                                   tokens_ + std::chrono::duration<double>(now - refilled_).count() *
                                                 limits.messages_per_second);
        refilled_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

    // Handles one message from the client. A message out of place is answered with a refusal and
    // the connection stays open, but a join that fails closes it, since there is nothing to do
    // here without a seat.
    void take(const std::string& text) {
        auto read = read_client_message(text);
        if (auto* reason = std::get_if<std::string>(&read)) return refuse(*reason);
        auto& message = std::get<ClientMessage>(read);
        if (auto* join = std::get_if<JoinMessage>(&message)) {
            if (seat_) return refuse("this connection has joined already");
            // Holds the seat's number, or the reason the room gave for turning the player away.
            std::variant<int, std::string> joined;
            try {
                joined = room_->join(*join, shared_from_this());
            } catch (const std::exception& error) {
                return close(std::string("the server cannot keep the seat: ") + error.what());
            }
            if (auto* why = std::get_if<std::string>(&joined)) return close(*why);
            seat_ = std::get<int>(joined);
            return;
        }
        if (!seat_) return refuse("join the room first");
        // Seat 0 is a watcher's. It is a joined seat all the same, so seat_ being set and seat_
        // being 0 must be kept apart.
        if (*seat_ == 0) return refuse("a watcher has no keys to give");
        // Only a weak pointer goes along, so keys waiting in the room do not keep a lost
        // connection alive.
        room_->take_keys(PendingKeys{std::get<KeysMessage>(message), *seat_, weak_from_this(), Clock::now()});
    }

    void refuse(const std::string& reason) { queue(refusal(reason)); }

    // A refusal's message, counted as one.
    std::string refusal(const std::string& reason) {
        ++shared_.metrics.refused;
        ServerMessage message;
        message.refused = reason;
        return server_message_text(message);
    }

    // Says why, then closes once that is sent: the last word goes past the
    // backlog's bound, and nothing after it.
    void close(const std::string& reason) {
        if (closing_ || gone_) return;
        close_reason_ = reason.substr(0, 120);
        // Put in the outbox directly, not through queue, which could find the backlog full and
        // call too_slow, and so come back here. closing_ is set only afterwards and shuts queue to
        // whatever follows.
        outbox_.push_back(refusal(reason));
        backlog_ += outbox_.back().size();
        closing_ = true;
        write_next();
    }

    // The room is left before the closing handshake, so that it stops sending to a client on its
    // way out.
    void close_now() {
        gone_ = true;
        room_->leave(shared_from_this());
        // The reason was cut to 120 bytes because a close frame carries at most 125, two of them
        // taken by the code; a longer reason would not fit.
        socket_.async_close(websocket::close_reason(websocket::close_code::policy_error, close_reason_),
                            [self = shared_from_this()](beast::error_code) {});
    }

    // Reached from a failed read or a failed write, and often from both, since one lost connection
    // fails each. gone_ lets only the first of them leave the room.
    void end() {
        if (gone_) return;
        gone_ = true;
        room_->leave(shared_from_this());
    }

    websocket::stream<beast::tcp_stream> socket_;
    Shared& shared_;
    std::shared_ptr<Admission> admission_;
    std::shared_ptr<Room> room_;
    beast::flat_buffer buffer_;
    // The message at the front is the one being written. A deque lets others be added behind it
    // without moving it, which async_write depends on; a vector could move it as it grows.
    std::deque<std::string> outbox_;
    std::size_t backlog_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    // Atomic because send reads it on its caller's thread. The other state that changes is touched
    // only on the connection's strand and needs no lock.
    std::atomic<bool> gone_{false};
    std::string close_reason_;
    // Empty until the client has joined, then fixed for the life of the connection.
    std::optional<int> seat_;
    double tokens_;
    Clock::time_point refilled_;
};

// ---- Relay -------------------------------------------------------------------------

// A WebSocket for a room another server serves: the request goes on to that
// server, marked as relayed (a relayed request is never relayed again), and
// from then on the bytes go both ways unchanged until either side ends.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    Relay(tcp::socket client, tcp::socket server, std::shared_ptr<Admission> admission)
        : client_(std::move(client)), server_(std::move(server)), admission_(std::move(admission)) {}

    // The order is what the other server needs: first the request, then the bytes the client sent
    // right behind it, which HttpSession had already read into its buffer, and only then the live
    // traffic. Starting the pumps earlier could put new bytes ahead of the early ones.
    void start(Request request, std::string early) {
        request_ = std::move(request);
        request_.set(relayed_header, "1");
        // The next server counts the player under the address counted here,
        // should it trust this one.
        request_.erase("X-Real-IP");
        request_.set("X-Forwarded-For", admission_->address());
        early_ = std::move(early);
        http::async_write(server_, request_, [self = shared_from_this()](beast::error_code failed, std::size_t) {
            if (failed) return self->end();
            asio::async_write(self->server_, asio::buffer(self->early_),
                              [self](beast::error_code failed, std::size_t) {
                                  if (failed) return self->end();
                                  self->pump(self->client_, self->server_, self->up_);
                                  self->pump(self->server_, self->client_, self->down_);
                              });
        });
    }

private:
    using Buffer = std::array<char, 16 * 1024>;

    // Reads again only when the last piece has been written, so a slow receiver slows the sender
    // down and a direction never holds more than its 16 KiB. The references stay good because self
    // keeps the Relay, which owns them, alive.
    void pump(tcp::socket& from, tcp::socket& to, Buffer& buffer) {
        from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to,
                                                    &buffer](beast::error_code failed, std::size_t size) {
            if (failed) return self->end();
            asio::async_write(to, asio::buffer(buffer, size),
                              [self, &from, &to, &buffer](beast::error_code failed, std::size_t) {
                                  if (failed) return self->end();
                                  self->pump(from, to, buffer);
                              });
        });
    }

    // Closing both sockets makes the other direction's pending operation fail and come here as
    // well; a second call does no harm since its errors are ignored. With no handler left, the
    // Relay and its Admission go.
    void end() {
        beast::error_code ignored;
        client_.shutdown(tcp::socket::shutdown_both, ignored);
        server_.shutdown(tcp::socket::shutdown_both, ignored);
        client_.close(ignored);
        server_.close(ignored);
    }

    tcp::socket client_, server_;
    std::shared_ptr<Admission> admission_;
    Request request_;
    std::string early_;
    // One buffer for each direction, as both run at the same time.
    Buffer up_{}, down_{};
};

// ---- HTTP ---------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Shared& shared, std::shared_ptr<Admission> admission, bool trusted_peer)
        : stream_(std::move(socket)),
          shared_(shared),
          admission_(std::move(admission)),
          peer_(admission_->address()),
          trusted_peer_(trusted_peer) {}

    void read_next() {
        // A parser serves one message only, so each request on the connection needs a new one.
        // buffer_ stays, as it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(largest_request);
        // A replay may be longer than any other request.
        parser_->body_limit(shared_.options.limits.check.largest_replay);
        stream_.expires_after(shared_.options.limits.request_time);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error) return self->failed(error);
                                    if (!self->replay_request()) {
                                        // The header is already read, so a length declared too
                                        // great is turned away before any body is taken. A chunked
                                        // body declares none, passes here as 0, and is caught by
                                        // the lowered limit as it is read.
                                        if (self->parser_->content_length().value_or(0) > largest_request)
                                            return self->failed(http::error::body_limit);
                                        self->parser_->body_limit(largest_request);
                                    }
                                    self->read_body();
                                });
    }

private:
    // A replay may be longer than any other request.
    bool replay_request() const {
        const auto target = parser_->get().target();
        return target.substr(0, target.find('?')) == "/replays";
    }

    void read_body() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->failed(error);
                             self->handle(self->parser_->release());
                         });
    }

    void failed(beast::error_code error) {
        // Errors that are not answered below end the session quietly: no new operation is started,
        // so the last shared pointer goes.
        if (error == beast::error::timeout) ++shared_.metrics.timed_out;
        if (error == http::error::end_of_stream) return shut();
        if (error == http::error::header_limit || error == http::error::body_limit) {
            const bool replay = replay_request();
            Response response = answer(parser_->get(), http::status::payload_too_large,
                                       replay ? "the replay is too long: at most " +
                                                    std::to_string(shared_.options.limits.check.largest_replay) +
                                                    " bytes are taken\n"
                                              : "too large\n");
            // The rest of the request is read and dropped, so that the
            // sender hears the answer rather than a reset.
            response.keep_alive(false);
            // Tells reply to go on reading after it has sent this answer and shut the sending
            // side.
            draining_ = true;
            return reply(std::move(response));
        }
    }

    // Reads what the client still sends, dropping it, until it stops or the time is up.
    void drain() {
        // Ends with the deadline read_next set on the stream, which still runs, so a client cannot
        // hold the connection by sending on and on.
        stream_.async_read_some(asio::buffer(scrap_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (!error) self->drain();
                                });
    }

    // A trusted proxy's request counts under its client's address; false,
    // answered, when that one holds too many connections already.
    bool admit(const Request& request) {
        // Forwarding headers from any other peer are not looked at, as anyone can write them.
        if (!trusted_peer_) return true;
        std::vector<std::string_view> chain;
        for (auto [line, end] = request.equal_range("X-Forwarded-For"); line != end; ++line)
            chain.emplace_back(line->value().data(), line->value().size());
        const auto real_ip = request["X-Real-IP"];
        const std::string client = client_address(peer_, shared_.options.trusted_proxies, chain,
                                                  std::string_view(real_ip.data(), real_ip.size()));
        // A proxy may carry many clients' requests over one connection. For requests from A, A and
        // B, the first trades the proxy's uncounted Admission for one of A's, the second stops
        // here without counting A twice, and the third takes a place for B and gives A's back.
        if (client == admission_->address()) return true;
        // When the address found is the proxy's own, it stays uncounted, as in Acceptor.
        auto admission = std::make_shared<Admission>(shared_, client, client != peer_);
        if (!admission->admitted()) {
            Response refusal = answer(request, http::status::service_unavailable,
                                      "too many connections from here\n");
            refusal.keep_alive(false);
            reply(std::move(refusal));
            return false;
        }
        admission_ = std::move(admission);
        return true;
    }

    void handle(Request request) {
        if (!admit(request)) return;
        // A copy, because path is a view into it and the request is moved on to upgrade, join or
        // submit while the view is still in use.
        const std::string target(request.target());
        const std::string_view path = std::string_view(target).substr(0, target.find('?'));
        // The order of the tests counts: an upgrade is itself a GET on /rooms/CODE and must be
        // caught before the plain room page, and /rooms and /replays take POST, so they come
        // before the test that lets only GET and HEAD through.
        if (websocket::is_upgrade(request)) return upgrade(std::move(request), path);
        if (path == "/rooms") {
            if (request.method() != http::verb::post)
                return reply(answer(request, http::status::method_not_allowed, "POST makes a room\n"));
            if (!within_hourly_limit(shared_, shared_.made, admission_->address(),
                                     shared_.options.limits.rooms_per_address))
                return reply(answer(request, http::status::too_many_requests, "too many rooms made from here\n"));
            try {
                std::shared_ptr<Room> room = shared_.rooms.make();
                return reply(answer(request, http::status::created, "{\"room\": \"" + room->code() + "\"}\n",
                                    "application/json"));
            } catch (const std::exception& error) {
                return reply(answer(request, http::status::service_unavailable, std::string(error.what()) + "\n"));
            }
        }
        if (path == "/replays") return submit(std::move(request));
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return reply(answer(request, http::status::method_not_allowed, "only GET here\n"));
        if (path.starts_with("/honours")) return honours_request(request, path, target);
        if (path == "/metrics")
            return reply(answer(request, http::status::ok, shared_.metrics.text(), "text/plain; version=0.0.4"));
        if (path == "/healthz") {
            if (shared_.rooms.healthy()) return reply(answer(request, http::status::ok, "ok\n"));
            return reply(answer(request, http::status::service_unavailable, "the store does not answer\n"));
        }
        if (path.starts_with("/rooms/")) return room_request(request, path.substr(7));
        reply(site_file(request, shared_.options.site, target));
    }

    // The room, or why there is none to be had; a room another server serves
    // comes as the store keeps it.
    std::optional<FoundRoom> find_room(const Request& request, std::string_view code) {
        // When this returns nothing, the client has been answered already, so a caller must simply
        // stop; a second reply would put two writes on the stream at once.
        if (!room_code_text(code)) {
            reply(answer(request, http::status::not_found, "no such room\n"));
            return std::nullopt;
        }
        try {
            FoundRoom found = shared_.rooms.find(std::string(code));
            if (found.here || found.stored) return found;
            reply(answer(request, http::status::not_found, "no such room\n"));
        } catch (const std::exception& error) {
            reply(answer(request, http::status::service_unavailable,
                         std::string("the rooms' store does not answer now: ") + error.what() + "\n"));
        }
        return std::nullopt;
    }

    void room_request(const Request& request, std::string_view rest) {
        // For "AB12/replay" the code is "AB12" and what is "/replay"; for "AB12" alone, what is
        // empty and the last case but one answers.
        const std::string_view code = rest.substr(0, rest.find('/'));
        const std::string_view what = rest.substr(code.size());
        std::optional<FoundRoom> found = find_room(request, code);
        if (!found) return;
        const std::shared_ptr<Room>& room = found->here;
        if (what == "/replay")
            return reply(answer(request, http::status::ok, room ? room->replay() : replay_text(*found->stored)));
        if (what == "/honours.scr") {
            // A room that another server runs has no Room object here, so its replay and table
            // come from the store's copy.
            std::string table = room ? room->table() : found->stored->table;
            if (table.empty())
                return reply(answer(request, http::status::not_found, "no game has ended in this room yet\n"));
            return reply(answer(request, http::status::ok, std::move(table), "application/octet-stream"));
        }
        if (what.empty() || what == "/")
            return reply(answer(request, http::status::ok, "{\"room\": \"" + std::string(code) + "\"}\n",
                                "application/json"));
        reply(answer(request, http::status::not_found, "no such thing in a room\n"));
    }

    // A replay to check: its answer comes from a checker's thread.
    void submit(Request request) {
        if (request.method() != http::verb::post)
            return reply(answer(request, http::status::method_not_allowed, "POST sends a replay\n"));
        if (!within_hourly_limit(shared_, shared_.sent, admission_->address(),
                                 shared_.options.limits.replays_per_address))
            return reply(answer(request, http::status::too_many_requests, "too many replays sent from here\n"));
        // Outlives this call because the answer, which may come much later, takes its version and
        // keep-alive wish from it. The body is moved out first, so the replay is not held twice.
        auto kept = std::make_shared<Request>(std::move(request));
        std::string replay = std::move(kept->body());
        shared_.world.submit(
            std::move(replay), "replay", "", [self = shared_from_this(), kept](WorldAnswer checked) {
                // The session may be touched only on its strand, so the answer goes back there
                // before reply. Until then no read is pending, and the client's next request
                // waits.
                asio::post(self->stream_.get_executor(), [self, kept, checked = std::move(checked)] {
                    // A check may outlast the time the request had to come in.
                    self->stream_.expires_after(self->shared_.options.limits.request_time);
                    self->reply(answer(*kept, http::status(checked.status), checked.body, checked.type.c_str()));
                });
            });
    }

    // The world table: /honours?page=N, /honours.scr, /honours/ID/replay.
    void honours_request(const Request& request, std::string_view path, std::string_view target) {
        World& world = shared_.world;
        if (path == "/honours.scr")
            return reply(answer(request, http::status::ok, world.table(), "application/octet-stream"));
        if (path == "/honours" || path == "/honours/") {
            // For "/honours?page=3" the '?' is at 8, and the query starts at 9 with "page=3".
            // Without a '?', npos + 1 wraps round to 0, so the query is the whole target, which
            // does not start with "page=", and page stays 1.
            std::string_view query = target.substr(std::min(target.size(), target.find('?') + 1));
            std::int64_t page = 1;
            // A page that is no number, or out of range, is passed on as 0, and the world table
            // decides the answer to that.
            if (query.starts_with("page=")) page = whole_number(query.substr(5), 1, 1'000'000'000).value_or(0);
            WorldAnswer listed = world.page(page);
            return reply(answer(request, http::status(listed.status), listed.body, listed.type.c_str()));
        }
        // The path is at least nine characters long here, since the bare "/honours" was dealt with
        // above, so this substr cannot throw. "/honours/42/replay" leaves "42/replay": slash is 2,
        // the game is 42 and the tail "/replay".
        std::string_view rest = path.substr(std::string_view("/honours/").size());
        const std::size_t slash = rest.find('/');
        std::optional<int> game = whole_number(rest.substr(0, slash), 1, 2'000'000'000);
        if (!path.starts_with("/honours/") || !game ||
            rest.substr(slash == std::string_view::npos ? rest.size() : slash) != "/replay")
            return reply(answer(request, http::status::not_found, "no such thing in the world table\n"));
        WorldAnswer found = world.replay(*game);
        reply(answer(request, http::status(found.status), found.body, found.type.c_str()));
    }

    void upgrade(Request request, std::string_view path) {
        if (!path.starts_with("/rooms/")) return reply(answer(request, http::status::not_found, "no such room\n"));
        std::string_view code = path.substr(7);
        if (code.ends_with('/')) code.remove_suffix(1);
        std::optional<FoundRoom> found = find_room(request, code);
        if (!found) return;
        // Lifts the deadline for reading a request, which would otherwise still be running on the
        // stream while the room is searched for.
        stream_.expires_never();
        join(std::move(request), std::string(code), std::move(*found), Clock::now() + room_search_time);
    }

    // A player joins the room here, or is relayed to the server that serves
    // it. One that does not answer may have just died: the room is looked
    // for again until its lease has run out and a server (this one,
    // perhaps) has taken it up, so the player need not come back.
    void join(Request request, std::string code, FoundRoom found, Clock::time_point give_up) {
        // release_socket takes the socket out of this session, which must not read or reply
        // afterwards; the new session also shares admission_, so the connection stays counted.
        if (found.here)
            return std::make_shared<PlayerSession>(stream_.release_socket(), shared_, admission_, found.here)
                ->start(std::move(request));
        // A relayed request is never relayed again.
        if (found.elsewhere.empty() || request.count(relayed_header))
            return look_again(std::move(request), std::move(code), give_up);
        // The last colon is the one before the port, as an IPv6 address has colons of its own:
        // "::1:8080" splits into "::1" and 8080. With no colon both pieces become the whole text,
        // which the test below turns away.
        const std::size_t colon = found.elsewhere.rfind(':');
        boost::system::error_code error;
        const auto address = asio::ip::make_address(found.elsewhere.substr(0, colon), error);
        const auto port = whole_number(found.elsewhere.substr(colon + 1), 1, 65535);
        if (error || colon == std::string::npos || !port)
            return look_again(std::move(request), std::move(code), give_up);
        // Made on the stream's own executor, so both directions of the Relay run on one strand and
        // its end cannot clash with a pump.
        auto server = std::make_shared<tcp::socket>(stream_.get_executor());
        server->async_connect(tcp::endpoint(address, std::uint16_t(*port)),
                              [self = shared_from_this(), server, request = std::move(request),
                               code = std::move(code), give_up](beast::error_code failed) mutable {
                                  if (failed)
                                      return self->look_again(std::move(request), std::move(code), give_up);
                                  // Bytes read beyond the request belong to the WebSocket's
                                  // traffic, and would be lost to the room if they were not handed
                                  // over here.
                                  std::string early = beast::buffers_to_string(self->buffer_.data());
                                  std::make_shared<Relay>(self->stream_.release_socket(), std::move(*server),
                                                          self->admission_)
                                      ->start(std::move(request), std::move(early));
                              });
    }

    void look_again(Request request, std::string code, Clock::time_point give_up) {
        // give_up is set once in upgrade and passed round unchanged, so the rounds of join and
        // look_again end however often the room is found on a server that does not answer.
        if (Clock::now() >= give_up)
            return reply(answer(request, http::status::service_unavailable,
                                "the room is moving between servers; join again\n"));
        // The handler holds the timer, since destroying it would cancel the wait at once.
        auto timer = std::make_shared<asio::steady_timer>(stream_.get_executor(), room_search_round);
        timer->async_wait([self = shared_from_this(), timer, request = std::move(request), code = std::move(code),
                           give_up](beast::error_code) mutable {
            std::optional<FoundRoom> found = self->find_room(request, code);
            if (found) self->join(std::move(request), std::move(code), std::move(*found), give_up);
        });
    }

    void reply(Response response) {
        // The write reads from the response until it ends, so the handler keeps it alive on the
        // heap.
        auto kept = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *kept, [self = shared_from_this(), kept](beast::error_code error, std::size_t) {
            if (error == beast::error::timeout) ++self->shared_.metrics.timed_out;
            if (error) return;
            if (!kept->keep_alive()) {
                self->shut();
                if (self->draining_) self->drain();
                return;
            }
            self->read_next();
        });
    }

    // Shuts only the sending side: the client sees the end of the answer while what it still sends
    // can be read.
    void shut() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    std::shared_ptr<Admission> admission_;
    std::string peer_;
    bool trusted_peer_;
    beast::flat_buffer buffer_;
    // Optional only so that read_next can replace it, as a parser cannot be set back to its start.
    std::optional<http::request_parser<http::string_body>> parser_;
    bool draining_ = false;
    std::array<char, 4096> scrap_{};
};

// Listens on the port and starts a session for each connection let in. The constructor uses the
// calls that throw, so a port already taken reaches run_server as a system_error; accept_next then
// keeps itself going, with one accept pending at a time.
class Acceptor : public std::enable_shared_from_this<Acceptor> {
public:
    Acceptor(asio::io_context& io, tcp::endpoint endpoint, Shared& shared)
        : io_(io), acceptor_(asio::make_strand(io)), shared_(shared) {
        acceptor_.open(endpoint.protocol());
        // Lets the server be started again at once, while connections of its last run still linger
        // in the kernel.
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
    }
    // Gives the port really bound, which differs from the one asked for when that was 0 and the
    // system chose.
    tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

    void accept_next() {
        // Each socket gets a new strand, so the handlers of one connection never run at the same
        // time while those of different connections can.
        acceptor_.async_accept(asio::make_strand(io_),
                               [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
                                   if (!error) self->admit(std::move(socket));
                                   if (self->acceptor_.is_open()) self->accept_next();
                               });
    }

private:
    void admit(tcp::socket socket) {
        beast::error_code error;
        const auto peer = socket.remote_endpoint(error);
        // The peer may have gone between the accept and this call, and then has no address to
        // count under.
        if (error) return;
        const std::string address = peer.address().to_string();
        const bool proxy = shared_.options.trusted_proxies.trusts(address);
        auto admission = std::make_shared<Admission>(shared_, address, !proxy);
        if (!admission->admitted()) {
            // One plain answer, and the connection goes.
            static const std::string body = "too many connections from here\n";
            // Written out by hand, as no request has been read that answer could reply to. It is
            // static because the bytes must last until the write ends, which is after this
            // function has returned.
            static const std::string refusal =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            auto kept = std::make_shared<tcp::socket>(std::move(socket));
            asio::async_write(*kept, asio::buffer(refusal), [kept](beast::error_code, std::size_t) {
                beast::error_code ignored;
                kept->shutdown(tcp::socket::shutdown_both, ignored);
            });
            return;
        }
        std::make_shared<HttpSession>(std::move(socket), shared_, std::move(admission), proxy)->read_next();
    }

    asio::io_context& io_;
    tcp::acceptor acceptor_;
    Shared& shared_;
};

// A relative XDG_DATA_HOME is passed over, as the XDG rules demand. The result is empty when HOME
// gives nothing either, and run_server then stops with a message rather than choose a folder
// itself.
std::filesystem::path default_data() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home == '/') return std::filesystem::path(data_home) / server_name;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local/share" / server_name;
    return {};
}

// The headless program installed or built beside this one.
std::filesystem::path default_checker() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/usr/games/keglarix") : self.parent_path() / "keglarix";
}

}  // namespace

int run_server(const ServerOptions& given) {
    // A copy, so that the defaults can be filled in while the caller's options stay as given.
    // Shared refers to it for as long as the server runs.
    ServerOptions options = given;
    if (options.checker.empty()) options.checker = default_checker();
    if (options.checkers == 0)
        options.checkers = int(std::max(1U, std::min(8U, std::thread::hardware_concurrency())));
    if (options.data.empty()) options.data = default_data();
    if (options.data.empty()) throw ProgramEnd{status_bad_argument, "no data folder: give --data DIR"};
    std::error_code error;
    std::filesystem::create_directories(options.data, error);
    if (error) throw ProgramEnd{status_runtime_error, options.data.string() + ": " + error.message()};
    // Leaves the folder to its owner alone. Unlike a failure to make the folder, a failure here
    // does not stop the server.
    std::filesystem::permissions(options.data, std::filesystem::perms::owner_all, error);
    const std::string kept_in = (options.database.empty() ? "" : "rooms in the database of --database, ") +
                                std::string("data in ") + options.data.string();

    std::unique_ptr<Store> store = open_store(options.database, options.data);
    Metrics metrics;
    World world(*store,
                World::Setup{options.checker, options.data / "checks", options.limits.check, options.checkers});
    // A game finished in a room is proven by the server's own run of it.
    Rooms rooms(*store, metrics, [&world](const std::string& code, const std::string& replay) {
        world.submit(replay, "room", code, {});
    });
    // Only references to the locals above, which must therefore be declared before it and outlive
    // it.
    Shared shared{options, rooms, metrics, world, {}, {}, {}, {}};

    // Declared after shared on purpose: destroying it destroys the handlers still pending and with
    // them the sessions they hold, whose destructors still count in shared's metrics and
    // connections.
    asio::io_context io;
    boost::system::error_code resolve_error;
    const auto address = asio::ip::make_address(options.host, resolve_error);
    if (resolve_error) throw ProgramEnd{status_bad_argument, "--listen: not an address: " + options.host};
    std::shared_ptr<Acceptor> acceptor;
    try {
        acceptor = std::make_shared<Acceptor>(io, tcp::endpoint(address, std::uint16_t(std::stoi(options.port))),
                                              shared);
    } catch (const boost::system::system_error& failure) {
        throw ProgramEnd{status_runtime_error, "cannot listen on " + options.host + ":" + options.port + ": " +
                                                   failure.code().message()};
    }
    // Read back from the socket, so the address announced and printed has the true port even when
    // 0 was asked for.
    const auto endpoint = acceptor->endpoint();
    // The other servers of the store relay this one's rooms' players here.
    store->announce(options.advertise.empty()
                        ? endpoint.address().to_string() + ":" + std::to_string(endpoint.port())
                        : options.advertise);
    // The stored rooms are taken up before the first connection is accepted. The socket already
    // listens, so clients that come meanwhile wait in the kernel's queue and are not turned away.
    rooms.restore();
    acceptor->accept_next();
    std::cout << server_name << ": listening on http://" << endpoint.address().to_string() << ":"
              << endpoint.port() << "/ (" << kept_in << ")" << std::endl;

    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Makes both run calls return without waiting for open connections, which might otherwise last
    // for hours.
    signals.async_wait([&](beast::error_code, int) { io.stop(); });
    std::vector<std::thread> threads;
    // The loop runs once, so one thread is started and, with this one, two run the handlers. More
    // would need no other change here, since strands and locks already allow for handlers running
    // side by side.
    for (int i = 1; i < 2; ++i) threads.emplace_back([&] { io.run(); });
    io.run();
    // No handler runs after this, so the rooms are closed without a session calling into them. The
    // world closes after the rooms, as their callback hands it finished games.
    for (std::thread& thread : threads) thread.join();
    rooms.close_all();
    world.close();
    return status_normal;
}
