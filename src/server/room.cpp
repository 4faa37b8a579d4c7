// A room: its seats, its listeners, and its game, run on a thread of its own
// (every global of the game is the thread's) by a front end that takes the
// seats' keys at the game times they were pressed.
#include <openssl/evp.h>

#include <random>

#include "control/game_state.h"
#include "server/server.h"
#include "system/record_file.h"

namespace {

// A room's game ends this way when the server closes the room.
constexpr int status_closed = -2;
// How far the game's clock stays behind the real one after an event, so that
// keys on their way still come in time.
constexpr std::int64_t hold_back_ns = 100'000'000;
// How much game time a busy room runs at each wake-up.
constexpr auto step = std::chrono::milliseconds(50);

std::string hex_of(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

std::string new_token() {
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    return hex_of(bytes, sizeof bytes);
}

std::string token_hash(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr);
    return hex_of(digest, size);
}

std::string new_room_code() {
    static constexpr char letters[] = "23456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    std::string code;
    for (int i = 0; i < 8; ++i) code += letters[pick(random)];
    return code;
}

// The room's game's front end: the store's events first, then the seats' keys.
class RoomFrontEnd : public FrontEnd {
public:
    explicit RoomFrontEnd(Room& room) : room_(room) {}
    void await_key() override;
    void keep_pace() override;
    // Nobody hears the server's game.
    bool plays_tones() const override { return false; }

private:
    bool restore_at_wait();
    bool restore_when_busy();
    Room& room_;
};

bool RoomFrontEnd::restore_at_wait() {
    if (room_.restored_index_ >= room_.restored_.size()) return false;
    const ReplayEvent& event = room_.restored_[room_.restored_index_];
    if (event.kind != ReplayEvent::await || event.at_ns != game_time_ns())
        throw std::runtime_error("the stored stream is out of step at event " +
                                 std::to_string(room_.restored_index_));
    ++room_.restored_index_;
    advance_clock_to(event.until_ns);
    for (const Key& key : event.keys) press_key(key);
    return true;
}

// True while the store's events are still being run.
bool RoomFrontEnd::restore_when_busy() {
    if (room_.restored_index_ >= room_.restored_.size()) return false;
    const ReplayEvent& event = room_.restored_[room_.restored_index_];
    if (event.kind != ReplayEvent::busy || event.at_ns > game_time_ns()) return true;
    if (event.at_ns < game_time_ns())
        throw std::runtime_error("the stored stream is out of step at event " +
                                 std::to_string(room_.restored_index_));
    ++room_.restored_index_;
    for (const Key& key : event.keys) press_key(key);
    return true;
}

void RoomFrontEnd::await_key() {
    if (restore_at_wait()) return;
    const std::int64_t at = game_time_ns();
    const auto reached = std::chrono::steady_clock::now();
    std::unique_lock lock(room_.mutex_);
    for (;;) {
        if (room_.closing_) throw ProgramEnd{status_closed, ""};
        if (room_.pending_.empty()) {
            room_.wake_.wait(lock);
            continue;
        }
        PendingKeys keys = std::move(room_.pending_.front());
        room_.pending_.pop_front();
        if (room_.dealt_with(keys)) {
            room_.acknowledge(keys);
            continue;
        }
        std::string why = room_.refusal(keys);
        lock.unlock();
        if (!why.empty()) {
            room_.refuse(keys, why);
            lock.lock();
            continue;
        }
        ReplayEvent event{ReplayEvent::await, at, std::max(at, keys.message.at_ns), keys.message.keys, {}, 0};
        room_.commit(event, {keys}, reached);
        advance_clock_to(event.until_ns);
        for (const Key& key : event.keys) press_key(key);
        return;
    }
}

// While the game is busy, the keys due by now go in together; the game runs
// on only as far as the room's clock allows.
void RoomFrontEnd::keep_pace() {
    if (restore_when_busy()) return;
    const std::int64_t now = game_time_ns();
    const auto reached = std::chrono::steady_clock::now();
    std::unique_lock lock(room_.mutex_);
    for (;;) {
        if (room_.closing_) throw ProgramEnd{status_closed, ""};
        std::vector<PendingKeys> due, refused;
        std::vector<std::string> reasons;
        while (!room_.pending_.empty()) {
            const KeysMessage& front = room_.pending_.front().message;
            // A key pressed at a wait goes in at the game's own wait, unless it is late.
            if (front.at_ns > now || (front.at_ns == now && front.at_wait)) break;
            if (room_.dealt_with(room_.pending_.front())) {
                room_.acknowledge(room_.pending_.front());
                room_.pending_.pop_front();
                continue;
            }
            std::string why = room_.refusal(room_.pending_.front());
            (why.empty() ? due : refused).push_back(std::move(room_.pending_.front()));
            if (!why.empty()) reasons.push_back(why);
            room_.pending_.pop_front();
        }
        if (!due.empty() || !refused.empty()) {
            lock.unlock();
            for (std::size_t i = 0; i < refused.size(); ++i) room_.refuse(refused[i], reasons[i]);
            if (due.empty()) return;
            ReplayEvent event{ReplayEvent::busy, now, now, {}, {}, 0};
            for (const PendingKeys& keys : due)
                event.keys.insert(event.keys.end(), keys.message.keys.begin(), keys.message.keys.end());
            room_.commit(event, due, reached);
            for (const Key& key : event.keys) press_key(key);
            return;
        }
        const auto real = std::chrono::steady_clock::now();
        const std::int64_t horizon = room_.horizon(real);
        if (now <= horizon) return;
        room_.wake_.wait_until(lock, real + std::chrono::nanoseconds(now - horizon) + step);
    }
}

Room::Room(StoredRoom stored, Store& store, Metrics& metrics, GameEnded ended)
    : code_(stored.code),
      store_(store),
      metrics_(metrics),
      ended_(std::move(ended)),
      head_(replay_head(stored.day_start_ns)),
      day_start_ns_(stored.day_start_ns),
      token_hashes_(stored.token_hashes),
      keys_taken_(stored.keys_taken),
      events_(stored.events),
      table_(stored.table),
      finished_(stored.finished),
      anchor_real_(std::chrono::steady_clock::now()) {
    for (int seat = 1; seat <= most_seats; ++seat)
        if (!token_hashes_[seat].empty()) seats_ = seat;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        restored_.push_back(parse_replay_line(events_[i], "room " + code_, int(i) + 1));
        const ReplayEvent& event = restored_.back();
        anchor_ns_ = std::max(anchor_ns_, event.kind == ReplayEvent::await ? event.until_ns : event.at_ns);
    }
    latest_key_ns_ = anchor_ns_;
    if (!finished_) thread_ = std::thread([this] { run(); });
}

Room::~Room() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The room's game, its table the room's own: it starts empty, and each read
// of it goes into the stream as a replay records it.
void Room::run() {
    ++metrics_.rooms;
    record_file_source = [this] { return read_table(); };
    record_file_watcher = [this](const RecordFileRead& read) { table_read(read); };
    record_file_sink = [this](const std::string& contents) { keep_table(contents); };
    RoomFrontEnd front_end(*this);
    ProgramEnd end = run_program(day_start_ns_, front_end);
    --metrics_.rooms;
    if (end.status == status_normal) {
        try {
            store_.set_finished(code_);
            std::lock_guard lock(mutex_);
            finished_ = true;
        } catch (const std::exception& error) {
            end = ProgramEnd{status_runtime_error, error.what()};
            lost_ = dynamic_cast<const StoreUnreachable*>(&error) || dynamic_cast<const LeaseLost*>(&error);
        }
    }
    // A room the store lost goes on where it is served next; one that went
    // wrong is kept open, so that a server mended and started again goes on
    // with it.
    if (lost_)
        report_end(ProgramEnd{status_runtime_error, "room " + code_ + ": no longer served here: " + end.message});
    else if (end.status != status_normal && end.status != status_closed)
        report_end(ProgramEnd{end.status, "room " + code_ + ": " + end.message});
    done_ = true;
}

// While the store's events are run again, each read gets the table the
// stored one holds; after them, the table as the room's games left it.
RecordFileRead Room::read_table() {
    table_restored_ = false;
    if (restored_index_ < restored_.size()) {
        const ReplayEvent& event = restored_[restored_index_];
        if (event.kind != ReplayEvent::honours || event.at_ns != game_time_ns())
            throw std::runtime_error("the stored stream is out of step at event " +
                                     std::to_string(restored_index_));
        ++restored_index_;
        table_restored_ = true;
        return RecordFileRead{event.table, ""};
    }
    std::lock_guard lock(mutex_);
    return RecordFileRead{table_, ""};
}

void Room::table_read(const RecordFileRead& read) {
    if (table_restored_) return;
    ReplayEvent event;
    event.kind = ReplayEvent::honours;
    event.at_ns = game_time_ns();
    event.table = read.contents;
    commit(event, {}, std::chrono::steady_clock::now());
}

// A game that has ended enters the room's table; the store keeps it, and
// the world table hears of the game.
void Room::keep_table(const std::string& table) {
    try {
        store_.set_table(code_, table);
    } catch (const std::runtime_error& error) {
        lost_ = dynamic_cast<const StoreUnreachable*>(&error) || dynamic_cast<const LeaseLost*>(&error);
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        table_ = table;
    }
    if (ended_) ended_(code_, replay());
}

std::int64_t Room::horizon(std::chrono::steady_clock::time_point now) const {
    const std::int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor_real_).count();
    return std::max(latest_key_ns_, anchor_ns_ + since - hold_back_ns);
}

// The event goes into the store, and only then to the listeners.
void Room::commit(ReplayEvent event, const std::vector<PendingKeys>& sources,
                  std::chrono::steady_clock::time_point reached) {
    const std::string line = replay_line(event);
    std::size_t number;
    {
        std::lock_guard lock(mutex_);
        number = events_.size();
    }
    // Every key taken is the keyboard's seat's.
    SeatKeys taken;
    for (const PendingKeys& keys : sources)
        if (keys.message.number > taken.taken) taken = SeatKeys{keys.seat, keys.message.number};
    try {
        store_.add_event(code_, number, line, taken);
    } catch (const std::runtime_error& error) {
        lost_ = dynamic_cast<const StoreUnreachable*>(&error) || dynamic_cast<const LeaseLost*>(&error);
        throw;
    }
    ServerMessage message;
    message.from = number;
    message.events = {line};
    const std::string text = server_message_text(message);
    std::lock_guard lock(mutex_);
    events_.push_back(line);
    if (event.kind == ReplayEvent::await || event.kind == ReplayEvent::busy) {
        anchor_ns_ = event.kind == ReplayEvent::await ? event.until_ns : event.at_ns;
        anchor_real_ = std::chrono::steady_clock::now();
    }
    broadcast(text);
    if (taken.seat) keys_taken_[taken.seat] = std::max(keys_taken_[taken.seat], taken.taken);
    const auto now = std::chrono::steady_clock::now();
    for (const PendingKeys& keys : sources) {
        if (keys.message.number) acknowledge(keys);
        metrics_.key_latency(now - std::max(keys.arrived, reached));
        ++metrics_.keys;
    }
}

// To every listener, under the room's lock: what one hears comes in order.
void Room::broadcast(const std::string& text) {
    std::erase_if(listeners_, [&](const std::weak_ptr<Listener>& weak) {
        std::shared_ptr<Listener> listener = weak.lock();
        return !listener || !listener->send(text);
    });
}

std::string Room::refusal(const PendingKeys& keys) const {
    const int owner = keyboard_seat(seats_);
    if (keys.seat == owner) return "";
    return "the keyboard is seat " + std::to_string(owner) + "'s now, not seat " + std::to_string(keys.seat) +
           "'s";
}

void Room::refuse(const PendingKeys& keys, const std::string& reason) {
    ++metrics_.refused;
    ServerMessage message;
    message.refused = reason;
    std::lock_guard lock(mutex_);
    if (keys.message.number) {
        keys_taken_[keys.seat] = std::max(keys_taken_[keys.seat], keys.message.number);
        message.taken = keys_taken_[keys.seat];
    }
    if (std::shared_ptr<Listener> listener = keys.from.lock()) listener->send(server_message_text(message));
}

bool Room::dealt_with(const PendingKeys& keys) const {
    return keys.message.number != 0 && keys.message.number <= keys_taken_[keys.seat];
}

void Room::acknowledge(const PendingKeys& keys) {
    ServerMessage message;
    message.taken = keys_taken_[keys.seat];
    if (std::shared_ptr<Listener> listener = keys.from.lock()) listener->send(server_message_text(message));
}

std::variant<int, std::string> Room::join(const JoinMessage& join, const std::shared_ptr<Listener>& listener) {
    std::lock_guard lock(mutex_);
    ServerMessage seat_message;
    int seat = 0;
    if (!join.token.empty()) {
        const std::string hash = token_hash(join.token);
        for (int s = 1; s <= seats_; ++s)
            if (token_hashes_[s] == hash) seat = s;
        if (seat == 0) return std::string("that token is no seat's in this room");
    } else if (seats_ < most_seats && !finished_) {
        seat = seats_ + 1;
        seat_message.token = new_token();
        store_.add_seat(code_, seat, token_hash(seat_message.token));
        token_hashes_[seat] = token_hash(seat_message.token);
        seats_ = seat;
    }
    seat_message.seat = seat;
    seat_message.seats = seats_;
    if (seat) seat_message.taken = keys_taken_[seat];
    if (!seat_message.token.empty()) {
        ServerMessage seats;
        seats.seats = seats_;
        broadcast(server_message_text(seats));
    }
    listener->send(server_message_text(seat_message));
    ServerMessage head;
    head.head = head_;
    listener->send(server_message_text(head));
    ServerMessage stream;
    stream.from = std::min(join.have, events_.size());
    stream.events.assign(events_.begin() + std::ptrdiff_t(*stream.from), events_.end());
    listener->send(server_message_text(stream));
    listeners_.push_back(listener);
    return seat;
}

void Room::leave(const std::shared_ptr<Listener>& listener) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const std::weak_ptr<Listener>& weak) {
        std::shared_ptr<Listener> other = weak.lock();
        return !other || other == listener;
    });
}

void Room::take_keys(PendingKeys keys) {
    {
        std::lock_guard lock(mutex_);
        latest_key_ns_ = std::max(latest_key_ns_, keys.message.at_ns);
        pending_.push_back(std::move(keys));
    }
    wake_.notify_all();
}

std::string Room::replay() {
    std::lock_guard lock(mutex_);
    std::string text = head_;
    for (const std::string& line : events_) text += line + "\n";
    return text;
}

std::string Room::table() {
    std::lock_guard lock(mutex_);
    return table_;
}

void Room::stop(const std::string& reason) {
    std::vector<std::weak_ptr<Listener>> listeners;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        listeners.swap(listeners_);
    }
    wake_.notify_all();
    for (const std::weak_ptr<Listener>& weak : listeners)
        if (std::shared_ptr<Listener> listener = weak.lock()) listener->dismiss(reason);
}

std::string replay_text(const StoredRoom& room) {
    std::string text = replay_head(room.day_start_ns);
    for (const std::string& line : room.events) text += line + "\n";
    return text;
}

namespace {

// The keeper's round: often enough that a lease is renewed several times
// before it runs out, and a dead server's rooms are taken up soon after.
constexpr auto keeper_round = std::chrono::milliseconds(250);
// A room is no longer served here this long before its lease could run out
// unrenewed, so that it is never served by two servers at once.
constexpr auto lease_margin = std::chrono::milliseconds(500);
constexpr auto fence_round = std::chrono::milliseconds(50);

bool among(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

Rooms::Rooms(Store& store, Metrics& metrics, GameEnded ended)
    : store_(store), metrics_(metrics), ended_(std::move(ended)), renewed_(std::chrono::steady_clock::now()) {}

Rooms::~Rooms() {
    close_all();
}

void Rooms::restore() {
    take_up();
    // A server alone with its store has no leases to keep: its idle rooms cost nothing.
    if (!store_.shared()) return;
    keeper_ = std::thread([this] { keep(); });
    fence_ = std::thread([this] { fence(); });
}

void Rooms::keep() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        wake_.wait_for(lock, keeper_round);
        if (closing_) break;
        lock.unlock();
        renew();
        take_up();
        lock.lock();
        std::erase_if(stopping_, [](const std::shared_ptr<Room>& room) { return room->ended(); });
    }
}

// Renews the leases of the rooms served here; a room whose lease is gone,
// or whose store lost its game, stops here.
void Rooms::renew() {
    std::vector<std::string> codes, lost;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [code, room] : rooms_) {
            if (room->lost()) lost.push_back(code);
            else if (!room->ended()) codes.push_back(code);
        }
    }
    for (const std::string& code : lost) stop(code, "the room's server lost its store; join again");
    const auto sent = std::chrono::steady_clock::now();
    try {
        std::vector<std::string> held = store_.renew_leases(codes);
        {
            std::lock_guard lock(mutex_);
            renewed_ = sent;
        }
        healthy_ = true;
        for (const std::string& code : codes)
            if (!among(held, code)) stop(code, "the room is served by another server now; join again");
    } catch (const std::exception&) {
        healthy_ = false;
    }
}

// Apart from the keeper, whose calls to a store gone silent may take a
// while: the rooms stop here before their leases could run out unrenewed.
void Rooms::fence() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        wake_.wait_for(lock, fence_round);
        if (closing_ || std::chrono::steady_clock::now() < renewed_ + store_.lease_time() - lease_margin) continue;
        std::vector<std::string> codes;
        for (const auto& [code, room] : rooms_)
            if (!room->ended()) codes.push_back(code);
        lock.unlock();
        for (const std::string& code : codes) stop(code, "this server cannot reach the room's store; join again");
        lock.lock();
    }
}

// Serves the open rooms that nobody serves, as far as their leases are to be had.
void Rooms::take_up() {
    try {
        for (const std::string& code : store_.unserved_rooms()) {
            {
                std::lock_guard lock(mutex_);
                if (rooms_.contains(code)) continue;
            }
            if (!store_.take_lease(code)) continue;
            if (std::optional<StoredRoom> stored = store_.room(code)) serve(std::move(*stored));
        }
    } catch (const std::exception&) {
        // The keeper's next round tries again.
    }
}

// Under the lock, so that a room found twice at once runs once.
std::shared_ptr<Room> Rooms::serve(StoredRoom stored) {
    std::lock_guard lock(mutex_);
    auto found = rooms_.find(stored.code);
    if (found != rooms_.end()) return found->second;
    std::string code = stored.code;
    auto room = std::make_shared<Room>(std::move(stored), store_, metrics_, ended_);
    return rooms_.emplace(code, room).first->second;
}

void Rooms::stop(const std::string& code, const std::string& reason) {
    std::shared_ptr<Room> room;
    {
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(code);
        if (found == rooms_.end()) return;
        room = found->second;
        rooms_.erase(found);
        stopping_.push_back(room);
    }
    room->stop(reason);
}

bool Rooms::healthy() const {
    return healthy_;
}

std::shared_ptr<Room> Rooms::make() {
    StoredRoom stored;
    stored.day_start_ns = time_of_day_now_ns();
    for (;;) {
        stored.code = new_room_code();
        if (!store_.room(stored.code)) break;
    }
    store_.add_room(stored);
    return serve(std::move(stored));
}

FoundRoom Rooms::find(const std::string& code) {
    {
        std::lock_guard lock(mutex_);
        auto found = rooms_.find(code);
        if (found != rooms_.end()) return {found->second, "", std::nullopt};
    }
    std::optional<StoredRoom> stored = store_.room(code);
    if (!stored) return {};
    // A finished room is served by any server, from the store.
    if (stored->finished) return {serve(std::move(*stored)), "", std::nullopt};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::optional<std::string> holder = store_.holder(code)) return {nullptr, *holder, std::move(stored)};
        if (store_.take_lease(code)) {
            // Taken: what the store keeps now is the whole stream.
            std::optional<StoredRoom> now = store_.room(code);
            if (now) return {serve(std::move(*now)), "", std::nullopt};
        }
    }
    return {nullptr, "", std::move(stored)};
}

void Rooms::close_all() {
    std::map<std::string, std::shared_ptr<Room>> rooms;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        rooms.swap(rooms_);
        stopping_.clear();
    }
    wake_.notify_all();
    if (keeper_.joinable()) keeper_.join();
    if (fence_.joinable()) fence_.join();
    rooms.clear();
}
