// The speed calibration and the empty counting loop every pause is made of.
#include <cmath>

#include "control/game_log.h"
#include "setup/setup.h"

namespace {

constexpr std::string_view calibration_message = "Please wait, adjusting to processor speed.";
constexpr float seconds_per_day = 86400;
constexpr float calibration_scale = 1.333f;

// Waits for the clock to reach a whole second. The clock advances in ticks, so
// it may step over the exact second: the first reading at or past it ends the
// wait. The awaited second is worked out afresh on every pass, so a clock
// wrapping at midnight only moves it on.
void await_whole_second() {
    float awaited = 0;
    bool awaiting = false;
    for (;;) {
        float reading = timer_seconds();
        if (reading == awaited || (awaiting && reading >= awaited)) return;
        awaited = std::floor(timer_seconds() + 0.9f);
        awaiting = true;
    }
}

}  // namespace

// Counts from first to last inclusive; no pass when last is below first.
void busy_wait(int16 first, int16 last) {
    if (last < first) return;
    spend_passes(static_cast<std::int64_t>(last) - first + 1);
}

// Counts clock-reading passes for three seconds from a whole second, x 1.333.
void calibrate_speed(int16& unit) {
    locate(6, 19);
    print_text(calibration_message, line_break);
    int16 passes = 0;
    await_whole_second();
    float start = timer_seconds();
    float end_time = start + 3;
    for (;;) {
        float reading = timer_seconds();
        // Past midnight the clock starts again from 0: count on from the day before.
        if (reading < start) reading += seconds_per_day;
        if (!(reading < end_time)) break;
        passes = static_cast<int16>(passes + 1);
        spend_passes(1);
    }
    float scaled = passes * calibration_scale;
    unit = nearest_int(scaled);
    log_event("calibrated", {{"delay_unit", unit}});
}
