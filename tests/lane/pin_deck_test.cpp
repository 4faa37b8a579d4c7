// The pin-deck close-up: the ball's entry and steps, the probes, the streaks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lane_fixture.h"

namespace {

// The probe points as offsets from the ball's reference point, in their order.
const std::pair<int, int> probe_points[17] = {
    {4, 4},   {6, 4},  {8, 2},    {10, 0},  {10, -2},  {10, -4}, {10, 4},  {10, -6}, {10, 6},
    {10, -8}, {10, 8}, {10, -10}, {10, 10}, {10, -12}, {8, -14}, {6, -16}, {4, -16},
};

class PinDeck : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_lane_game();
        game.lane_end_y = 95;
    }
    // A cleared graphics screen with the ball's reference point at (x, y).
    void blank_deck_at(float x, float y) {
        set_screen_mode(ScreenMode::graphics);
        clear_screen();
        game.anim_x = x;
        game.anim_y = y;
    }
};

int pixels_of_colour(int colour, int y_from) {
    int count = 0;
    for (int y = y_from; y < 200; ++y)
        for (int x = 0; x < 320; ++x) count += graphics_pixel_at(x, y) == colour;
    return count;
}

TEST_F(PinDeck, DrawsTheStandingPinsAndBringsTheBallIn) {
    game.pin_down[2] = 1;
    game.pin_down[5] = 1;
    game.curve = 0.3f;
    set_up_pin_deck();
    EXPECT_EQ(game.anim_x, 148.0f);
    EXPECT_EQ(game.anim_y, 103.0f);
    EXPECT_EQ(game.curve, 0.3f * 1.9f);
    EXPECT_EQ(game.graphics_active, 1);
    for (int pin = 1; pin <= 10; ++pin) {
        const int x = game.pin_spots[pin].x, y = game.pin_spots[pin].y;
        int lit = 0;
        for (int dy = 0; dy <= 5; ++dy)
            for (int dx = 0; dx <= 5; ++dx) lit += graphics_pixel_at(x + dx, y - dy) == 3;
        EXPECT_EQ(lit, game.pin_down[pin] ? 0 : 36) << "pin " << pin;
    }
    EXPECT_EQ(pixels_of_colour(3, 32), 8 * 36);
}

TEST_F(PinDeck, WithAllPinsDownTheDeckEndsAfter29Steps) {
    game.pin_down.fill(1);
    set_up_pin_deck();
    int steps = 1;
    while (!roll_deck_step()) ++steps;
    EXPECT_EQ(steps, 29);
    EXPECT_EQ(game.anim_x, 206.0f);
    EXPECT_EQ(game.anim_y, 103.0f);
    EXPECT_EQ(pixels_of_colour(3, 32), 0);
}

TEST_F(PinDeck, StraightBallMeetsTheHeadPinAtTheFirstStep) {
    set_up_pin_deck();
    EXPECT_FALSE(roll_deck_step());
    EXPECT_EQ(game.anim_x, 150.0f);
    EXPECT_EQ(game.anim_y, 103.0f);
    // Probe 6, the first of the column ahead to reach pin 1's box (rows 95-100).
    EXPECT_EQ(game.contact_x, 160.0f);
    EXPECT_EQ(game.contact_y, 99.0f);
}

TEST_F(PinDeck, EachProbeAloneIsTheContact) {
    for (int probe = 1; probe <= 17; ++probe) {
        blank_deck_at(100, 100);
        const auto [dx, dy] = probe_points[probe - 1];
        poke_pixel(100 + dx, 100 + dy, 1 + probe % 3);
        EXPECT_EQ(probe_contact(), probe);
        EXPECT_EQ(game.contact_x, 100.0f + dx);
        EXPECT_EQ(game.contact_y, 100.0f + dy);
    }
}

TEST_F(PinDeck, ProbeOrderDecidesTheContactAndItsNudge) {
    struct Case {
        std::vector<int> lit;
        int contact;
        float curve_after;
    };
    const float curve = 0.3f;
    const Case cases[] = {
        {{}, 0, curve},
        {{2, 3}, 2, curve},
        {{3}, 3, curve + -0.095f},
        {{3, 15}, 3, curve + -0.095f},
        {{15, 16}, 15, curve + 0.095f},
        {{17, 1}, 1, curve},
        {{14, 6}, 6, curve},
    };
    for (const Case& c : cases) {
        blank_deck_at(100, 100);
        game.curve = curve;
        for (int probe : c.lit)
            poke_pixel(100 + probe_points[probe - 1].first, 100 + probe_points[probe - 1].second, 3);
        EXPECT_EQ(probe_contact(), c.contact) << c.lit.size();
        EXPECT_EQ(game.curve, c.curve_after) << c.contact;
    }
}

TEST_F(PinDeck, PointOffTheScreenIsAContact) {
    blank_deck_at(100, 190);
    EXPECT_EQ(probe_contact(), 13);
    EXPECT_EQ(game.contact_y, 200.0f);
}

TEST_F(PinDeck, ContactsKeepTheDeckGoingPastItsEnd) {
    game.pin_down.fill(1);
    set_up_pin_deck();
    fill_box(214, 60, 217, 140, 1);
    while (!roll_deck_step()) {
    }
    EXPECT_GT(game.anim_x, 206.0f);
    // It ended on a step that met nothing.
    EXPECT_EQ(probe_contact(), 0);
}

TEST_F(PinDeck, StreakCutsTowardsTheContact) {
    // Contact at probe 1 from a ball centred on (102, 75): the streak ends
    // about 14 pixels right of and 53 below the centre.
    set_screen_mode(ScreenMode::graphics);
    clear_screen();
    fill_box(60, 20, 260, 199, 1);
    game.anim_x = 100;
    game.anim_y = 80;
    game.contact_x = 104;
    game.contact_y = 84;
    flash_streaks();
    for (auto [x, y] : {std::pair{102, 75}, {109, 102}, {116, 128}})
        EXPECT_EQ(graphics_pixel_at(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{117, 132}, {103, 75}, {108, 102}})
        EXPECT_EQ(graphics_pixel_at(x, y), 1) << x << "," << y;
    EXPECT_EQ(pixels_of_colour(2, 0), 0) << "every streak is erased at once";
}

TEST_F(PinDeck, StreakShapeEndsWithin5) {
    struct Case {
        float dx, dy;  // from the ball's centre to the contact, dy upwards
    };
    for (const Case c : {Case{2, -9}, {8, 1}, {4, 11}, {6, -15}}) {
        set_screen_mode(ScreenMode::graphics);
        clear_screen();
        game.anim_x = 150;
        game.anim_y = 100;
        game.contact_x = 152 + c.dx;
        game.contact_y = 95 - c.dy;
        flash_streaks();
        // Whatever further streaks followed, each was divided down to 5.
        EXPECT_LE(std::fabs(game.streak_dx), 5.0f);
        EXPECT_LE(std::fabs(game.streak_dy), 5.0f);
        EXPECT_EQ(game.streak_x0, 152.0f);
        EXPECT_EQ(game.streak_y0, 95.0f);
    }
}

// The whole part of the next random draw times 9, and times 2.
int draw_of_nine() {
    return int(std::floor(random_unit() * 9));
}
int draw_of_two() {
    return int(std::floor(random_unit() * 2));
}

// Seeds the random numbers with the first seed whose draws `draws` accepts.
void seed_where(const std::function<bool()>& draws) {
    for (int seed = 0; seed < 100000; ++seed) {
        seed_random(seed);
        if (!draws()) continue;
        seed_random(seed);
        return;
    }
    FAIL() << "no seed gives those draws";
}

// The worked example's contact (dx 2, dy -9 from the centre (102, 75)) with
// the draws after each streak chosen: a further steeper streak takes dy times
// 4, a flatter one dx times 3, and the crash tune follows only a last draw of
// 1 of 2.
TEST_F(PinDeck, FurtherStreaksAndTheCrashTuneFollowTheirDraws) {
    struct Case {
        const char* what;
        std::function<bool()> draws;
        std::vector<std::pair<int, int>> ends;  // where each streak ends
        float last_dx, last_dy;                 // the last streak's shape
        bool crash;
    };
    const Case cases[] = {
        {"one streak",
         [] { return draw_of_nine() != 1 && draw_of_nine() != 1 && draw_of_two() == 0; },
         {{116, 128}},
         1.0773164f,
         -4.8479242f,
         false},
        {"one streak and the crash",
         [] { return draw_of_nine() != 1 && draw_of_nine() != 1 && draw_of_two() == 1; },
         {{116, 128}},
         1.0773164f,
         -4.8479242f,
         true},
        {"a steeper one",
         [] { return draw_of_nine() == 1 && draw_of_nine() != 1 && draw_of_nine() != 1 && draw_of_two() == 0; },
         {{116, 128}, {105, 127}},
         0.26413539f,
         -4.754437f,
         false},
        {"a flatter one and the crash",
         [] {
             return draw_of_nine() != 1 && draw_of_nine() == 1 && draw_of_nine() != 1 && draw_of_nine() != 1 &&
                    draw_of_two() == 1;
         },
         {{116, 128}, {144, 128}},
         3.2319493f,
         -4.8479242f,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare_lane_game();
        game.sound_on = -1;
        set_screen_mode(ScreenMode::graphics);
        fill_box(60, 20, 260, 199, 1);
        game.anim_x = 100;
        game.anim_y = 80;
        game.contact_x = 104;
        game.contact_y = 84;
        seed_where(c.draws);
        flash_streaks();
        for (auto [x, y] : c.ends) EXPECT_EQ(graphics_pixel_at(x, y), 0) << "a streak ends at " << x << "," << y;
        EXPECT_FLOAT_EQ(game.streak_dx, c.last_dx);
        EXPECT_FLOAT_EQ(game.streak_dy, c.last_dy);
        EXPECT_EQ(tones_made().size(), c.crash ? 6u : 0u);
    }
}

// A step without contact waits delay_unit + 1 passes; the last step, past
// the pins, costs the same but for the wait.
TEST_F(PinDeck, AStepWithoutContactWaitsOnePassMoreThanTheDelayUnit) {
    game.pin_down.fill(1);
    game.delay_unit = 700;
    set_up_pin_deck();
    game.anim_x = 202;  // the next step waits at 204, the one after ends at 206
    auto step_time = [] {
        const std::int64_t start = game_time_ns();
        roll_deck_step();
        return game_time_ns() - start;
    };
    const std::int64_t waiting = step_time();
    const std::int64_t last = step_time();
    EXPECT_EQ(game.anim_x, 206.0f);
    EXPECT_EQ(waiting - last, (700 + 1) * pc_costs::busy_pass);
}

}  // namespace