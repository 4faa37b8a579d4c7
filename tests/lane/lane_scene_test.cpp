// The lane view: edges, chevron, end marks, the marks of the standing pins and
// the pin table behind them.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "lane_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Indexed by pin number, so entry 0 is only a filler. Neighbouring centres in a column lie 8
// pixels apart, which keeps the plus-shaped marks separate: pin 2 at (240, 92) reaches down to row
// 93, pin 3 at (240, 100) up to row 99.
const std::pair<int, int> mark_centres[11] = {{0, 0},     {236, 96}, {240, 92}, {240, 100}, {244, 88}, {244, 96},
                                              {244, 104}, {248, 84}, {248, 92}, {248, 100}, {248, 108}};

// Every pixel of colour `colour` inside the box.
Pixels pixels_of(int colour, int x1, int y1, int x2, int y2) {
    // Both corners of the box belong to it, so a box from 81 to 111 covers 31 rows.
    Pixels found;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (graphics_pixel_at(x, y) == colour) found.insert({x, y});
    return found;
}

// Reads game.pin_down at the moment of the call, so a test has to set the pins before asking; any
// nonzero entry counts as down.
Pixels marks_of_standing_pins() {
    Pixels expected;
    for (int pin = 1; pin <= 10; ++pin) {
        if (game.pin_down[pin] != 0) continue;
        const auto [x, y] = mark_centres[pin];
        expected.insert({{x, y}, {x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}});
    }
    return expected;
}

// Only prepares the game and leaves the drawing to the tests, because several first change state
// whose effect on the scene they check.
class LaneScene : public ::testing::Test {
protected:
    void SetUp() override { prepare_lane_game(); }
};

TEST_F(LaneScene, ShowsAMarkForEveryStandingPin) {
    const std::vector<std::vector<int>> racks = {{}, {1, 2, 3}, {7, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    for (const auto& down : racks) {
        game.pin_down = {};
        for (int pin : down) game.pin_down[pin] = 1;
        draw_lane_scene();
        // The box stays clear of the edges on rows 80 and 112 and of their end marks at x 231 to
        // 233, which share colour 3 with the pin marks.
        EXPECT_EQ(pixels_of(3, 234, 81, 255, 111), marks_of_standing_pins()) << down.size() << " down";
    }
}

TEST_F(LaneScene, PinOneMarkIsFivePixels) {
    game.pin_down.fill(1);
    game.pin_down[1] = 0;
    draw_lane_scene();
    // Spelled out pixel by pixel, so the shape is also checked without marks_of_standing_pins.
    EXPECT_EQ(pixels_of(3, 234, 81, 255, 111), (Pixels{{236, 96}, {236, 95}, {236, 97}, {237, 96}, {235, 96}}));
}

TEST_F(LaneScene, EdgesRunTheLaneWithEndMarks) {
    // Both start at values the drawing must change, or the checks for 0 and 1 below would prove
    // nothing.
    game.curve = 0.3f;
    game.graphics_active = 0;
    draw_lane_scene();
    for (int y : {80, 112}) {
        for (int x = 64; x <= 254; ++x)
            EXPECT_EQ(graphics_pixel_at(x, y), x >= 231 && x <= 233 ? 3 : 2) << x << "," << y;
        EXPECT_EQ(graphics_pixel_at(63, y), 0);
        EXPECT_EQ(graphics_pixel_at(255, y), 0);
    }
    EXPECT_EQ(game.curve, 0.0f);
    EXPECT_EQ(game.graphics_active, 1);
    EXPECT_EQ(display_view().mode, ScreenMode::graphics);
}

TEST_F(LaneScene, LaneHoldsOnlyTheChevron) {
    draw_lane_scene();
    Pixels chevron;
    // Each pair is the left end of a three-pixel run; the runs shift right by 2 down to the tip at
    // row 96, x 84 to 86, and back again.
    for (auto [x, y] : {std::pair{80, 104}, {82, 100}, {84, 96}, {82, 92}, {80, 88}})
        for (int dx = 0; dx <= 2; ++dx) chevron.insert({x + dx, y});
    EXPECT_EQ(pixels_of(3, 64, 81, 230, 111), chevron);
    EXPECT_TRUE(pixels_of(1, 0, 81, 230, 111).empty());
    EXPECT_TRUE(pixels_of(2, 0, 81, 230, 111).empty());
}

TEST_F(LaneScene, LaneBallDrawnTwiceInXorLeavesTheScreenAsItWas) {
    draw_lane_scene();
    // Over a lane edge, the chevron and a pin mark.
    for (auto [x, y] : {std::pair{100, 79}, {83, 95}, {235, 95}}) {
        const auto before = graphics_pixels();
        put_sprite(x, y, game.lane_ball, SpriteMode::exclusive_or);
        // Guards the comparison after the second draw, which a sprite that changed nothing would
        // also pass.
        EXPECT_NE(graphics_pixels(), before);
        put_sprite(x, y, game.lane_ball, SpriteMode::exclusive_or);
        EXPECT_EQ(graphics_pixels(), before);
    }
}

TEST_F(LaneScene, PinSpotsFollowThePinTable) {
    // Cleared first so that the coordinates checked below can only come from load_pin_spots.
    game.pin_spots = {};
    load_pin_spots();
    const int expected[11][2] = {{0, 0},     {160, 100}, {172, 88}, {172, 112}, {184, 76}, {184, 100},
                                 {184, 124}, {196, 64},  {196, 88}, {196, 112}, {196, 136}};
    for (int pin = 1; pin <= 10; ++pin) {
        EXPECT_EQ(game.pin_spots[pin].x, expected[pin][0]) << pin;
        EXPECT_EQ(game.pin_spots[pin].y, expected[pin][1]) << pin;
    }
}

}  // namespace
