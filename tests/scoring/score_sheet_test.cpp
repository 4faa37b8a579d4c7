// The empty score sheet: its box characters, the layouts for one and four
// players, the names and the header's frame numbers.
#include <gtest/gtest.h>

#include <string>

#include "scoring/scoring.h"
#include "test_pc.h"

namespace {

// A UTF-8 line of box-drawing characters as the code-page-437 bytes the screen holds.
std::string cp437(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t code = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        i += extra + 1;
        out += code < 0x80 ? char(code) : char(unicode_to_cp437(code));
    }
    return out;
}

// The empty box of the first player, rows 4 to 8, as the sheet must show it.
const std::string empty_box[5] = {
    cp437("╔════════════╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═════╗"),
    cp437("║            ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║     ║"),
    cp437("║            ║   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣     ║"),
    cp437("║            ║     ║     ║     ║     ║     ║     ║     ║     ║     ║     ║     ║"),
    cp437("╚════════════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╝"),
};

class ScoreSheet : public ::testing::Test {
protected:
    void draw(int players) {
        start_test_pc();
        game.player_count = int16(players);
        const char* names[] = {"", "Ann", "Bob", "Cy", "Dorothea"};
        for (int p = 1; p <= 4; ++p) game.players[p].name = names[p];
        draw_score_sheet();
    }
    // The box rows of player p, with the name written into the row it belongs in.
    static std::string expected_row(int p, int line) {
        std::string row = empty_box[line];
        if (line == 3) row.replace(1, game.players[p].name.size(), game.players[p].name);
        return row;
    }
};

TEST_F(ScoreSheet, EveryBoxMatchesTheDrawnBoxCharacterForCharacter) {
    for (int players : {1, 4}) {
        draw(players);
        EXPECT_EQ(display_view().mode, ScreenMode::text);
        EXPECT_EQ(display_view().text_width, 80);
        EXPECT_EQ(game.graphics_active, 0);
        EXPECT_EQ(text_at(1, 33, 14), "Velmaron Lanes");
        for (int p = 1; p <= players; ++p)
            for (int line = 0; line < 5; ++line)
                EXPECT_EQ(text_row(5 * p - 1 + line), expected_row(p, line))
                    << players << " players, player " << p << ", box line " << line;
        // Rows below the last box, and the prompt rows, stay blank.
        for (int row = 5 * players + 4; row <= 25; ++row)
            EXPECT_EQ(text_row(row), std::string(80, ' ')) << players << " players, row " << row;
    }
}

TEST_F(ScoreSheet, IsLightGreyOnBlueAndKeptInTheSaveBuffer) {
    draw(4);
    for (int row : {1, 4, 23, 25}) {
        EXPECT_EQ(foreground_at(row, 1), 7);
        EXPECT_EQ(background_at(row, 80), 1);
    }
    std::string bottom = text_row(23);
    set_screen_mode(ScreenMode::graphics);
    set_screen_mode(ScreenMode::text, 80);
    restore_text_screen();
    EXPECT_EQ(text_row(23), bottom);
    EXPECT_EQ(text_row(5), expected_row(1, 1));
}

TEST_F(ScoreSheet, TwelveLetterNameTouchesTheBorder) {
    start_test_pc();
    game.player_count = 1;
    game.players[1].name = "Bartholomews";
    draw_score_sheet();
    EXPECT_EQ(text_at(7, 1, 14), char(186) + std::string("Bartholomews") + char(186));
}

TEST_F(ScoreSheet, HeaderFrameNumbersStandAboveTheirMarkColumns) {
    draw(1);
    std::string header = text_row(3);
    EXPECT_EQ(header.substr(1, 4), "Name");
    for (int f = 1; f <= 9; ++f) {
        int mark_column = 6 * f + 13;
        EXPECT_EQ(header[mark_column - 1], char('0' + f)) << "frame " << f;
        EXPECT_EQ(header[mark_column - 2], ' ') << "frame " << f;
        // The mark cell itself is the blank between two verticals on the mark row.
        EXPECT_EQ(text_at(5, mark_column - 1, 3), char(186) + std::string(" ") + char(186)) << "frame " << f;
    }
    EXPECT_EQ(header.substr(71, 2), "10");
    EXPECT_EQ(text_at(5, 73, 1), " ");
    EXPECT_EQ(header.substr(74, 5), "TOTAL");
    EXPECT_EQ(header[79], ' ');
}

}  // namespace
