// The key poller behind nearly every key wait, with its hot keys and the
// end-game question.
#include "control/game_log.h"
#include "honours/honours.h"
#include "setup/setup.h"

namespace {

constexpr std::string_view end_game_question = "End Game? (Y/N)";

bool is_key(const char* upper, const char* lower) {
    return game.last_key == upper || game.last_key == lower;
}

// The hot keys act only on the screen they belong to; a served one leaves a
// blank so the waiting caller sees a key it does not expect.
void serve_hot_keys() {
    if (is_key("S", "s") && game.graphics_active == 0) {
        show_honours();
        game.last_key = " ";
    }
    if (is_key("P", "p") && game.graphics_active == 1) {
        game.palette = game.palette == 1 ? 0 : 1;
        set_graphics_colours(game.background, game.palette);
        game.last_key = " ";
    }
    if (is_key("C", "c") && game.graphics_active == 1) {
        game.background = static_cast<int16>(game.background + 1);
        if (game.background == 16) game.background = 0;
        set_graphics_colours(game.background, game.palette);
        game.last_key = " ";
    }
}

// A game ended at "Game Over" goes into the table before the program ends,
// as it would have after Enter; the exit screen follows at once, as it does
// after every other Y.
void enter_finished_game() {
    if (game.honours_due == 0) return;
    game.honours_due = 0;
    enter_honours();
}

}  // namespace

// The title picture once more, then back to the operating system on any key.
void show_exit_screen() {
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(game.background, game.palette);
    show_title_picture();
    locate(1, 5);
    print_text(" Press any key to return to DOS ", line_break);
    locate(25, nearest_int(21 - double(game.credit_line.size()) / 2));
    print_text(game.credit_line);
    wait_key();
    set_screen_mode(ScreenMode::text, 80);
    end_program(0);
}

void prompt_beep() {
    beep(880, 4);
}

// Polls until a key arrives and serves Esc or a hot key.
void get_key() {
    do {
        game.last_key = poll_key();
    } while (game.last_key.empty());
    if (game.last_key == game.key_esc) {
        on_escape();
        return;
    }
    serve_hot_keys();
}

// The poller for letter answers: bit 5 of the first character's code cleared.
void get_key_upper() {
    get_key();
    auto code = static_cast<unsigned char>(game.last_key[0]);
    game.last_key = std::string(1, static_cast<char>(code & ~32u));
}

void await_yes_or_no() {
    do {
        get_key_upper();
    } while (game.last_key != "Y" && game.last_key != "N");
}

// Esc ends practice at once; in the game it asks whether to end.
void on_escape() {
    if (game.practice_mode != 0) {
        game.end_requested = -1;
        return;
    }
    ask_end_game();
}

// "End Game? (Y/N)" on row 1 of whichever screen is up; only N comes back,
// with the cursor where the interrupted wait had left it.
void ask_end_game() {
    const int row = cursor_row(), column = cursor_column();
    bool text_screen = game.graphics_active == 0;
    game.label_colour = text_screen ? 28 : 1;
    locate(1, 12);
    if (text_screen) set_text_colours(28);
    else set_graphics_colours(1);
    print_text(end_game_question);
    // The graphics background shows colour 1 while asking; the field itself
    // keeps its value so the next C steps on from it.
    if (text_screen) set_text_colours(7);
    else set_graphics_colours(1);
    for (;;) {
        prompt_beep();
        std::string answer = wait_key();
        if (answer == "Y" || answer == "y") {
            log_event("end_game_question", {{"answer", "Y"}});
            enter_finished_game();
            show_exit_screen();
        }
        if (answer == "N" || answer == "n") {
            log_event("end_game_question", {{"answer", "N"}});
            locate(1, 12);
            print_text(std::string(end_game_question.size(), ' '));
            locate(row, column);
            return;
        }
    }
}
