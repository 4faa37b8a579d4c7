// The phase benchmark: plays each paced phase of the game on the modelled PC
// and prints how many game seconds it lasts beside the range it should keep.
#include <cstdio>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "control/control.h"
#include "lane/lane.h"
#include "scoring/scoring.h"
#include "screen/pc.h"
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
    double least = 0, most = 0;  // over the calibration's two extremes
    std::string note;
};

std::vector<Phase> results;

// The measured unit depends on where in a clock tick the calibration starts:
// every phase is played from the start giving the lowest unit and from the
// one giving the highest.
double start_of_lowest_unit = 8 * 3600, start_of_highest_unit = 8 * 3600;
int16 lowest_unit = 0, highest_unit = 0;
double day_start = 8 * 3600;

// Runs the preparation untimed, then the phase itself on the game's clock,
// from both extreme starts; the values are game seconds divided by `parts`.
void measure(const std::string& name, double low, double high, const std::function<void()>& prepare,
             const std::function<void()>& phase, double parts = 1) {
    Phase result{name, low, high};
    try {
        std::vector<double> values;
        for (double start : {start_of_lowest_unit, start_of_highest_unit}) {
            day_start = start;
            prepare();
            double began = game_time_ns() / 1e9;
            phase();
            values.push_back((game_time_ns() / 1e9 - began) / parts);
        }
        result.least = std::min(values[0], values[1]);
        result.most = std::max(values[0], values[1]);
    } catch (const ProgramEnd& end) {
        result.note = end.message.empty() ? "the program ended" : end.message;
    }
    results.push_back(result);
}

// The state start-up leaves, with one player named Bench at frame 1.
void start_machine() {
    power_on(static_cast<std::int64_t>(day_start * 1e9), &bench_front_end);
    start_run();
    game.version_text = "Version 2.4";
    game.palette = 0;
    game.background = 1;
    set_key_texts();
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

// Calibrates from a hundred starts, one hundredth of a second apart.
void find_extreme_units() {
    int16& lowest = lowest_unit;
    int16& highest = highest_unit;
    lowest = std::numeric_limits<int16>::max();
    for (int hundredth = 0; hundredth < 100; ++hundredth) {
        day_start = 8 * 3600 + hundredth / 100.0;
        start_machine();
        calibrate();
        if (game.delay_unit < lowest) {
            lowest = game.delay_unit;
            start_of_lowest_unit = day_start;
        }
        if (game.delay_unit > highest) {
            highest = game.delay_unit;
            start_of_highest_unit = day_start;
        }
    }
}

void measure_all() {
    find_extreme_units();
    // Three seconds of a clock that ticks every 55 ms, after at most a second.
    measure("calibration (whole-second wait + 3 s)", 2.9, 4.1, start_machine, calibrate);
    results.push_back(Phase{"delay_unit (passes)", 2000, 3600, double(lowest_unit), double(highest_unit)});
    // Every later phase starts from the calibrated PC.
    auto calibrated = [] {
        start_machine();
        calibrate();
    };

    measure(
        "delivery, speed factor 9, sound off", 0.4, 1.2,
        [&] {
            calibrated();
            deliver_at(9, false);
        },
        deliver_ball);
    measure(
        "delivery, speed factor 0, sound on", 0.4, 1.2,
        [&] {
            calibrated();
            deliver_at(0, true);
        },
        deliver_ball);
    measure(
        "roll, speed factor 9", 0.4, 0.8,
        [&] {
            calibrated();
            delivered_at(9);
        },
        roll_straight);
    measure(
        "roll, speed factor 5", 2.0, 3.5,
        [&] {
            calibrated();
            delivered_at(5);
        },
        roll_straight);
    measure(
        "roll, speed factor 0", 4.0, 7.0,
        [&] {
            calibrated();
            delivered_at(0);
        },
        roll_straight);
    measure(
        "gutter step, sound on", 0.030, 0.060,
        [&] {
            calibrated();
            in_the_gutter();
        },
        roll_in_gutter, gutter_steps);
    measure(
        "pin deck, full rack, straight ball", 0.5, 2.0,
        [&] {
            calibrated();
            delivered_at(5);
            roll_straight();
        },
        play_pin_deck);
    auto on_the_deck = [&] {
        calibrated();
        delivered_at(5);
        roll_straight();
        play_pin_deck();
    };
    measure(
        "strike celebration, per flash (6)", 0.1, unbounded, on_the_deck, [] { cheer("Strike", 5); }, 6);
    measure(
        "spare celebration, per flash (4)", 0.1, unbounded, on_the_deck, [] { cheer("Spare", 3); }, 4);
}

std::string range_text(const Phase& phase) {
    char text[64];
    if (phase.high == unbounded) std::snprintf(text, sizeof text, "at least %g", phase.low);
    else std::snprintf(text, sizeof text, "%g - %g", phase.low, phase.high);
    return text;
}

// Prints the table; true when every phase ran and kept its range.
bool report() {
    bool all_kept = true;
    std::printf("%-40s %19s  %-14s %s\n", "phase", "game s", "target", "");
    for (const Phase& phase : results) {
        std::string verdict;
        if (!phase.note.empty()) verdict = "failed: " + phase.note;
        else if (phase.least < phase.low || phase.most > phase.high) verdict = "OUT OF RANGE";
        else verdict = "ok";
        if (verdict != "ok") all_kept = false;
        if (phase.note.empty())
            std::printf("%-40s %8.3f - %8.3f  %-14s %s\n", phase.name.c_str(), phase.least, phase.most,
                        range_text(phase).c_str(), verdict.c_str());
        else
            std::printf("%-40s %19s  %-14s %s\n", phase.name.c_str(), "-", range_text(phase).c_str(),
                        verdict.c_str());
    }
    return all_kept;
}

}  // namespace

int main() {
    measure_all();
    return report() ? 0 : 1;
}
