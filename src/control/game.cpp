// Game control: the one GameState, start-up, the game's beginning, the loop that
// plays one ball per pass, the end of a turn, a new game and the end of practice.
#include "control/control.h"

#include <cmath>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "lane/lane.h"
#include "scoring/scoring.h"
#include "setup/setup.h"

PER_GAME GameState game;

namespace {

// The seconds field (0..59) of the time of day, the seed of a fresh game.
int time_of_day_seconds() {
    return static_cast<int>(std::floor(timer_seconds())) % 60;
}

// Scores, bonuses and the rack start again from nothing.
void clear_scores_and_pins() {
    for (Player& player : game.players) {
        player.bonus_count = 0;
        player.score = 0;
    }
    game.pin_down.fill(0);
}

// The text screen, in the given colours, for the end of a turn or a new game.
void switch_to_text_screen(int foreground, int background) {
    game.graphics_active = 0;
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(foreground, background);
}

// Where the ball left the hand, for the log.
void note_release() {
    game.release_line = game.anim_y;
}

// The ball just bowled, for the game log; the lane's end only for a ball that
// reached the pins.
void log_ball(bool reached) {
    if (!game_log_open()) return;
    int ball = game.ball_in_frame - 1;
    std::vector<double> standing;
    for (int pin = 1; pin <= 10; ++pin)
        if (game.pin_down[pin] == 0) standing.push_back(pin);
    const int turn = roll_key_turn();
    const char* curve = turn < 0 ? "Left" : turn > 0 ? "Right" : "";
    int pins = ball == 1 ? game.first_ball_pins : game.second_ball_pins;
    std::vector<LogField> fields = {{"practice", game.practice_mode != 0},
                                    {"player", int(game.current_player)},
                                    {"frame", int(game.frame)},
                                    {"ball", ball},
                                    {"pins", pins},
                                    {"gutter", !reached},
                                    {"line", double(game.release_line)},
                                    {"curve", curve}};
    const LogField lane_end{"lane_end_y", double(game.lane_end_y)},
        still_standing{"standing", std::move(standing)};
    if (reached) fields.push_back(lane_end);
    fields.push_back(still_standing);
    log_event("ball", fields);
}

// A strike or a spare earns its flashing message.
void cheer_if_earned() {
    if (game.first_ball_pins == 10) {
        game.cheer_word = "Strike";
        game.flash_count = 5;
        celebrate();
    } else if (game.first_ball_pins + game.second_ball_pins == 10) {
        game.cheer_word = "Spare";
        game.flash_count = 3;
        celebrate();
    }
}

}  // namespace

// The keys the game compares with: the arrows' scan codes, Esc and Enter.
void set_key_texts() {
    game.key_up = std::string(1, char(72));
    game.key_down = std::string(1, char(80));
    game.key_left = std::string(1, char(75));
    game.key_right = std::string(1, char(77));
    game.key_esc = std::string(1, char(27));
    game.key_enter = std::string(1, char(13));
}

// The one-time start-up, then the first game.
void start_up() {
    // The function-key label line of the old PC's interpreter does not exist on
    // this PC: text row 25 is always the game's own, so nothing to switch off.
    game.version_text = "Version 2.4";
    game.palette = 0;
    game.background = 1;
    game.graphics_active = 1;
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(game.background, game.palette);
    show_title_picture();
    seed_random(time_of_day_seconds());
    set_key_texts();
    load_pin_spots();
    game.probe_offsets = {2, 4, 6, 8, 10, 12, 14, 16};
    opening_dialogue();
    begin_game();
}

// The score sheet, player 1 in frame 1 and the first prompt; the ball loop follows.
void begin_game() {
    draw_score_sheet();
    game.current_player = 1;
    game.frame = 1;
    prompt_turn();
    game.pin_mark = "NU1ND1NR1NL1";
    game.ball_in_frame = 1;
}

// Lane, aim, delivery, roll and pin deck of one ball; false when the aim was abandoned.
bool bowl_ball() {
    draw_lane_scene();
    if (aim_bowler() == AimOutcome::abandon) return false;
    deliver_ball();
    note_release();
    bool reached = roll_ball();
    if (reached) {
        play_pin_deck();
        survey_pins();
    }
    log_ball(reached);
    if (reached) cheer_if_earned();
    return true;
}

// Whether the turn is over: two balls, a strike, or a bonus turn of frame 10 done.
bool turn_is_over() {
    return game.ball_in_frame > 2 || game.first_ball_pins > 9 ||
           (game.frame == 10 && game.players[game.current_player].bonus_count < 10 &&
            game.tenth_frame_entries > 0);
}

// In practice nothing is scored: a finished turn passes to the next player, and
// three practice frames end the practice. True when the practice rule took over.
bool practice_rule() {
    if (game.end_requested != 0) {
        leave_game();
        return true;
    }
    if (game.ball_in_frame <= 2 && game.first_ball_pins <= 9) return false;
    pass_turn();
    clear_turn();
    if (game.frame > 3) {
        leave_game();
        return true;
    }
    prompt_turn();
    return true;
}

// What follows every ball: the practice rule, then the end-of-turn test.
void end_of_ball() {
    if (game.practice_mode != 0 && practice_rule()) return;
    if (turn_is_over()) finish_turn();
}

// One pass: one ball and what follows it.
void ball_loop() {
    if (game.end_requested != 0) {
        leave_game();
        return;
    }
    if (!bowl_ball()) {
        leave_game();
        return;
    }
    end_of_ball();
}

// The turn's score goes on the restored sheet, and the next player is prompted.
void finish_turn() {
    switch_to_text_screen(7, 1);
    clear_screen();
    restore_text_screen();
    enter_score();
    prompt_turn();
    if (game.frame > 10) {
        new_game();
        return;
    }
    save_text_screen();
}

// After play-again: a clean game with the players asked for again.
void new_game() {
    switch_to_text_screen(10, 0);
    clear_screen();
    clear_scores_and_pins();
    seed_random(timer_seconds());
    player_setup();
    clear_screen();
    game.end_requested = 0;
    begin_game();
}

// The end of practice: the real game begins, from nothing.
void leave_game() {
    game.graphics_active = 0;
    // The width stays as the graphics screen left it until the sheet sets 80.
    set_screen_mode(ScreenMode::text);
    set_text_colours(7, 1);
    clear_scores_and_pins();
    seed_random(time_of_day_seconds());
    clear_screen();
    game.end_requested = 0;
    game.practice_mode = 0;
    begin_game();
}

void start_run() {
    game = GameState{};
}

// The whole program: it ends only through end_program, which throws past here.
void run_game() {
    start_run();
    start_up();
    for (;;) ball_loop();
}
