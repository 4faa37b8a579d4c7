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
        {1280, 800, &four_three, {107, 0, 1066, 800}},    // bars left and right
        {900, 1000, &four_three, {0, 162, 900, 675}},     // bars above and below
        {1280, 800, &square, {0, 0, 1280, 800}},
        {1000, 1000, &square, {0, 187, 1000, 625}},
        {1280, 800, &whole, {160, 40, 960, 720}},         // three times 320 x 240 fits
        {1000, 700, &whole_square, {20, 50, 960, 600}},
        {300, 200, &whole, {17, 0, 266, 200}},             // not even once: fitted instead
    };
    for (const Case& c : cases) {
        SDL_Rect frame = picture_frame(c.width, c.height, *c.view);
        EXPECT_EQ(frame.x, c.frame.x) << c.width << " x " << c.height;
        EXPECT_EQ(frame.y, c.frame.y) << c.width << " x " << c.height;
        EXPECT_EQ(frame.w, c.frame.w) << c.width << " x " << c.height;
        EXPECT_EQ(frame.h, c.frame.h) << c.width << " x " << c.height;
    }
}

}  // namespace
#endif
