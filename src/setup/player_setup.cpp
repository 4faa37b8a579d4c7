// The player set-up: how many play, their names, their ball speeds and
// whether practice balls are wanted.
#include <string>
#include <vector>

#include "control/game_log.h"
#include "setup/setup.h"

namespace {

constexpr int16 warning_passes = 10000;
constexpr std::size_t longest_name = 12;

int index() {
    return static_cast<int>(game.setup_index);
}

// Enter means one player; only the digits 1 to 4 count besides it.
void ask_player_count() {
    while (!(game.last_key == game.key_enter || (game.last_key > "0" && game.last_key <= "4"))) {
        locate(22, 10);
        print_text("how many players (1-4)    \x1d\x1d\x1d");
        get_key();
    }
    // The digit shows after the question; Enter shows nothing.
    if (game.last_key != game.key_enter) print_text(game.last_key);
    game.player_count = game.last_key == game.key_enter ? 1 : static_cast<int16>(game.last_key[0] - '0');
}

// One name a row from row 11; a name too short is refused and asked again
// on the same row.
void ask_names() {
    for (game.setup_index = 1; index() <= game.player_count; game.setup_index = game.setup_index + 1) {
        locate(index() + 10, 1);
        print_text("Player #");
        print_text(game.setup_index);
        print_text(" what is your name");
        std::string& name = game.players[index()].name;
        name = input_line();
        if (name.size() < 2) {
            prompt_beep();
            print_text("NOT ENOUGH LETTERS");
            busy_wait(1, warning_passes);
            locate(index() + 11, 1);
            print_text(std::string(20, ' '));
            game.setup_index = game.setup_index - 1;
        } else {
            name = name.substr(0, longest_name);
        }
    }
}

// Gives every player the one speed; the index ends past the last player.
void give_all_players(int16 speed_delay) {
    for (game.setup_index = 1; index() <= game.player_count; game.setup_index = game.setup_index + 1)
        game.players[index()].speed_delay = speed_delay;
}

// Several players: one speed for all, or one for each.
void ask_group_speeds() {
    clear_screen();
    bool asked = game.common_speed == 0;
    if (asked) {
        locate(3, 1);
        print_text("Do you wish all players to play at same speed? (Y/N)");
    } else {
        give_all_players(nearest_int(game.common_speed));
    }
    if (game.sound_on) prompt_beep();
    if (!asked) return;
    await_yes_or_no();
    print_text(game.last_key);
    if (game.last_key == "Y") {
        game.setup_index = 0;
        game.players[0].name = "all players";
        int16 speed_delay = ask_speed_factor();
        give_all_players(speed_delay);
        game.common_speed = speed_delay;
        return;
    }
    for (game.setup_index = 1; index() <= game.player_count; game.setup_index = game.setup_index + 1)
        game.players[index()].speed_delay = ask_speed_factor();
}

// Practice question on the row the speed step leaves: 13 for one player,
// player count + 13 for several. The answer is not shown.
void ask_practice() {
    locate(index() + 12, 2);
    print_text("Practice balls desired? (Y/N) ");
    game.last_key = "";
    await_yes_or_no();
    game.practice_mode = game.last_key == "Y" ? -1 : 0;
}

// The speed factor behind a speed delay, for the log.
double speed_factor_of(int16 speed_delay) {
    return game.delay_unit == 0 ? 9 : 9 - speed_delay / game.delay_unit;
}

void log_setup() {
    std::vector<std::string> names;
    std::vector<double> factors, delays;
    for (int slot = 1; slot <= game.player_count; ++slot) {
        names.push_back(game.players[slot].name);
        factors.push_back(speed_factor_of(game.players[slot].speed_delay));
        delays.push_back(game.players[slot].speed_delay);
    }
    log_event("setup", {{"players", game.player_count},
                        {"names", names},
                        {"speed_factors", factors},
                        {"speed_delays", delays},
                        {"practice", game.practice_mode != 0}});
}

}  // namespace

// Asks for the players, their names and speeds, and practice.
void player_setup() {
    game.last_key = "";
    if (game.sound_on) prompt_beep();
    ask_player_count();
    ask_names();
    clear_screen();
    if (game.player_count == 1) {
        game.setup_index = 1;
        int16 speed_delay = ask_speed_factor();
        game.players[1].speed_delay = speed_delay;
        game.common_speed = speed_delay;
    } else {
        ask_group_speeds();
    }
    ask_practice();
    log_setup();
}

// The speed delay of the slot at the working index; a common speed chosen
// before is used without asking.
int16 ask_speed_factor() {
    for (;;) {
        if (game.common_speed != 0) return nearest_int(game.common_speed);
        locate(index() + 11, 2);
        print_text(std::string(75, ' '), line_break);
        locate(index() + 10, 2);
        print_text("Enter a speed factor for ");
        print_text(game.players[index()].name);
        print_text(" of 0-9 (0=slow, 9=fast) ");
        get_key();
        if (game.last_key < "0" || game.last_key > "9") {
            prompt_beep();
            continue;
        }
        print_text(game.last_key);
        int factor = game.last_key[0] - '0';
        return static_cast<int16>(game.delay_unit * (9 - factor));
    }
}
