// What a front end shows: the screen as text and as a picture, and the
// characters of code page 437.
#include <gtest/gtest.h>

#include "screen/pc_internal.h"
#include "test_pc.h"

namespace {

// Checks the screen by reading back what it would show: strings from screen_text, pixels from
// render_picture, and version counters that tell whether the picture changed. The fixture's tests
// start from a newly started test PC, set a mode, print, and move the clock to a blink phase
// before rendering. A phase lasts 16/60 s, and the tests go 1 ns past its multiples: after an even
// number of phases blinking things show, after an odd number they are hidden.
constexpr std::int64_t blink_phase_ns = 16'000'000'000 / 60;

std::uint32_t at(const Picture& picture, int x, int y) {
    return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
}

// The first lit pixel of a glyph, as (column, row) within its cell.
std::pair<int, int> lit_spot(std::uint8_t character) {
    // Bit 7 of a row is its leftmost pixel, so column x is tested by shifting right by 7 - x. A
    // glyph with no lit pixel gives (-1, -1), which must not be passed on to at().
    const auto& rows = glyph(character);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((rows[y] >> (7 - x)) & 1) return {x, y};
    return {-1, -1};
}

TEST(CodePage, KnownCharactersMapBothWays) {
    const struct {
        std::uint8_t code;
        const char* utf8;
    } cases[] = {
        {'A', "A"},      {0, " "},        {1, "\u263A"},   {29, "\u2194"},  {127, "\u2302"},
        {128, "\u00C7"}, {176, "\u2591"}, {196, "\u2500"}, {201, "\u2554"}, {219, "\u2588"},
        {224, "\u03B1"}, {254, "\u25A0"}, {255, "\u00A0"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_to_utf8(c.code), c.utf8) << int(c.code);
    EXPECT_EQ(unicode_to_cp437(U'\u2554'), 201);
    // Code 0 shows as a space, but a space maps back to 32, not 0. A character outside the page,
    // such as the euro sign below, gives 0.
    EXPECT_EQ(unicode_to_cp437(U' '), ' ');
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), 0);
}

TEST(CodePage, EveryCodeButZeroRoundTrips) {
    for (int code = 1; code < 256; ++code) {
        const std::string text = cp437_to_utf8(static_cast<std::uint8_t>(code));
        // Decodes the UTF-8 by hand: for code 201 the bytes E2 95 94 give 2 << 12, 15h << 6 and
        // 14h, together 2554h. The cast keeps a signed char from being sign-extended into a huge
        // code point.
        char32_t point = static_cast<unsigned char>(text[0]);
        if (text.size() == 2) point = ((point & 0x1F) << 6) | (text[1] & 0x3F);
        if (text.size() == 3) point = ((point & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
        EXPECT_EQ(unicode_to_cp437(point), code) << code;
    }
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { start_test_pc(); }
};

TEST_F(RenderTest, ScreenTextHasTheWidthShown) {
    locate(3, 2);
    print_text(std::string("\xC9\xCD"));
    const std::string text = screen_text();
    // A row is 80 characters and a newline, so two blank rows take 2 * 81 bytes. The 7 bytes after
    // them are the space in column 1 and two box characters of three bytes each.
    EXPECT_EQ(text.substr(2 * 81, 6 + 1), " \u2554\u2550");
    set_screen_mode(ScreenMode::text, 40);
    std::string blank;
    for (int row = 0; row < 25; ++row) blank += std::string(40, ' ') + "\n";
    EXPECT_EQ(screen_text(), blank);
}

TEST_F(RenderTest, TextPictureSizesAndColours) {
    set_text_colours(14, 1);
    locate(1, 1, 0);
    print_text("A");
    Picture picture = render_picture();
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 200);
    const auto [x, y] = lit_spot('A');
    EXPECT_EQ(at(picture, x, y), pc_colours[14]);
    EXPECT_EQ(at(picture, 8, 0), pc_colours[0]);  // the next cell still white on black
    set_screen_mode(ScreenMode::graphics);
    // With no width given, the switch back to text has 40 columns, so the picture is 40 * 8 = 320
    // pixels wide.
    set_screen_mode(ScreenMode::text);
    picture = render_picture();
    EXPECT_EQ(picture.width, 320);
}

TEST_F(RenderTest, BlinkingTextShowsInHalfThePhases) {
    locate(1, 1, 0);
    set_text_colours(16 + 12, 2);
    print_text("A");
    const auto [x, y] = lit_spot('A');
    advance_clock_to(blink_phase_ns * 4 + 1);
    EXPECT_TRUE(blink_visible());
    EXPECT_EQ(at(render_picture(), x, y), pc_colours[12]);
    advance_clock_to(blink_phase_ns * 5 + 1);
    EXPECT_FALSE(blink_visible());
    EXPECT_EQ(at(render_picture(), x, y), pc_colours[2]);
}

TEST_F(RenderTest, CursorIsABlinkingUnderline) {
    locate(2, 3, 1);
    advance_clock_to(blink_phase_ns * 2 + 1);
    Picture shown = render_picture();
    // The cell at row 2, column 3 starts at x = (3 - 1) * 8 = 16, y = 8; the underline takes its
    // pixel rows 6 and 7.
    for (int dx = 0; dx < 8; ++dx) {
        EXPECT_EQ(at(shown, 16 + dx, 8 + 6), pc_colours[7]);
        EXPECT_EQ(at(shown, 16 + dx, 8 + 7), pc_colours[7]);
        EXPECT_EQ(at(shown, 16 + dx, 8 + 5), pc_colours[0]);
    }
    advance_clock_to(blink_phase_ns * 3 + 1);
    EXPECT_EQ(at(render_picture(), 16, 8 + 7), pc_colours[0]);
    // Phase 4 would show the cursor, so a dark pixel there proves it was switched off and not just
    // blinked out.
    locate(keep, keep, 0);
    advance_clock_to(blink_phase_ns * 4 + 1);
    EXPECT_EQ(at(render_picture(), 16, 8 + 7), pc_colours[0]);
}

// Where nothing blinks the picture stays the same version across blink edges;
// where something does, the area holds it all and painting only that area
// gives the whole picture of the new phase.
TEST_F(RenderTest, OnlyWhatBlinksChangesAtABlinkEdge) {
    set_screen_mode(ScreenMode::graphics);
    std::uint64_t still = picture_version();
    advance_clock_to(blink_phase_ns + 1);
    EXPECT_EQ(picture_version(), still);
    EXPECT_EQ(blinking_area().width, 0);

    set_screen_mode(ScreenMode::text, 80);
    locate(3, 10, 0);
    print_text("steady");
    EXPECT_EQ(blinking_area().width, 0);
    still = picture_version();
    advance_clock_to(blink_phase_ns * 2 + 1);
    EXPECT_EQ(picture_version(), still);

    locate(5, 20, 1);  // the cursor shows at row 5, column 20
    set_text_colours(16 + 14, 1);
    locate(2, 4, keep);
    print_text("B");  // blinking, at row 2, column 4
    // Printing moved the cursor, so it goes back. The area then runs from the top left of the B's
    // cell (24, 8) to the bottom right of the cursor's cell (160, 40): 136 by 32 pixels.
    locate(5, 20, keep);
    PictureArea area = blinking_area();
    EXPECT_EQ(area.x, 3 * 8);
    EXPECT_EQ(area.y, 1 * 8);
    EXPECT_EQ(area.width, 17 * 8);
    EXPECT_EQ(area.height, 4 * 8);

    advance_clock_to(blink_phase_ns * 4 + 1);
    Picture shown = render_picture();
    const std::uint64_t drawn = drawing_version(), before = picture_version();
    advance_clock_to(blink_phase_ns * 5 + 1);
    // Nothing was drawn between the two phases, so the drawing keeps its version while the picture
    // gets a new one.
    EXPECT_EQ(drawing_version(), drawn);
    EXPECT_NE(picture_version(), before);
    EXPECT_TRUE(render_area(shown, blinking_area()));
    EXPECT_EQ(shown.pixels, render_picture().pixels);
    // A picture of the graphics screen is no picture to paint the text's cells into.
    set_screen_mode(ScreenMode::graphics);
    Picture graphics = render_picture();
    set_screen_mode(ScreenMode::text, 80);
    locate(5, 20, 1);
    EXPECT_FALSE(render_area(graphics, blinking_area()));
    EXPECT_EQ(graphics.width, 320);
}

TEST_F(RenderTest, GraphicsPictureShowsThePalette) {
    set_screen_mode(ScreenMode::graphics);
    set_graphics_colours(1, 0);
    fill_box(0, 0, 0, 0, 3);
    Picture picture = render_picture();
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    EXPECT_EQ(at(picture, 0, 0), 0xAA5500u);
    EXPECT_EQ(at(picture, 1, 0), pc_colours[1]);
    // No pixel is drawn again: the stored value 3 turns from brown to white by the change of
    // palette alone.
    set_graphics_colours(9, 1);
    EXPECT_EQ(at(render_picture(), 0, 0), 0xFFFFFFu);
}

}  // namespace
