// Playing together: one game in a room on a server, its keys coming from the
// seats of several players. The server keeps the room's stream, the events of
// a replay, and every client runs the same game from it; what both ends need
// to agree on lives here, apart from the network that carries it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/real_time.h"
#include "frontend/options.h"
#include "frontend/replay.h"
#include "frontend/script.h"

// Seats are numbered 1 to 4 in the order their players joined; seat 1 is the
// host's. A client without a seat watches (seat 0).
inline constexpr int most_seats = 4;

// The player the game is serving: the one whose name it asks for or whose
// turn it plays; 0 when it serves nobody in particular.
int served_player();
// The seat the keyboard belongs to now: the served player's, when that
// player has a seat, else the host's.
int keyboard_seat(int seats_taken);

// What a client of a room hears from its server since it last asked.
struct RoomNews {
    std::vector<std::string> events;    // the stream's next lines, in order
    std::vector<std::string> refusals;  // why keys of this client were refused
    int seats = 0;                      // the seats taken, when it changed
    bool rejoined = false;              // the link joined again: the events above are all the server has
    std::uint64_t taken = 0;            // this seat's keys dealt with, up to this number, when it grew
};

// What a client needs of its link to the server.
class RoomLink {
public:
    virtual ~RoomLink() = default;
    // Sends keys pressed together at game time `at_ns`: at a wait for a key,
    // or while the game was busy; the seat's `number`th keys (from 1), by
    // which the server takes each only once.
    virtual void send_keys(const std::vector<Key>& keys, std::int64_t at_ns, bool at_wait,
                           std::uint64_t number) = 0;
    // The news since the last call; with `wait`, blocks until there is some.
    virtual RoomNews news(bool wait) = 0;
};

// What a client knows of its room when it joins.
struct RoomView {
    int seat = 0;
    int seats = 0;
    std::string head;  // the replay's first lines
    std::int64_t day_start_ns = 0;
    std::uint64_t taken = 0;  // the seat's keys the room has dealt with
};

// Thrown when the game this client runs has left the room's: it is run
// again from the stream.
struct OutOfStep {};

// A headless client of a room: plays its script's keys for its seat (each
// key goes to the server and into its own game at once) and runs the room's
// stream. A room's honours table starts empty, and the game reads and writes
// it in memory alike on every client and the server, so the stream's table
// reads are the client's own. A key of the server's stream that the game has already passed,
// or one of its own keys refused or taken otherwise, sets it out of step.
class JoinedFrontEnd : public HeadlessFrontEnd {
public:
    JoinedFrontEnd(Script script, RoomLink& link, RoomView view, std::FILE* record);
    void await_key() override;
    void keep_pace() override;
    // The game is to run again from the start of the stream.
    virtual void restart();
    // Waits until the server has taken or refused every key this client sent;
    // false when its game is then out of step.
    bool settle();
    const RoomView& view() const { return view_; }
    // How many times the game has run from the start of the stream.
    int runs() const { return runs_; }

protected:
    void give_keys(const std::vector<Key>& keys, bool at_wait) override;
    // What a live client runs the stream with: the news since the last call,
    // the stream's next event when it is due, and where the game's wait began.
    void take_news(bool wait);
    bool apply_at_wait(std::int64_t at_ns);
    void apply_when_busy();
    void wait_starts() { wait_at_ns_ = game_time_ns(); }
    std::int64_t wait_at_ns() const { return wait_at_ns_; }
    // Whether this game has run every event of the stream heard so far.
    bool caught_up() const { return applied_ == stream_.size(); }

private:
    void take_event(const std::string& line);
    bool may_go_on(const ScriptCommand& command) const;
    void pass_table_reads();
    // Keys sent that the server has not yet said it dealt with: kept across
    // the game's runs, and sent again whenever the link joins again.
    struct SentKeys {
        std::uint64_t number;
        ReplayEvent event;
    };
    void send(const SentKeys& sent);
    void confirm(std::uint64_t taken);

    RoomLink& link_;
    RoomView view_;
    std::FILE* record_;
    std::vector<std::string> stream_;    // the room's events as the server took them
    std::size_t applied_ = 0;            // of them, those this game has run
    std::deque<std::string> predicted_;  // own events run ahead of the server's word
    bool out_of_step_ = false;
    std::int64_t wait_at_ns_ = 0;
    std::string table_;  // the room's honours table as this game has it
    int runs_ = 0;
    std::deque<SentKeys> unconfirmed_;
    std::uint64_t numbered_ = 0;  // the last keys' number
};

// A live client of a room (the page's): the player's keys, through the
// real-time runner, go to the server and into its own game at once while the
// keyboard is its seat's and are refused otherwise; the other seats' keys
// come with the stream. Its game keeps in step with real time, a little
// behind the stream while it watches, so that the keys of a busy game come
// before it gets there; after joining, and whenever it has run out of step,
// it runs the stream as fast as it can, unseen, until it has caught up.
class LiveJoinedFrontEnd : public JoinedFrontEnd {
public:
    // What the client shows of the room besides the PC's picture.
    struct Shown {
        std::function<void(int keyboard_seat, int player)> turn;  // whose turn it is, when that changes
        std::function<void(int keyboard_seat)> refused;           // a key of this seat's not taken
        std::function<void()> runs;                               // the game runs from the stream's start
    };
    LiveJoinedFrontEnd(RealTimeRunner& runner, RoomLink& link, RoomView view, std::FILE* record, Shown shown);
    void await_key() override;
    void keep_pace() override;
    bool plays_tones() const override { return true; }
    void restart() override;

private:
    bool has_keyboard() const;
    void take_key(const Key& key);
    void give_taken(bool at_wait);
    void go_live();
    void fall_in();
    void watch_from_here();
    void show_turn();

    RealTimeRunner& runner_;
    RealTimeHooks& hooks_;
    Shown shown_;
    bool catching_up_ = true;
    bool awaiting_ = false;
    unsigned holds_seen_ = 0;
    std::vector<Key> taken_;  // the player's keys since the game last took them
    int shown_seat_ = -1;
    int shown_player_ = -1;
};

// Whose keys the game takes, in words, as the client of `seat` says it
// (0: watching): "Your turn: Ann (seat 1)." and the like.
std::string turn_text(int seat, int keyboard_seat, int player);
// What the client of `seat` says of a key refused while the keyboard is
// another seat's.
std::string refused_text(int seat, int keyboard_seat);

// What a live client hears of its link besides the room's news, on the
// link's own thread (each may be left empty).
struct LinkWatch {
    std::function<void()> heard;                      // news has come, or the link gave up
    std::function<void(std::int64_t pause_ms)> lost;  // the server is gone: joining again after the pause
    std::function<void()> back;                       // joined again
    // Called on the caller's thread, again and again, while the first join
    // waits for the server: it waits for the caller's own events or for
    // `heard`, handles them and returns; it may end the run by throwing
    // ProgramEnd.
    std::function<void()> while_joining;
};
// What a client plays in the room it joined: with the link, what it is in
// the room, and the record file (none without --record).
using RoomPlay = std::function<ProgramEnd(RoomLink& link, const RoomView& view, std::FILE* record)>;
// Joins the room of `--join URL` and plays it; how it ended. A bad address,
// a record file that cannot be written or a server that never answers
// throws. Built with the network (src/net).
ProgramEnd play_in_room(const Options& options, const LinkWatch& watch, const RoomPlay& play);

// Runs a client's game from the room's stream until it ends, again from the
// start whenever it falls out of step (the log written afresh each time).
ProgramEnd run_joined_game(JoinedFrontEnd& front_end);
// Joins a room and plays the run's script for its seat (`keglarix --join
// URL`), headless; the exit status. Built with the network (src/net).
int run_joined(const Options& options);
// Sends a replay file to a server's world table (`keglarix --submit URL
// FILE`) and prints its answer; the exit status says how it went: 0 entered,
// 3 refused, 4 its games entered already, 1 no answer (or the server's
// failure). Built with the network (src/net).
int run_submit(const Options& options);
