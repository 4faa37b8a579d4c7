// Playing together: whose keyboard it is, and the headless client that runs
// a room's stream with its own keys ahead of the server's word.
#include "frontend/together.h"

#include <unistd.h>

#include "control/control.h"
#include "control/game_log.h"
#include "control/game_state.h"
#include "system/record_file.h"

int served_player() {
    const int setup = static_cast<int>(game.setup_index);
    if (reading_line() && setup >= 1 && setup <= game.player_count) return setup;
    const bool playing = game.frame >= 1 && game.frame <= 10;
    if (playing && game.current_player >= 1 && game.current_player <= game.player_count)
        return game.current_player;
    return 0;
}

int keyboard_seat(int seats_taken) {
    const int player = served_player();
    return player >= 1 && player <= seats_taken ? player : 1;
}

std::string turn_text(int seat, int keyboard_seat, int player) {
    std::string who;
    if (player >= 1 && player <= game.player_count)
        for (char c : game.players[player].name) who += cp437_to_utf8(static_cast<std::uint8_t>(c));
    if (who.empty() && player >= 1) who = "Player " + std::to_string(player);
    const std::string at = "seat " + std::to_string(keyboard_seat);
    if (who.empty())
        return keyboard_seat == seat ? "Your keys (" + at + ", the host)." : "The host's keys (" + at + ").";
    return keyboard_seat == seat ? "Your turn: " + who + " (" + at + ")." : who + "'s turn (" + at + ").";
}

std::string refused_text(int seat, int keyboard_seat) {
    if (seat == 0) return "You are watching: the keys are the players'.";
    return "Not your turn: the keys are seat " + std::to_string(keyboard_seat) + "'s.";
}

JoinedFrontEnd::JoinedFrontEnd(Script script, RoomLink& link, RoomView view, std::FILE* record)
    : HeadlessFrontEnd(std::move(script)), link_(link), view_(std::move(view)), record_(record) {
    // A seat taken up again (a page reloaded) numbers its keys on from the room's count.
    numbered_ = view_.taken;
    if (record_) {
        std::fputs(view_.head.c_str(), record_);
        std::fflush(record_);
    }
}

void JoinedFrontEnd::restart() {
    ++runs_;
    applied_ = 0;
    predicted_.clear();
    out_of_step_ = false;
    table_.clear();
    record_file_source = [this] { return RecordFileRead{table_, ""}; };
    record_file_sink = [this](const std::string& contents) { table_ = contents; };
}

// The stream's table reads are the ones this game makes of its own table.
void JoinedFrontEnd::pass_table_reads() {
    while (applied_ < stream_.size() &&
           (stream_[applied_].starts_with("honours") || stream_[applied_].starts_with("waiting")))
        ++applied_;
}

// A line of the stream: the next of this client's own keys as the server
// took them, or what this game has still to run.
void JoinedFrontEnd::take_event(const std::string& line) {
    const bool caught_up = applied_ == stream_.size();
    stream_.push_back(line);
    if (record_) {
        std::fputs((line + "\n").c_str(), record_);
        std::fflush(record_);
    }
    if (caught_up) pass_table_reads();
    // A table read the game has made already, ahead of the server's word.
    if (caught_up && applied_ == stream_.size()) return;
    if (predicted_.empty()) return;
    if (caught_up && line == predicted_.front()) {
        predicted_.pop_front();
        ++applied_;
        return;
    }
    out_of_step_ = true;
}

void JoinedFrontEnd::send(const SentKeys& sent) {
    link_.send_keys(sent.event.keys, sent.event.until_ns, sent.event.kind == ReplayEvent::await, sent.number);
}

// The server has dealt with this seat's keys up to `taken`: none of them goes again.
void JoinedFrontEnd::confirm(std::uint64_t taken) {
    while (!unconfirmed_.empty() && unconfirmed_.front().number <= taken) unconfirmed_.pop_front();
    numbered_ = std::max(numbered_, taken);
}

void JoinedFrontEnd::take_news(bool wait) {
    RoomNews news = link_.news(wait);
    confirm(news.taken);
    // Keys the server never took (lost on the way, or taken by a server that
    // died before it stored them) go again, whatever this game's run makes
    // of the stream: the server takes each once.
    if (news.rejoined)
        for (const SentKeys& sent : unconfirmed_) send(sent);
    for (const std::string& line : news.events) take_event(line);
    for (const std::string& reason : news.refusals) {
        report_end(ProgramEnd{status_normal, "the server refused a key: " + reason});
        // The refused key went into this game alone.
        if (!predicted_.empty()) out_of_step_ = true;
    }
    if (news.seats) view_.seats = news.seats;
    if (out_of_step_) throw OutOfStep{};
}

// Runs the stream's next event when it is this wait's.
bool JoinedFrontEnd::apply_at_wait(std::int64_t at_ns) {
    if (!predicted_.empty() || applied_ >= stream_.size()) return false;
    ReplayEvent event = parse_replay_line(stream_[applied_], "stream", int(applied_) + 1);
    if (event.kind != ReplayEvent::await || event.at_ns != at_ns || game_time_ns() > event.until_ns)
        throw OutOfStep{};
    ++applied_;
    pass_table_reads();
    advance_clock_to(event.until_ns);
    for (const Key& key : event.keys) press_key(key);
    return true;
}

// Runs the stream's next event when it is due at this moment of a busy game;
// one that this game has passed sets it out of step.
void JoinedFrontEnd::apply_when_busy() {
    if (!predicted_.empty() || applied_ >= stream_.size()) return;
    ReplayEvent event = parse_replay_line(stream_[applied_], "stream", int(applied_) + 1);
    const std::int64_t now = game_time_ns();
    if (event.at_ns < now) throw OutOfStep{};
    if (event.kind != ReplayEvent::busy || event.at_ns != now) return;
    ++applied_;
    pass_table_reads();
    for (const Key& key : event.keys) press_key(key);
}

bool JoinedFrontEnd::may_go_on(const ScriptCommand& command) const {
    if (command.verb == ScriptVerb::wait_seats) return view_.seats >= command.seats;
    return view_.seat >= 1 && keyboard_seat(view_.seats) == view_.seat;
}

// The game waits for a key: the stream's, when it has one for this wait;
// else the script's for this seat; else the news that brings one.
void JoinedFrontEnd::await_key() {
    wait_at_ns_ = game_time_ns();
    for (;;) {
        take_news(false);
        if (apply_at_wait(wait_at_ns_)) return;
        const ScriptCommand* command = current();
        const bool waits = command &&
                           (command->verb == ScriptVerb::wait_turn || command->verb == ScriptVerb::wait_seats);
        // A client whose script is done watches the game to its end.
        if (!command || applied_ < stream_.size() || (waits && !may_go_on(*command))) {
            take_news(true);
            continue;
        }
        if (waits) {
            next_command();
            continue;
        }
        if (carry_out_at_wait(*command)) return;
    }
}

void JoinedFrontEnd::keep_pace() {
    take_news(false);
    apply_when_busy();
    if (applied_ == stream_.size()) carry_out_when_busy();
}

// Own keys go into this game at once and to the server, which runs them at
// the same moment of its game unless they come too late or are not this
// seat's to give.
void JoinedFrontEnd::give_keys(const std::vector<Key>& keys, bool at_wait) {
    ReplayEvent event;
    event.kind = at_wait ? ReplayEvent::await : ReplayEvent::busy;
    event.at_ns = at_wait ? wait_at_ns_ : game_time_ns();
    event.until_ns = game_time_ns();
    event.keys = keys;
    unconfirmed_.push_back(SentKeys{++numbered_, event});
    send(unconfirmed_.back());
    predicted_.push_back(replay_line(event));
    for (const Key& key : keys) press_key(key);
}

bool JoinedFrontEnd::settle() {
    try {
        while (!predicted_.empty()) take_news(true);
    } catch (const OutOfStep&) {
        return false;
    }
    return true;
}

namespace {

// The log starts again with the game.
void restart_log() {
    std::FILE* log = game_log_file();
    if (!log) return;
    std::fflush(log);
    if (ftruncate(fileno(log), 0) != 0) return;
    std::rewind(log);
    open_game_log(log);
}

}  // namespace

ProgramEnd run_joined_game(JoinedFrontEnd& front_end) {
    front_end.restart();
    for (;;) {
        ProgramEnd end;
        try {
            end = run_program(front_end.view().day_start_ns, front_end);
        } catch (const OutOfStep&) {
            end = ProgramEnd{-1, ""};
        }
        if (end.status != -1 && (end.status != status_normal || front_end.settle())) {
            record_file_source = nullptr;
            record_file_sink = nullptr;
            return end;
        }
        front_end.restart();
        restart_log();
    }
}
