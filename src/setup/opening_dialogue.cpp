// The opening dialogue over the title picture, the instruction screen, and
// the way on through the calibration into the player set-up.
#include <string_view>

#include "setup/setup.h"

namespace {

constexpr std::string_view credit_text = "(C) 2026 The KEGLARIX crew - Bowl well";
constexpr std::string_view title = " KEGLARIX - Velmaron Lanes ";
constexpr std::string_view sound_question = "      Do You Wish Sound on? (Y/N)     ";
constexpr std::string_view instructions_question = "Do You Wish Instructions? (Y/N) ";

constexpr std::string_view instruction_lines[] = {
    "This is a bowling game for up to 4 players.  Players take turns bowling",
    "and the computer will keep score using standard scoring rules.",
    "",
    "The up and down arrow keys are used to control the Bowler, and the left",
    "and right arrow keys are used to control the ball.",
    "",
    "First press the up and down arrow keys to position the bowler on the lane.",
    "",
    "When ready to deliver the ball, press the Enter key.",
    "",
    "Press the left or right arrow key to start the ball curving.  Once a curve",
    "is started, it cannot be stopped.",
    "",
    "Pressing the Esc key at any point will terminate the game.  Pressing the <S>",
    "key while scores are showing will display the honors (top 15) screen.",
    "",
    "Press the <C> key to change background color, <P> key to change pallette.",
};

// The column that centres a text on the 40-column graphics screen.
int graphics_centre(std::size_t length) {
    return nearest_int(21 - static_cast<double>(length) / 2);
}

// The title texts and the two questions on the title picture.
void ask_on_title_screen() {
    game.pin_colour = 3;
    game.credit_line = credit_text;
    locate(25, graphics_centre(game.credit_line.size()));
    print_text(game.credit_line);
    game.title_text = title;
    locate(1, 8);
    print_text(game.title_text);
    load_sprite_set();
    locate(25, 2);
    print_text(sound_question);
    // Sound has not been chosen yet: this beep always sounds.
    prompt_beep();
    await_yes_or_no();
    game.sound_on = game.last_key == "Y" ? -1 : 0;
    locate(25, 5);
    print_text(instructions_question);
    if (game.sound_on) prompt_beep();
    game.last_key = "X";
    await_yes_or_no();
}

// The instructions, ending on the version line, which scrolls the screen up
// by one row; any key goes on.
void show_instructions() {
    locate(2, 26);
    set_text_colours(14, 0);
    print_text(game.title_text, line_break);
    print_text("", line_break);
    set_text_colours(3, 0);
    for (std::string_view line : instruction_lines) print_text(line, line_break);
    set_text_colours(9);
    print_text("", line_break);
    print_text("                         Press any key to continue.", line_break);
    set_text_colours(2);
    print_text("", line_break);
    locate(keep, 34);
    print_text(game.version_text, line_break);
    if (game.sound_on) prompt_beep();
    get_key();
}

}  // namespace

// From the title picture through the questions, the instructions and the
// calibration to the end of the player set-up.
void opening_dialogue() {
    ask_on_title_screen();
    bool instructions_wanted = game.last_key == "Y";
    game.graphics_active = 0;
    set_screen_mode(ScreenMode::text, 80);
    clear_screen();
    if (instructions_wanted) show_instructions();
    set_text_colours(10, 0);
    clear_screen();
    game.graphics_active = 0;
    set_screen_mode(ScreenMode::text, 80);
    set_text_colours(10, 0);
    clear_screen();
    calibrate_speed(game.delay_unit);
    player_setup();
}
