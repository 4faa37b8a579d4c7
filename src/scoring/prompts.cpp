// The messages around each turn: the frame header of every graphics picture,
// the practice label, the "Your turn" prompt, the strike and spare flashes and
// the exit screen.
#include "scoring/scoring.h"

#include <string>

#include "control/game_log.h"
#include "setup/setup.h"

namespace {

// The name of the player now bowling.
const std::string& current_name() {
    return game.players[game.current_player].name;
}

// The prompt's plain parts, on whichever screen is up: light grey text on the
// text screen; on the graphics screen the background set again, no visible change.
void prompt_colours(int text_foreground) {
    if (game.graphics_active == 0) set_text_colours(text_foreground);
    else set_graphics_colours(game.background);
}

// One writing of "Your turn, <name>, Press Enter" on row 24.
void write_turn_prompt() {
    bool text_screen = game.graphics_active == 0;
    prompt_colours(7);
    locate(24, text_screen ? 25 : 5);
    print_text("Your turn, ");
    prompt_colours(15);
    print_text(current_name());
    prompt_colours(7);
    print_text(", Press Enter");
}

}  // namespace

// The top of every graphics picture: the player's name, centred, and the frame.
void show_frame_header() {
    locate(2, nearest_int((40.0 - double(current_name().size())) / 2), 0);
    print_text(current_name());
    locate(4, 16);
    print_text("Frame ");
    print_text(double(game.frame));
    game.label_colour = 1;
    show_practice_label();
}

// "Practice Balls" on row 25 while practice lasts, where label_colour says.
void show_practice_label() {
    if (game.practice_mode == 0) return;
    bool graphics = game.label_colour == 1;
    locate(25, graphics ? 13 : 33);
    if (graphics) set_graphics_colours(1, game.palette);
    else set_text_colours(28, 0);
    print_text("Practice Balls");
    if (graphics) set_graphics_colours(game.background, game.palette);
    else set_text_colours(game.background, 0);
}

// Hands the game to the player due and waits for Enter.
void prompt_turn() {
    game.ball_in_frame = 1;
    game.first_ball_pins = 0;
    game.label_colour = game.graphics_active == 0 ? 28 : 1;
    show_practice_label();
    locate(1, 1);
    game.last_key = std::string(1, ' ');  // a blank; assigning the literal trips a false GCC 12 warning
    bool first = true;
    while (game.last_key != game.key_enter && game.end_requested == 0 && game.frame <= 10) {
        write_turn_prompt();
        if (first)
            log_event("prompt", {{"player", int(game.current_player)},
                                 {"frame", int(game.frame)},
                                 {"practice", game.practice_mode != 0}});
        first = false;
        get_key();
    }
}

// Flashes the strike or spare message on changing background colours.
void celebrate() {
    float column = 21 - float(current_name().size() + 15) / 2;
    std::string message = "Nice " + game.cheer_word + ", " + current_name() + "!!!";
    for (int i = 0; i <= game.flash_count; ++i) {
        set_graphics_colours(i, game.palette);
        locate(22, nearest_int(column));
        print_text(message);
        busy_wait(0, int16(2 * game.delay_unit + 2000));
        locate(22, 1);
        print_text(std::string(45, ' '));
    }
}
