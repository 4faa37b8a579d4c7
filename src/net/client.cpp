// The client's link to a room: a WebSocket to the server, kept up by a thread
// of its own that joins the room again, with growing pauses, whenever the
// server goes away.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/net.h"
#include "system/record_file.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto first_pause = std::chrono::milliseconds(100);
constexpr auto longest_pause = std::chrono::seconds(5);
// Past this without the server, the client gives up.
constexpr auto patience = std::chrono::minutes(2);

void say(const std::string& text) {
    report_end(ProgramEnd{status_normal, text});
}

class WebSocketLink : public RoomLink {
public:
    WebSocketLink(RoomAddress address, LinkWatch watch) : address_(std::move(address)), watch_(std::move(watch)) {}
    ~WebSocketLink() override { stop(); }

    // Joins the room: what the client is there, once the server has said.
    RoomView join();
    void send_keys(const std::vector<Key>& keys, std::int64_t at_ns, bool at_wait, std::uint64_t number) override;
    RoomNews news(bool wait) override;
    void stop();

private:
    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void connect();
    void read_next();
    void write_next();
    void lost(const std::string& why);
    void take(const std::string& text);

    void tell_heard() {
        if (watch_.heard) watch_.heard();
    }

    RoomAddress address_;
    LinkWatch watch_;
    asio::io_context io_;
    std::thread thread_;
    std::optional<websocket::stream<beast::tcp_stream>> socket_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;  // the io thread's alone
    bool writing_ = false;
    asio::steady_timer pause_timer_{io_};
    std::chrono::milliseconds pause_ = first_pause;
    std::chrono::steady_clock::time_point lost_since_{};
    bool was_lost_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    RoomNews news_;
    bool has_news_ = false;
    std::optional<RoomView> view_;
    std::string token_;
    std::size_t have_ = 0;  // events heard
    bool rejoining_ = false;
    // From the moment the server is lost until the front end has heard that
    // the link joined again, keys are not sent: the front end sends again
    // every key the server has not yet taken, and each must go once.
    bool held_ = false;
    std::string failure_;
};

RoomView WebSocketLink::join() {
    asio::post(io_, [this] { connect(); });
    thread_ = std::thread([this] { io_.run(); });
    std::unique_lock lock(mutex_);
    const auto joined = [this] { return (view_ && !view_->head.empty()) || !failure_.empty(); };
    // The caller's own wait wakes at its own events and at the link's, which
    // `heard` tells it of.
    if (!watch_.while_joining) changed_.wait(lock, joined);
    while (!joined()) {
        lock.unlock();
        watch_.while_joining();
        lock.lock();
    }
    if (!failure_.empty()) throw ProgramEnd{status_runtime_error, failure_};
    return *view_;
}

void WebSocketLink::stop() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
}

void WebSocketLink::connect() {
    try {
        tcp::resolver resolver(io_);
        socket_.emplace(io_);
        beast::get_lowest_layer(*socket_).connect(resolver.resolve(address_.host, address_.port));
        socket_->handshake(address_.host + ":" + address_.port, "/rooms/" + address_.code);
        std::size_t have;
        std::string token;
        {
            std::lock_guard lock(mutex_);
            have = have_;
            token = token_;
        }
        socket_->write(asio::buffer(client_message_text(JoinMessage{token, have})));
    } catch (const std::exception& error) {
        lost(error.what());
        return;
    }
    if (was_lost_) {
        say("back in room " + address_.code);
        if (watch_.back) watch_.back();
    }
    was_lost_ = false;
    pause_ = first_pause;
    writing_ = false;
    read_next();
    write_next();
}

void WebSocketLink::read_next() {
    socket_->async_read(buffer_, [this](beast::error_code error, std::size_t) {
        if (error) return lost(error.message());
        take(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        read_next();
    });
}

void WebSocketLink::write_next() {
    if (writing_ || outbox_.empty() || !socket_ || was_lost_) return;
    writing_ = true;
    socket_->async_write(asio::buffer(outbox_.front()), [this](beast::error_code error, std::size_t) {
        writing_ = false;
        if (error) return;  // the read finds the connection lost
        outbox_.pop_front();
        write_next();
    });
}

// The connection is gone: say so, wait a while, and join again.
void WebSocketLink::lost(const std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    if (!was_lost_) lost_since_ = now;
    if (now - lost_since_ > patience) {
        std::lock_guard lock(mutex_);
        failure_ = "cannot reach the server of room " + address_.code + ": " + why;
        changed_.notify_all();
        tell_heard();
        return;
    }
    was_lost_ = true;
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        // Lost again before the front end heard of the last join: it hears of the next.
        news_.rejoined = false;
    }
    socket_.reset();
    writing_ = false;
    // Keys not yet written, and any the old server never stored, are sent
    // again by the front end once the link is back.
    outbox_.clear();
    say("lost the server (" + why + "): joining again in " + std::to_string(pause_.count()) + " ms");
    if (watch_.lost) watch_.lost(pause_.count());
    pause_timer_.expires_after(pause_);
    pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, longest_pause);
    pause_timer_.async_wait([this](beast::error_code error) {
        if (!error) connect();
    });
}

void WebSocketLink::take(const std::string& text) {
    std::optional<ServerMessage> message = read_server_message(text);
    if (!message) return;
    std::unique_lock lock(mutex_);
    if (message->seat) {
        if (!message->token.empty()) token_ = message->token;
        if (!view_) view_.emplace();
        view_->seat = *message->seat;
        rejoining_ = !view_->head.empty();
    }
    if (message->seats) {
        if (view_) view_->seats = *message->seats;
        news_.seats = *message->seats;
    }
    if (message->head && view_ && view_->head.empty()) {
        view_->head = *message->head;
        view_->day_start_ns = parse_replay(*message->head, "the room's replay").day_start_ns;
    }
    if (message->from && *message->from <= have_) {
        for (std::size_t i = have_ - *message->from; i < message->events.size(); ++i)
            news_.events.push_back(message->events[i]);
        have_ = std::max(have_, *message->from + message->events.size());
        // After joining again, the first events are all the server has.
        if (rejoining_) news_.rejoined = true;
        rejoining_ = false;
    }
    if (!message->refused.empty()) news_.refusals.push_back(message->refused);
    if (message->taken) {
        news_.taken = std::max(news_.taken, *message->taken);
        if (view_) view_->taken = std::max(view_->taken, *message->taken);
    }
    has_news_ = true;
    changed_.notify_all();
    lock.unlock();
    tell_heard();
}

void WebSocketLink::send_keys(const std::vector<Key>& keys, std::int64_t at_ns, bool at_wait,
                              std::uint64_t number) {
    std::string text = client_message_text(KeysMessage{keys, at_ns, at_wait, number});
    if (held()) return;
    asio::post(io_, [this, text = std::move(text)] {
        // Posted before the server was lost, and not yet sent: it goes again.
        if (held()) return;
        outbox_.push_back(text);
        write_next();
    });
}

RoomNews WebSocketLink::news(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return has_news_ || !failure_.empty(); });
    if (!failure_.empty()) throw ProgramEnd{status_runtime_error, failure_};
    RoomNews news = std::move(news_);
    if (news.rejoined) held_ = false;
    news_ = RoomNews{};
    has_news_ = false;
    return news;
}

// The record file, when asked for: the room's replay as this client hears it.
std::FILE* open_record(const std::string& path) {
    if (path.empty()) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw ProgramEnd{status_bad_argument, path + ": cannot write the replay"};
    return file;
}

}  // namespace

ProgramEnd play_in_room(const Options& options, const LinkWatch& watch, const RoomPlay& play) {
    std::optional<RoomAddress> address = room_address(options.join_url);
    if (!address)
        throw ProgramEnd{status_bad_argument,
                         "--join wants http://HOST:PORT/rooms/CODE, not \"" + options.join_url + "\""};
    // The room's table lives on the server: nothing of it reaches this machine's.
    record_file_path.clear();
    std::FILE* record = open_record(options.record_path);
    ProgramEnd end;
    {
        WebSocketLink link(*address, watch);
        RoomView view = link.join();
        say("seat " + std::to_string(view.seat) + " in room " + address->code);
        end = play(link, view, record);
        link.stop();
    }
    if (record && std::fclose(record) != 0 && end.message.empty())
        end = ProgramEnd{status_runtime_error, options.record_path + ": the replay could not be written"};
    return end;
}

int run_joined(const Options& options) {
    Script script = parse_script(options.input_text, options.script_path);
    ProgramEnd end = play_in_room(options, LinkWatch{},
                                  [&](RoomLink& link, const RoomView& view, std::FILE* record) {
                                      JoinedFrontEnd front_end(std::move(script), link, view, record);
                                      return run_joined_game(front_end);
                                  });
    report_end(end);
    return end.status;
}
