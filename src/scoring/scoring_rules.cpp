// The scoring rules: a finished turn's mark, the strike and spare bonuses, the
// running and final totals, the turn passing on, and the game-over dialogue.
#include "scoring/scoring.h"

#include <string>
#include <vector>

#include "control/game_log.h"
#include "honours/honours.h"
#include "setup/setup.h"

namespace {

// The mark of the turn: the pins as one digit, "X" for a strike, "/" for a spare.
void write_mark(int row, int column) {
    int b = game.first_ball_pins;
    locate(row, column);
    if (b + game.second_ball_pins < 10) {
        print_using("#", b + game.second_ball_pins);
    } else if (b == 10) {
        game.second_ball_pins = 0;
        print_text("X");
    } else if (b + game.second_ball_pins == 10) {
        print_text("/");
    }
}

// The current player's score, three columns wide from the given column, as the
// total of the frame (the final total counts as frame 10's).
void write_total(int row, int column, int frame, bool final) {
    const Player& player = game.players[game.current_player];
    locate(row, column);
    print_using("###", player.score);
    log_event("total", {{"player", int(game.current_player)},
                        {"frame", frame},
                        {"total", double(player.score)},
                        {"final", final}});
}

// The running total in the cell of a frame (from column 6f+10), and the final total.
void write_frame_total(int row, int frame) {
    write_total(row, 6 * frame + 10, frame, false);
}

void write_final_total(int row) {
    write_total(row, 76, 10, true);
}

// Where the turn's mark goes: its frame's column, or a bonus column of frame 10.
int mark_column(int base) {
    if (game.extra_balls_due == 1) {
        if (game.tenth_frame_entries == 2) return base + 2;
        if (game.tenth_frame_entries == 3) return base + 3;
    }
    return base;
}

// The pending bonuses of earlier frames that this turn completes. False when a
// frame-10 strike's first bonus ball was a strike too: one more ball is owed.
bool credit_bonuses(int row) {
    Player& player = game.players[game.current_player];
    int f = game.frame, b = game.first_ball_pins, s = game.second_ball_pins;
    if (player.bonus_count == 20) {
        player.score += float(20 + b);
        player.bonus_count -= 10;
        write_frame_total(row + 2, f == 10 && game.extra_balls_due == 1 ? 9 : f - 2);
    }
    if (player.bonus_count == 10 && b != 10) {
        player.score += float(10 + b + s);
        player.bonus_count -= 10;
        if (game.tenth_frame_entries < 2) write_frame_total(row + 2, f - 1);
    }
    if (player.bonus_count == 5) {
        player.score += float(10 + b);
        player.bonus_count -= 5;
        if (game.tenth_frame_entries < 2) write_frame_total(row + 2, f - 1);
    }
    if (f == 10 && player.bonus_count == 10 && game.extra_balls_due == 1) {
        player.bonus_count = 5;
        player.score += 10;
        return false;
    }
    return true;
}

// The frame's own pins, the bonus it earns, and the totals now final.
void score_frame(int row) {
    Player& player = game.players[game.current_player];
    int f = game.frame, b = game.first_ball_pins, s = game.second_ball_pins;
    if (b + s < 10 && game.extra_balls_due == 0) player.score += float(b + s);
    if (b == 10 && game.extra_balls_due == 0) player.bonus_count += 10;
    if (b + s == 10 && b != 10) player.bonus_count += 5;
    if (b + s != 10 || (f == 10 && game.tenth_frame_entries > 1)) write_frame_total(row + 2, f);
    // A spare made with the bonus balls earns nothing more.
    if (f == 10 && game.extra_balls_due == 1 && player.bonus_count == 5) player.bonus_count = 0;
    if (f == 10 && player.bonus_count < 5) write_final_total(row + 2);
}

// The turn passes on, unless frame-10 bonus balls are still owed.
void advance_turn() {
    if (game.frame == 10 && game.players[game.current_player].bonus_count > 4) {
        game.extra_balls_due = 1;
        return;
    }
    pass_turn();
}

// "Game Over" and its continue prompt, written again after every key.
void show_game_over() {
    locate(24, 34, 0);
    set_text_colours(15);
    print_text("Game Over");
    set_text_colours(7);
    locate(25, 28);
    print_text("Press Enter to continue");
}

// Every player's name and final score, for the game log.
void log_game_over() {
    if (!game_log_open()) return;
    std::vector<std::string> names;
    std::vector<double> scores;
    for (int p = 1; p <= game.player_count; ++p) {
        names.push_back(game.players[p].name);
        scores.push_back(game.players[p].score);
    }
    log_event("game_over", {{"players", names}, {"scores", scores}});
}

}  // namespace

// The next player is due; after the last player, the next frame.
void pass_turn() {
    game.extra_balls_due = 0;
    game.current_player += 1;
    game.tenth_frame_entries = 0;
    if (game.current_player > game.player_count) {
        game.frame += 1;
        game.current_player = 1;
    }
}

// A fresh rack and fresh counts for the turn that follows.
void clear_turn() {
    game.ball_in_frame = 1;
    game.first_ball_pins = 0;
    game.pins_this_ball = 0;
    game.second_ball_pins = 0;
    game.pin_down.fill(0);
}

// Records a finished turn on the sheet and passes the turn on.
void enter_score() {
    int f = game.frame;
    int base = 6 * f + 13;
    int row = 5 * game.current_player;
    if (f == 10) game.tenth_frame_entries += 1;
    write_mark(row, mark_column(base));
    if (credit_bonuses(row)) {
        score_frame(row);
        advance_turn();
    }
    clear_turn();
    if (game.frame > 10) game_over_dialogue();
}

// "Game Over", the honours update and screen, and the play-again question.
void game_over_dialogue() {
    // Logged first: the honours update walks names and scores through the table.
    log_game_over();
    game.honours_due = -1;
    game.last_key = "";
    while (game.last_key != game.key_enter) {
        show_game_over();
        get_key();
    }
    game.honours_due = 0;
    update_honours();
    locate(25, 28);
    print_text(std::string(35, ' '));
    game.last_key = "";
    while (game.last_key != game.key_enter) {
        locate(25, 25);
        print_text("Press Enter to Play again, Esc to exit");
        get_key();
    }
}
