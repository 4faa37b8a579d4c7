// The counting loop and the speed calibration on the game's clock.
#include <cmath>

#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

using CalibrationTest = SetupTest;

TEST_F(CalibrationTest, BusyWaitCountsFromFirstToLastInclusive) {
    struct Case {
        int16 first, last;
        std::int64_t passes;
    };
    const Case cases[] = {
        {1, 10000, 10000}, {0, 0, 1}, {0, 2400, 2401}, {0, -1, 0}, {5, 4, 0}, {-32768, 32767, 65536},
    };
    for (const Case& c : cases) {
        std::int64_t before = game_time_ns();
        busy_wait(c.first, c.last);
        EXPECT_EQ(game_time_ns() - before, c.passes * pc_costs::busy_pass)
            << "from " << c.first << " to " << c.last;
    }
}

// The seconds since midnight the clock shows now.
double clock_now() {
    return time_of_day_ns() / 1e9;
}

// Stops a calibration that would count on for ever.
class WatchdogFrontEnd : public TestFrontEnd {
public:
    void keep_pace() override {
        if (game_time_ns() > 10'000'000'000) throw ProgramEnd{1, "still calibrating after 10 s"};
    }
};

// Starting anywhere within a second, and also when the count runs over
// midnight, the calibration waits at most about a second for a whole one,
// counts for three and yields a unit the 16-bit pauses can hold.
TEST_F(CalibrationTest, EndsAfterWholeSecondWaitAndThreeSecondsOfCounting) {
    const double starts[] = {
        8 * 3600.0,         8 * 3600.0 + 0.02, 8 * 3600.0 + 0.5, 8 * 3600.0 + 0.93,
        8 * 3600.0 + 0.999, 86397.5,           86399.5,          86399.97,
    };
    int16 first_unit = 0;
    for (double start : starts) {
        SCOPED_TRACE("clock starting at " + std::to_string(start));
        start_test_pc(start);
        WatchdogFrontEnd watchdog;
        attach_front_end(&watchdog);
        int16 unit = 0;
        EXPECT_NO_THROW(calibrate_speed(unit));
        attach_front_end(&test_front_end);
        double taken = game_time_ns() / 1e9;
        EXPECT_GE(taken, 3 - 0.06);
        EXPECT_LE(taken, std::ceil(start) - start + 3 + 0.2);
        double fraction = clock_now() - std::floor(clock_now());
        EXPECT_LT(fraction, 0.2) << "the count ends about three whole seconds on";
        EXPECT_GE(unit, 2000);
        EXPECT_LE(unit, 3600);
        if (first_unit == 0) first_unit = unit;
        // The clock's ticks start afresh at midnight, which may shift the
        // count by up to one tick.
        double tick_passes = 0.06 / ((pc_costs::clock_read + pc_costs::busy_pass) / 1e9);
        EXPECT_LE(std::abs(unit - first_unit), 1.333 * tick_passes) << "midnight changes nothing";
    }
}

TEST_F(CalibrationTest, UnitIsThePassCountTimesOneAndAThird) {
    int16 unit = 0;
    calibrate_speed(unit);
    double pass_seconds = (pc_costs::clock_read + pc_costs::busy_pass) / 1e9;
    double passes = 3 / pass_seconds;
    EXPECT_NEAR(unit, passes * 1.333, 1.333 * (0.06 / pass_seconds + 1));
}

TEST_F(CalibrationTest, MessageStandsOnRowSixWithLineBreak) {
    int16 unit = 0;
    calibrate_speed(unit);
    EXPECT_EQ(text_at(6, 19, 42), "Please wait, adjusting to processor speed.");
    EXPECT_EQ(text_at(6, 1, 18), std::string(18, ' '));
    EXPECT_EQ(display_view().cursor_row, 7);
    EXPECT_EQ(display_view().cursor_column, 1);
}

}  // namespace
