// The honours screen: the fifteen best scores on the text screen until Enter.
#include <string>

#include "honours/honours.h"

namespace {

// The fifteen rows: every number, and the name and score of every entry above 1.
void print_entries() {
    for (int k = 1; k <= 15; ++k) {
        const HonoursEntry& entry = game.honours_table[k];
        locate(k + 5, 27);
        print_text(double(k));
        locate(k + 5, 32);
        if (text_to_number(entry.score_text) > 1) print_text(entry.name + "  " + entry.score_text);
    }
}

}  // namespace

// Shows the table over the present text screen and puts that screen back after Enter.
void show_honours() {
    if (game.honours_table[1].score_text.empty()) {
        load_honours();
        close_record_file();
    }
    save_text_screen();
    clear_screen();
    locate(2, 27);
    print_text("Velmaron Lanes Top Fifteen", line_break);
    locate(4, 34);
    print_text("Name        Score", line_break);
    print_entries();
    game.last_key = "";
    while (game.last_key != "\r") {
        locate(25, 28);
        print_text("Press Enter to continue");
        game.last_key = wait_key();
    }
    clear_screen();
    restore_text_screen();
}
