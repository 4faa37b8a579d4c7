// Where the window puts the PC's picture: 4:3 (or square pixels) in the
// middle of any window, black bars around it, whole multiples when asked.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include "window/window.h"

namespace {

TEST(PictureFrame, FitsTheViewsShapeInTheMiddleOfAnyWindow) {
    ViewSettings four_three, square, whole, whole_square;
    square.square_pixels = true;
    whole.integer_scaling = true;
    whole_square.integer_scaling = whole_square.square_pixels = true;
    struct Case {
        int width, height;
        const ViewSettings* view;
        SDL_Rect frame;
    } cases[] = {
        {960, 720, &four_three, {0, 0, 960, 720}},
        {1280, 800, &four_three, {107, 0, 1066, 800}},  // bars left and right
        {900, 1000, &four_three, {0, 162, 900, 675}},   // bars above and below
        {1280, 800, &square, {0, 0, 1280, 800}},
        {1000, 1000, &square, {0, 187, 1000, 625}},
        // Whole blocks: 2 x 4 of each text pixel (16:10) is as near 4:3 as 1 x 2
        {1280, 800, &whole, {0, 0, 1280, 800}},
        {1920, 1080, &whole, {320, 40, 1280, 1000}},  // 2 x 5, not the wider 3 x 5
        {1600, 1200, &whole, {160, 100, 1280, 1000}},
        {1000, 700, &whole_square, {180, 150, 640, 400}},
        {2560, 1700, &whole_square, {0, 50, 2560, 1600}},
        {300, 200, &whole, {17, 0, 266, 200}},  // not even one block: fitted instead
    };
    for (const Case& c : cases) {
        SDL_Rect frame = picture_frame(c.width, c.height, *c.view);
        EXPECT_EQ(frame.x, c.frame.x) << c.width << " x " << c.height;
        EXPECT_EQ(frame.y, c.frame.y) << c.width << " x " << c.height;
        EXPECT_EQ(frame.w, c.frame.w) << c.width << " x " << c.height;
        EXPECT_EQ(frame.h, c.frame.h) << c.width << " x " << c.height;
    }
}

// With integer scaling every pixel of either screen is a block of whole
// window pixels, all of one size: no blend anywhere.
TEST(PictureFrame, IntegerScalingMakesEveryPixelOneBlockOfWholePixels) {
    for (bool square : {false, true}) {
        ViewSettings view;
        view.integer_scaling = true;
        view.square_pixels = square;
        for (auto [width, height] : {std::pair{1280, 800}, {1920, 1080}, {1600, 1200}, {2560, 1700}, {700, 450}}) {
            SDL_Rect frame = picture_frame(width, height, view);
            for (auto [source, output] : {std::pair{320, frame.w}, {640, frame.w}, {200, frame.h}}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << (square ? " square" : "") << ": "
                                                << source << " shown in " << output);
                ASSERT_EQ(output % source, 0);
                ScaleAxis axis;
                axis.make(source, output);
                for (int o = 0; o < output; ++o) {
                    EXPECT_EQ(axis.weight[o], 0);
                    EXPECT_EQ(axis.first[o], o / (output / source));
                }
            }
        }
    }
}

// Screenshots: both screens at 4:3 (1280 x 960), pixels crisp: columns are
// whole multiples, and of the rows only those a source row's edge falls in
// are blends.
TEST(PictureAsSeen, IsFourToThreeAndCrispForBothScreens) {
    for (int width : {320, 640}) {
        Picture stripes{width, 200, {}};
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < width; ++x) stripes.pixels.push_back((x + y) % 2 ? 0xAA0000u : 0x0000AAu);
        }
        Picture seen = picture_as_seen(stripes, ViewSettings{});
        ASSERT_EQ(seen.width, 1280);
        ASSERT_EQ(seen.height, 960);
        int blended_rows = 0;
        for (int y = 0; y < seen.height; ++y) {
            bool pure = true;
            for (int x = 0; x < seen.width; ++x) {
                std::uint32_t shown = seen.pixels[std::size_t(y) * seen.width + x];
                pure = pure && (shown == 0xAA0000u || shown == 0x0000AAu);
                // Whole columns: every source pixel is 1280 / width output pixels wide.
                if (x % (1280 / width) != 0) {
                    EXPECT_EQ(shown, seen.pixels[std::size_t(y) * seen.width + x - 1]) << x << ", " << y;
                }
            }
            blended_rows += !pure;
        }
        EXPECT_LT(blended_rows, 200) << width;
        EXPECT_EQ(seen.pixels[0], stripes.pixels[0]);
    }
    ViewSettings square;
    square.square_pixels = true;
    EXPECT_EQ(picture_as_seen(Picture{320, 200, std::vector<std::uint32_t>(64000)}, square).height, 800);
}

// The window's icon has the desktop entry's picture: at its points, the
// colours the SVG gives them, at each size the build drew.
TEST(WindowIcon, IsTheDesktopEntrysPictureAtEverySize) {
    std::vector<int> sizes;
    for (const IconImage& image : icon_images()) sizes.push_back(image.size);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));
    const IconImage* icon = nullptr;
    for (const IconImage& image : icon_images())
        if (image.size == 64) icon = &image;
    ASSERT_NE(icon, nullptr);
    auto at = [&](int x, int y) { return icon->pixels[std::size_t(y) * 64 + x]; };
    struct Case {
        int x, y;
        std::uint32_t colour;
        const char* what;
    } cases[] = {
        {0, 0, 0x00000000, "outside the rounded corner"},
        {1, 30, 0x00000000, "outside the frame"},
        {5, 10, 0xFF0000AA, "the blue background"},
        {8, 48, 0xFFAA5500, "the lane"},
        {21, 35, 0xFFFFFFFF, "the pin's body"},
        {21, 18, 0xFFAA0000, "the pin's red stripe"},
        {48, 40, 0xFF00AA00, "the ball"},
        {40, 31, 0xFF000000, "a finger hole"},
        {58, 58, 0xFF0000AA, "inside the rounded corner"},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.colour) << c.what;
    // Edges are smoothed: the ball's rim blends into the background.
    int blended = 0;
    for (std::size_t i = 0; i < 64 * 64; ++i) blended += icon->pixels[i] != 0 && (icon->pixels[i] >> 24) != 0xFF;
    EXPECT_GT(blended, 0);
    // The smaller sizes are the same picture: the ball's centre is green, the
    // frame's corner clear.
    for (const IconImage& image : icon_images()) {
        auto scaled = [&](int x, int y) {
            return image.pixels[std::size_t(y * image.size / 64) * image.size + x * image.size / 64];
        };
        EXPECT_EQ(scaled(46, 40), 0xFF00AA00u) << image.size;
        EXPECT_EQ(scaled(0, 0), 0u) << image.size;
    }
}

}  // namespace
#endif
