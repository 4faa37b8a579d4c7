// The font: every code has a glyph, box characters join their neighbours, and
// the committed glyph table is what the generator makes of the font source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_program.h"
#include "screen/pc_internal.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = KEGLARIX_SOURCE_DIR;

// Runs the font generator; its exit status.
int run_make_font(const fs::path& font, const fs::path& out) {
    return run_program_in({KEGLARIX_MAKE_FONT, font.string(), out.string()}, out.parent_path()).status;
}

bool pixel(std::uint8_t character, int x, int y) {
    return (glyph(character)[y] >> (7 - x)) & 1;
}

bool blank(std::uint8_t character) {
    for (std::uint8_t row : glyph(character))
        if (row) return false;
    return true;
}

bool covered(int code) {
    return (code >= 33 && code <= 126) || (code >= 128 && code <= 168) || (code >= 179 && code <= 218);
}

TEST(Font, CommittedTableIsWhatTheGeneratorMakes) {
    ScratchDirectory dir;
    fs::path made = dir.path / "font_data.cpp";
    ASSERT_EQ(run_make_font(source_dir / "assets/font.txt", made), 0);
    EXPECT_EQ(read_file(made), read_file(source_dir / "src/screen/font_data.cpp"));
}

TEST(Font, GeneratorRefusesAMalformedSource) {
    ScratchDirectory dir;
    const char* faults[] = {
        "fallback\n########\n",  // rows missing
        "65 A\n#######\n........\n........\n........\n........\n........\n........\n........\n",
        "65 A\n"
        "########\n########\n########\n########\n########\n########\n########\n########\n",
    };
    for (const char* fault : faults) {
        fs::path font = dir.path / "font.txt";
        write_file(font, fault);
        fs::path made = dir.path / "out.cpp";
        fs::remove(made);
        EXPECT_NE(run_make_font(font, made), 0) << fault;  // the last lacks its fallback
        EXPECT_FALSE(fs::exists(made)) << fault;
    }
}

TEST(Font, EveryCodeHasAGlyph) {
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(' '));
    const auto& fallback = glyph(1);
    EXPECT_FALSE(blank(1));
    for (int code = 1; code < 256; ++code) {
        if (code == ' ') continue;
        auto c = static_cast<std::uint8_t>(code);
        EXPECT_FALSE(blank(c)) << code;
        if (covered(code)) EXPECT_NE(glyph(c), fallback) << "code " << code << " has only the fallback";
        else EXPECT_EQ(glyph(c), fallback) << code;
    }
}

TEST(Font, CharactersThatCanBeShownLookDifferent) {
    std::set<std::array<std::uint8_t, 8>> seen;
    for (int code = 0; code < 256; ++code)
        if (covered(code)) {
            EXPECT_TRUE(seen.insert(glyph(static_cast<std::uint8_t>(code))).second)
                << "code " << code << " looks like an earlier character";
        }
}

// The lines a box character sends out of its cell at each edge: 0 none,
// 1 single, 2 double (code page 437).
struct BoxArms {
    int code, up, down, left, right;
};
const BoxArms box_arms[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

// The lit pixels along one edge of a cell, as a bit set of positions 0..7.
unsigned edge(std::uint8_t character, char side) {
    unsigned lit = 0;
    for (int i = 0; i < 8; ++i) {
        bool on = side == 'u'   ? pixel(character, i, 0)
                  : side == 'd' ? pixel(character, i, 7)
                  : side == 'l' ? pixel(character, 0, i)
                                : pixel(character, 7, i);
        if (on) lit |= 1u << i;
    }
    return lit;
}

TEST(Font, BoxCharactersMeetTheirNeighboursAtTheSamePixels) {
    // Where the plain lines leave their cells sets the pattern for every other one.
    const unsigned single_across = edge(179, 'u'), double_across = edge(186, 'u');
    const unsigned single_down = edge(196, 'l'), double_down = edge(205, 'l');
    ASSERT_EQ(std::popcount(single_across), 1);
    ASSERT_EQ(std::popcount(double_across), 2);
    EXPECT_EQ(single_across, single_down);
    EXPECT_EQ(double_across, double_down);
    const unsigned pattern[] = {0, single_across, double_across};
    for (const BoxArms& box : box_arms) {
        auto c = static_cast<std::uint8_t>(box.code);
        EXPECT_EQ(edge(c, 'u'), pattern[box.up]) << box.code << " up";
        EXPECT_EQ(edge(c, 'd'), pattern[box.down]) << box.code << " down";
        EXPECT_EQ(edge(c, 'l'), pattern[box.left]) << box.code << " left";
        EXPECT_EQ(edge(c, 'r'), pattern[box.right]) << box.code << " right";
    }
}

// The 4-connected pieces of a glyph's lit pixels, each with the number of its
// pixels that lie on the cell's edge.
std::vector<int> line_pieces(std::uint8_t character) {
    std::vector<int> pieces;
    std::set<std::pair<int, int>> seen;
    for (int y0 = 0; y0 < 8; ++y0)
        for (int x0 = 0; x0 < 8; ++x0) {
            if (!pixel(character, x0, y0) || seen.count({x0, y0})) continue;
            int on_edge = 0;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen.insert({x0, y0});
            while (!todo.empty()) {
                auto [x, y] = todo.back();
                todo.pop_back();
                on_edge += x == 0 || x == 7 || y == 0 || y == 7;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || nx > 7 || ny < 0 || ny > 7 || !pixel(character, nx, ny)) continue;
                    if (seen.insert({nx, ny}).second) todo.push_back({nx, ny});
                }
            }
            pieces.push_back(on_edge);
        }
    return pieces;
}

TEST(Font, DoubleLinesBendWithoutGaps) {
    // Each line of a double character runs unbroken from one edge of the cell to
    // another: a corner is two lines, a tee three, the cross four. A gap at a bend
    // would leave pieces that reach the edge only once.
    const std::pair<int, std::size_t> doubles[] = {
        {186, 2}, {205, 2}, {187, 2}, {188, 2}, {200, 2}, {201, 2},
        {185, 3}, {202, 3}, {203, 3}, {204, 3}, {206, 4},
    };
    for (auto [code, lines] : doubles) {
        std::vector<int> pieces = line_pieces(static_cast<std::uint8_t>(code));
        EXPECT_EQ(pieces.size(), lines) << code;
        for (int on_edge : pieces) EXPECT_EQ(on_edge, 2) << code;
    }
}

}  // namespace
