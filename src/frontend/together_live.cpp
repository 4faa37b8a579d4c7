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

// A game held (its page hidden, or paused) has fallen behind the room: once
// it goes on, it runs unseen to where the room is rather than showing what it
// missed in real time.
void LiveJoinedFrontEnd::fall_in() {
    if (runner_.held() || runner_.holds_begun() == holds_seen_) return;
    holds_seen_ = runner_.holds_begun();
    if (!caught_up()) catching_up_ = true;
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
    bool waited = false;  // for another seat's key
    for (;;) {
        take_news(false);
        fall_in();
        if (apply_at_wait(wait_at_ns())) {
            // The key came while this game stood waiting for it, its clock
            // running on: the game goes on from the key, behind it if watching.
            if (waited && !catching_up_) go_live();
            return;
        }
        if (catching_up_) go_live();
        show_turn();
        hooks_.take_input();
        fall_in();
        if (!taken_.empty()) {
            give_taken(true);
            return;
        }
        hooks_.game_waits();
        hooks_.play_tones(take_tones(), latest_game_ns);
        hooks_.present(false);
        hooks_.sleeping_for_key();
        const std::int64_t game = game_time_ns();
        if (has_keyboard() && !runner_.held()) {
            const std::int64_t now = std::max(game, runner_.clock().elapsed_ns());
            hooks_.wait_for_input(std::max<std::int64_t>(next_blink_ns() + millisecond_ns - now, 0), true);
            advance_clock_to(runner_.clock().elapsed_ns());
        } else {
            hooks_.wait_for_input(no_timeout_ns, true);
            waited = true;
        }
    }
}

// The game is busy: run the stream's event due now and, once caught up, keep
// to real time, the player's keys going in where the game stands.
void LiveJoinedFrontEnd::keep_pace() {
    if (awaiting_) return;
    take_news(false);
    fall_in();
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
    fall_in();
    apply_when_busy();
}
