// The phase benchmark: plays each paced phase of the game on the modelled PC
// and prints how many game seconds it lasts beside the range it should keep.
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "control/control.h"
#include "lane/lane.h"
#include "phases.h"
#include "scoring/scoring.h"
#include "screen/machine.h"
#include "setup/setup.h"

namespace {

// No key is ever awaited while a phase runs; keys a phase needs are queued
// before it starts.
class BenchFrontEnd : public FrontEnd {
public:
    void await_key() override { throw ProgramEnd{1, "a phase waited for a key"}; }
    void keep_pace() override {}
};

BenchFrontEnd bench_front_end;

constexpr double unbounded = std::numeric_limits<double>::infinity();

struct Phase {
    std::string name;
    double low, high;
    double value = 0;
    std::string missing;   // the missing routines, if any
    std::string note;
};

std::vector<Phase> results;

// Runs the preparation untimed, then the phase itself on the virtual clock;
// the value is its game seconds divided by `parts`.
void measure(const std::string& name, double low, double high, const std::function<void()>& prepare,
             const std::function<void()>& phase, double parts = 1) {
    missing_routines.clear();
    Phase result{name, low, high};
    try {
        prepare();
        double start = virtual_seconds();
        phase();
        result.value = (virtual_seconds() - start) / parts;
    } catch (const ProgramEnd& end) {
        result.note = end.message.empty() ? "the program ended" : end.message;
    }
    for (const std::string& routine : missing_routines)
        result.missing += (result.missing.empty() ? "" : ", ") + routine;
    results.push_back(result);
}

// The state start-up leaves, with one player named Bench at frame 1.
void start_machine() {
    power_on(8 * 3600 * 1'000'000'000LL, &bench_front_end);
    game = GameState{};
    game.version_text = "Version 2.4";
    game.palette = 0;
    game.background = 1;
    game.key_up = "\x48";
    game.key_down = "\x50";
    game.key_left = "\x4b";
    game.key_right = "\x4d";
    game.key_esc = "\x1b";
    game.key_enter = "\r";
    for (int i = 0; i < 8; ++i) game.probe_offsets[i] = static_cast<int16>(2 * (i + 1));
    game.pin_colour = 3;
    game.player_count = 1;
    game.players[1].name = "Bench";
    game.current_player = 1;
    game.frame = 1;
    game.ball_in_frame = 1;
    game.pin_mark = "NU1ND1NR1NL1";
    seed_random(0);
}

void calibrate() {
    set_screen_mode(ScreenMode::text, 80);
    calibrate_speed(game.delay_unit);
}

void choose_speed(int factor, bool sound) {
    game.players[1].speed_delay = static_cast<int16>(game.delay_unit * (9 - factor));
    game.sound_on = sound ? -1 : 0;
}

// The lane drawn and the bowler standing where every ball's aim begins.
void stand_at_the_line() {
    load_pin_spots();
    load_sprite_set();
    draw_lane_scene();
    game.anim_x = 16;
    game.anim_y = 84;
}

void deliver_at(int factor, bool sound) {
    choose_speed(factor, sound);
    stand_at_the_line();
}

void delivered_at(int factor) {
    deliver_at(factor, false);
    deliver_ball();
}

void roll_straight() {
    if (!roll_ball()) throw ProgramEnd{1, "the straight ball went into the gutter"};
}

// A ball that curved off the lane at x 166 onto the lower edge, row 112: the
// gutter run goes on from there in 33 steps.
constexpr double gutter_steps = 33;
void in_the_gutter() {
    deliver_at(5, true);
    deliver_ball();
    game.anim_x = 166;
    game.anim_y = 112;
}

void cheer(const char* word, int flashes) {
    game.cheer_word = word;
    game.flash_count = static_cast<int16>(flashes);
    celebrate();
}

void measure_all() {
    measure("calibration (whole-second wait + 3 s)", 3.0, 4.1, start_machine, calibrate);
    int16 unit = game.delay_unit;
    // Every later phase starts from the calibrated machine.
    auto calibrated = [] { start_machine(); calibrate(); };
    results.push_back(Phase{"delay_unit (passes)", 2000, 3600, double(unit)});

    measure("delivery, speed factor 9, sound off", 0.4, 1.2, [&] { calibrated(); deliver_at(9, false); },
            deliver_ball);
    measure("delivery, speed factor 0, sound on", 0.4, 1.2, [&] { calibrated(); deliver_at(0, true); },
            deliver_ball);
    measure("roll, speed factor 9", 0.4, 0.8, [&] { calibrated(); delivered_at(9); }, roll_straight);
    measure("roll, speed factor 5", 2.0, 3.5, [&] { calibrated(); delivered_at(5); }, roll_straight);
    measure("roll, speed factor 0", 4.0, 7.0, [&] { calibrated(); delivered_at(0); }, roll_straight);
    measure("gutter step, sound on", 0.030, 0.060, [&] { calibrated(); in_the_gutter(); },
            roll_in_gutter, gutter_steps);
    measure("pin deck, full rack, straight ball", 0.5, 2.0,
            [&] { calibrated(); delivered_at(5); roll_straight(); }, play_pin_deck);
    auto on_the_deck = [&] { calibrated(); delivered_at(5); roll_straight(); play_pin_deck(); };
    measure("strike celebration, per flash (6)", 0.1, unbounded, on_the_deck,
            [] { cheer("Strike", 5); }, 6);
    measure("spare celebration, per flash (4)", 0.1, unbounded, on_the_deck,
            [] { cheer("Spare", 3); }, 4);
}

std::string range_text(const Phase& phase) {
    char text[64];
    if (phase.high == unbounded)
        std::snprintf(text, sizeof text, "at least %g", phase.low);
    else
        std::snprintf(text, sizeof text, "%g - %g", phase.low, phase.high);
    return text;
}

// Prints the table; true when every phase ran and kept its range.
bool report() {
    bool all_kept = true;
    std::printf("%-40s %10s  %-14s %s\n", "phase", "game s", "target", "");
    for (const Phase& phase : results) {
        std::string verdict;
        if (!phase.missing.empty())
            verdict = "missing: " + phase.missing;
        else if (!phase.note.empty())
            verdict = "failed: " + phase.note;
        else if (phase.value < phase.low || phase.value > phase.high)
            verdict = "OUT OF RANGE";
        else
            verdict = "ok";
        if (verdict != "ok") all_kept = false;
        if (phase.missing.empty() && phase.note.empty())
            std::printf("%-40s %10.3f  %-14s %s\n", phase.name.c_str(), phase.value,
                        range_text(phase).c_str(), verdict.c_str());
        else
            std::printf("%-40s %10s  %-14s %s\n", phase.name.c_str(), "-", range_text(phase).c_str(),
                        verdict.c_str());
    }
    return all_kept;
}

}  // namespace

int main() {
    measure_all();
    return report() ? 0 : 1;
}
