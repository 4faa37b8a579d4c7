// Weak fallbacks for every routine of the game outside the modelled PC, so the
// benchmark links before all of them exist. A fallback does nothing but note
// that its routine is missing; the library's own routine replaces it.
#include "control/control.h"
#include "honours/honours.h"
#include "lane/lane.h"
#include "phases.h"
#include "scoring/scoring.h"

// A set, so a routine called many times is listed once.
std::set<std::string> missing_routines;

// The linker takes an ordinary definition of the same function over a weak one and reports no
// duplicate. The signature must match the header's, or the fallback becomes a different overload
// and replaces nothing.
#define FALLBACK __attribute__((weak))

namespace {
void missing(const char* name) { missing_routines.insert(name); }
}  // namespace


FALLBACK void start_up() { missing("start_up"); }
FALLBACK void begin_game() { missing("begin_game"); }
FALLBACK void ball_loop() { missing("ball_loop"); }
FALLBACK void finish_turn() { missing("finish_turn"); }
FALLBACK void new_game() { missing("new_game"); }
FALLBACK void leave_game() { missing("leave_game"); }
FALLBACK void record_ball() { missing("record_ball"); }
FALLBACK void run_game() { missing("run_game"); }

FALLBACK void load_pin_spots() { missing("load_pin_spots"); }
FALLBACK void load_sprite_set() { missing("load_sprite_set"); }
FALLBACK void draw_lane_scene() { missing("draw_lane_scene"); }
// Answers as if the aim had ended in a delivery, so a caller goes on to the ball.
FALLBACK AimOutcome aim_bowler() { missing("aim_bowler"); return AimOutcome::deliver; }
// Spends no time on the modelled PC itself, so a phase that timed only this would come out near 0
// s, below its lower limit of 0.4.
FALLBACK void deliver_ball() { missing("deliver_ball"); }
FALLBACK void delivery_pause() { missing("delivery_pause"); }
// True stands for a ball that stayed on the lane; on false, roll_straight() in the phase benchmark
// throws and the phase fails.
FALLBACK bool roll_ball() { missing("roll_ball"); return true; }
FALLBACK void roll_in_gutter() { missing("roll_in_gutter"); }
FALLBACK void gutter_sound() { missing("gutter_sound"); }
FALLBACK void play_pin_deck() { missing("play_pin_deck"); }
FALLBACK void flash_streaks() { missing("flash_streaks"); }
FALLBACK void crash_sound() { missing("crash_sound"); }
FALLBACK void survey_pins() { missing("survey_pins"); }

FALLBACK void draw_score_sheet() { missing("draw_score_sheet"); }
FALLBACK void enter_score() { missing("enter_score"); }
FALLBACK void game_over_dialogue() { missing("game_over_dialogue"); }
FALLBACK void show_frame_header() { missing("show_frame_header"); }
FALLBACK void show_practice_label() { missing("show_practice_label"); }
FALLBACK void prompt_turn() { missing("prompt_turn"); }
FALLBACK void celebrate() { missing("celebrate"); }
// Unlike the other fallbacks it doesn't just note its name: it also asks for the program's end,
// with status 0.
FALLBACK void show_exit_screen() {
    missing("show_exit_screen");
    end_program(0);
}

FALLBACK void load_honours() { missing("load_honours"); }
FALLBACK void update_honours() { missing("update_honours"); }
FALLBACK void show_honours() { missing("show_honours"); }
// Ignores the width and gives the text back unpadded, so columns built from it won't line up.
FALLBACK std::string left_justify(int, const std::string& text) {
    missing("left_justify");
    return text;
}
// Gives an empty text for every number, and text_to_number() gives 0 for every text, so a value
// doesn't survive the trip through both.
FALLBACK std::string number_to_text(double) {
    missing("number_to_text");
    return {};
}
FALLBACK double text_to_number(const std::string&) {
    missing("text_to_number");
    return 0;
}
FALLBACK void open_record_file(const std::string&, int) { missing("open_record_file"); }
// A length of 0 makes the record file look empty, in keeping with read_record() and
// write_record(), which move no data here.
FALLBACK long record_file_length() {
    missing("record_file_length");
    return 0;
}
FALLBACK void read_record(int) { missing("read_record"); }
FALLBACK void write_record(int) { missing("write_record"); }
FALLBACK void close_record_file() { missing("close_record_file"); }
