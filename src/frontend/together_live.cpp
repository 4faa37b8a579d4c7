// A live client of a room: the player at the keyboard for its seat, the
// room's stream for everyone else, in real time.
#include <algorithm>

#include "frontend/together.h"

namespace {

constexpr std::int64_t millisecond_ns = 1'000'000;
// How far behind the stream a watching client keeps: a key pressed while the
// game is busy reaches it before its game gets there, unless the network is
// slower than this.
constexpr std::int64_t watch_lag_ns = 150 * millisecond_ns;

}  // namespace

LiveJoinedFrontEnd::LiveJoinedFrontEnd(RealTimeRunner& runner, RoomLink& link, RoomView view, std::FILE* record,
                                       Shown shown)
    : JoinedFrontEnd(parse_script(std::string_view(), "room"), link, std::move(view), record),
      runner_(runner),
      hooks_(runner.hooks()),
      shown_(std::move(shown)) {
    runner_.take_keys_with([this](const Key& key) { take_key(key); });
}

void LiveJoinedFrontEnd::restart() {
    JoinedFrontEnd::restart();
    if (shown_.runs) shown_.runs();
    catching_up_ = true;
    taken_.clear();
}

bool LiveJoinedFrontEnd::has_keyboard() const {
    return view().seat >= 1 && keyboard_seat(view().seats) == view().seat;
}

// A key of the player's: this seat's to give, or refused on the spot.
void LiveJoinedFrontEnd::take_key(const Key& key) {
    if (catching_up_) return;
    if (!has_keyboard()) {
        if (shown_.refused) shown_.refused(keyboard_seat(view().seats));
        return;
    }
    taken_.push_back(key);
}

// The keys taken since the game last took some go in together, as one event
// of the stream.
void LiveJoinedFrontEnd::give_taken(bool at_wait) {
    if (taken_.empty()) return;
    std::vector<Key> keys;
    keys.swap(taken_);
    give_keys(keys, at_wait);
}

void LiveJoinedFrontEnd::show_turn() {
    const int seat = keyboard_seat(view().seats);
    const int player = served_player();
    if (seat == shown_seat_ && player == shown_player_) return;
    shown_seat_ = seat;
    shown_player_ = player;
    if (shown_.turn) shown_.turn(seat, player);
}

// The stream is run: from here the game keeps to real time, the sound made
// while it caught up left unplayed.
void LiveJoinedFrontEnd::go_live() {
    catching_up_ = false;
    take_tones();
    if (has_keyboard()) runner_.start_at(game_time_ns());
    else watch_from_here();
}

void LiveJoinedFrontEnd::watch_from_here() {
    runner_.start_at(game_time_ns() - watch_lag_ns);
}

// The game waits for a key: the stream's, when it has one for this wait;
// else, while the keyboard is this seat's, the player's, the clock running
// on with real time until it comes; else the news that brings one, the clock
// standing where the wait began, where the other player's key will take it.
void LiveJoinedFrontEnd::await_key() {
    wait_starts();
    // The clock moved on within the wait passes pacing points: they are the wait's.
    awaiting_ = true;
    struct Done {
        bool& awaiting;
        ~Done() { awaiting = false; }
    } done{awaiting_};
    for (;;) {
        take_news(false);
        if (apply_at_wait(wait_at_ns())) {
            if (!catching_up_ && !has_keyboard()) watch_from_here();
            return;
        }
        if (catching_up_) go_live();
        show_turn();
        hooks_.take_input();
        if (!taken_.empty()) {
            give_taken(true);
            return;
        }
        hooks_.game_waits();
        hooks_.play_tones(take_tones(), latest_game_ns);
        hooks_.present(false);
        hooks_.sleeping_for_key();
        const std::int64_t game = game_time_ns();
        const RealTimeRunner& runner = runner_;
        if (has_keyboard() && !runner.held()) {
            const std::int64_t now = std::max(game, runner.clock().elapsed_ns());
            hooks_.wait_for_input(std::max<std::int64_t>(next_blink_ns() + millisecond_ns - now, 0), true);
            advance_clock_to(runner.clock().elapsed_ns());
        } else {
            hooks_.wait_for_input(no_timeout_ns, true);
        }
    }
}

// The game is busy: run the stream's event due now and, once caught up, keep
// to real time, the player's keys going in where the game stands.
void LiveJoinedFrontEnd::keep_pace() {
    if (awaiting_) return;
    take_news(false);
    apply_when_busy();
    if (catching_up_) {
        if (!caught_up()) {
            take_tones();
            return;
        }
        go_live();
    }
    show_turn();
    runner_.keep_pace();
    give_taken(false);
    take_news(false);
    apply_when_busy();
}
