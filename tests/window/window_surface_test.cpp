// The arithmetic of the window's software picture path, without a window: the
// sharp scaling of one axis, the output pixels a source range reaches, and
// the part of the picture that changed.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "window/window.h"

namespace {

TEST(ScaleAxis, BlendsTwoNeighboursOnlyWhereASourceEdgeFallsInsideAPixel) {
    struct Case {
        int source, output;
        std::vector<int> first, second, weight;
    } cases[] = {
        {4, 4, {0, 1, 2, 3}, {1, 2, 3, 3}, {0, 0, 0, 0}},             // one to one
        {2, 4, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 0}},             // a whole multiple
        {2, 3, {0, 0, 1}, {0, 1, 1}, {0, 128, 0}},                    // the middle pixel halved
        {2, 5, {0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}, {0, 0, 128, 0, 0}},  // up to 6, down to 5
        {4, 2, {0, 2}, {1, 3}, {128, 128}},                           // smaller than the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " shown in " << c.output);
        ScaleAxis axis;
        axis.make(c.source, c.output);
        ASSERT_EQ(axis.first.size(), std::size_t(c.output));
        for (int o = 0; o < c.output; ++o) {
            EXPECT_EQ(axis.first[o], c.first[o]) << o;
            EXPECT_EQ(axis.second[o], c.second[o]) << o;
            EXPECT_EQ(axis.weight[o], c.weight[o]) << o;
        }
    }
}

// At the sizes a window takes, each output pixel shows one source pixel or a
// blend of two side by side, in order, never all of the second.
TEST(ScaleAxis, AtAnySizeStepsThroughTheSourceInOrder) {
    for (auto [source, output] :
         {std::pair{320, 1066}, {320, 900}, {640, 1066}, {200, 675}, {200, 1000}, {320, 321}}) {
        SCOPED_TRACE(testing::Message() << source << " shown in " << output);
        ScaleAxis axis;
        axis.make(source, output);
        EXPECT_EQ(axis.first.front(), 0);
        EXPECT_EQ(axis.first.back(), source - 1);
        for (int o = 0; o < output; ++o) {
            EXPECT_TRUE(axis.second[o] == axis.first[o] || axis.second[o] == axis.first[o] + 1) << o;
            EXPECT_LT(axis.weight[o], 256) << o;
            if (axis.weight[o] > 0) {
                EXPECT_NE(axis.second[o], axis.first[o]) << o;
            }
            if (o > 0) {
                EXPECT_GE(axis.first[o], axis.first[o - 1]) << o;
            }
        }
    }
}

TEST(ScaleAxis, TouchedIsEveryOutputPixelThatDrawsOnTheSourceRange) {
    struct Case {
        int source, output, from, to;
        std::pair<int, int> touched;
    } cases[] = {
        {2, 3, 0, 1, {0, 2}},                                              // the blended middle pixel too
        {2, 3, 1, 2, {1, 3}}, {2, 3, 0, 2, {0, 3}}, {2, 3, 1, 1, {3, 3}},  // nothing: an empty range
        {2, 5, 0, 1, {0, 3}}, {2, 5, 1, 2, {2, 5}}, {4, 2, 1, 2, {0, 1}},  // a source pixel only blended in
        {4, 4, 3, 4, {3, 4}},
    };
    for (const Case& c : cases) {
        ScaleAxis axis;
        axis.make(c.source, c.output);
        EXPECT_EQ(axis.touched(c.from, c.to), c.touched)
            << c.source << " in " << c.output << ": [" << c.from << ", " << c.to << ")";
    }
}

TEST(ChangedArea, IsTheSmallestRectangleHoldingEveryChangedPixel) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changed;  // (x, y)
        SDL_Rect area;
    } cases[] = {
        {"nothing", {}, {0, 0, 0, 0}},
        {"one pixel", {{2, 1}}, {2, 1, 1, 1}},
        {"opposite corners", {{0, 0}, {3, 2}}, {0, 0, 4, 3}},
        {"the left end in one row, the right in another", {{3, 0}, {0, 1}}, {0, 0, 4, 2}},
        {"a column", {{1, 0}, {1, 2}}, {1, 0, 1, 3}},
        {"the last row", {{1, 2}, {2, 2}}, {1, 2, 2, 1}},
    };
    const Picture blank{4, 3, std::vector<std::uint32_t>(12, 0x0000AA)};
    for (const Case& c : cases) {
        Picture after = blank;
        for (auto [x, y] : c.changed) after.pixels[std::size_t(y) * 4 + x] = 0xFFFFFF;
        SDL_Rect area = changed_area(blank.pixels, after);
        EXPECT_EQ(area.x, c.area.x) << c.what;
        EXPECT_EQ(area.y, c.area.y) << c.what;
        EXPECT_EQ(area.w, c.area.w) << c.what;
        EXPECT_EQ(area.h, c.area.h) << c.what;
    }
}

}  // namespace
#endif
