// The honours screen: its rows and columns, the wait for Enter, and the screen
// put back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "honours/honours.h"
#include "honours_fixture.h"
#include "test_pc.h"

namespace {

// Presses the listed keys like the test front end, and keeps the text screen
// as it stood at the first wait.
class ScreenShot : public TestFrontEnd {
public:
    // Index 0 is screen row 1. Filled at the first wait and then left alone, so a test that shows
    // the screen twice needs a new ScreenShot for the second picture.
    std::vector<std::string> rows;
    std::vector<std::string> prompts;  // row 25 at every wait
    void await_key() override {
        if (rows.empty())
            for (int row = 1; row <= 25; ++row) rows.push_back(text_row(row));
        // The prompt starts in column 28 because column 27 holds its leading blank; its text is 23
        // characters long.
        prompts.push_back(text_at(25, 28, 23));
        TestFrontEnd::await_key();
    }
};

// What the screen shows from column 27 on one row.
struct Row {
    int row;
    std::string text;
};

}  // namespace

class HonoursScreen : public HonoursTest {
protected:
    // Shows the table; the keys given come before the Enter that leaves it.
    void show(std::initializer_list<Key> keys = {}) {
        // A used shot still has its rows and would skip the next picture, so it is replaced before
        // the keys are queued and the screen runs.
        shot = ScreenShot{};
        shot.keys.assign(keys);
        shot.keys.push_back(enter_key());
        attach_front_end(&shot);
        show_honours();
        // The shot is a member, so its rows, prompts and taken keys can still be read after the
        // usual front end is back.
        attach_front_end(&test_front_end);
    }
    void expect_shown(const std::vector<Row>& rows) {
        // The size is asserted first because the loop indexes by row number; a failure here leaves
        // this helper, not the calling test.
        ASSERT_EQ(shot.rows.size(), 25u);
        for (const Row& r : rows)
            EXPECT_EQ(shot.rows[r.row - 1].substr(26, r.text.size()), r.text) << "row " << r.row;
    }
    ScreenShot shot;
};

TEST_F(HonoursScreen, ListsTheEntriesUnderTheirHeadings) {
    // Ranks 4 and 5 get the scores 1 and 0, which the screen leaves out although their numbers
    // stay. Rank k stands on row k + 5, so rank 10 is expected on row 15.
    Entries entries = {{"Zed", "200"}, {"Bartholomew", "95"}, {"Cy", "5"}, {"One", "1"}, {"Nil", "0"}};
    for (int k = 6; k <= 15; ++k) entries.emplace_back("P" + std::to_string(k), "4");
    write_file("keglarix.scr", records_of(entries));
    show();
    expect_shown({
        {2, "Velmaron Lanes Top Fifteen"},
        {4, "       Name        Score"},
        {6, " 1   Zed            200"},
        {7, " 2   Bartholomew    95 "},
        {8, " 3   Cy             5  "},
        {9, " 4                     "},
        {10, " 5                     "},
        {11, " 6   P6             4  "},
        {15, " 10  P10            4  "},
        {20, " 15  P15            4  "},
        {25, " Press Enter to continue"},
    });
    for (int row : {1, 3, 5, 21, 22, 23, 24}) EXPECT_EQ(shot.rows[row - 1], std::string(80, ' ')) << "row " << row;
}

TEST_F(HonoursScreen, WithNoFileCreatesItAndShowsOnlyTheNumbers) {
    show();
    EXPECT_TRUE(std::filesystem::is_regular_file("keglarix.scr"));
    EXPECT_EQ(read_file("keglarix.scr"), "");
    for (int k = 1; k <= 15; ++k) {
        std::string number = " " + std::to_string(k) + " ";
        // From column 27 to the edge there are 80 - 26 = 54 columns, so the comparison also proves
        // that nothing follows the number.
        number.resize(80 - 26, ' ');
        EXPECT_EQ(shot.rows[k + 4].substr(26), number) << "row " << k + 5;
    }
}

TEST_F(HonoursScreen, ShowsAnyBytesOfANameAsCharacters) {
    // The length is given because the name starts with a zero byte. The literal is split because a
    // to f are hex digits and would otherwise be taken into the \xff escape.
    const std::string name(
        "\0\x01\x1b\x7f\xe9\xff"
        "abcdef",
        12);
    write_file("keglarix.scr", record(name, " 150"));
    show();
    // The name starts in column 32, index 31. Its 12 characters, two blanks and the four of the
    // score text make 18.
    EXPECT_EQ(shot.rows[5].substr(31, 18), name + "   150");
}

TEST_F(HonoursScreen, OnlyEnterLeaves) {
    show({esc_key(), key('S'), key('x'), up_key(), key(' ')});
    EXPECT_TRUE(shot.keys.empty());
    // Five refused keys and the Enter make six; a screen that left early would have kept some in
    // the queue.
    EXPECT_EQ(shot.taken.size(), 6u);
    EXPECT_EQ(game.last_key, "\r");
    // The prompt stands on row 25 at every wait, also after the row was cleared.
    for (const std::string& prompt : shot.prompts) EXPECT_EQ(prompt, "Press Enter to continue");
}

TEST_F(HonoursScreen, PutsTheScreenBackWithRows24And25Empty) {
    write_file("keglarix.scr", record("Zed", " 200"));
    set_text_colours(15, 1);
    for (int row = 1; row <= 25; ++row) {
        locate(row, 1);
        print_text("Sheet row " + std::to_string(row));
    }
    // The colours change after the sheet is printed, which tells the two apart: the sheet's text
    // comes back, but in the colours current at the time of the call, 14 on 4, not in its own 15
    // on 1.
    set_text_colours(14, 4);
    show();
    EXPECT_EQ(foreground_at(2, 27), 14);
    EXPECT_EQ(background_at(2, 27), 4);
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(text_at(row, 1, 13), left_justify(13, "Sheet row " + std::to_string(row)));
        EXPECT_EQ(foreground_at(row, 1), 14);
        EXPECT_EQ(background_at(row, 1), 4);
    }
    EXPECT_EQ(text_row(24), std::string(80, ' '));
    EXPECT_EQ(text_row(25), std::string(80, ' '));
}

TEST_F(HonoursScreen, ReadsTheFileOnlyWhileTheTableHoldsNoScore) {
    struct Case {
        const char* what;
        std::string first_file;
        // True when the second show must pick up the file that was changed after the first one.
        bool read_again;
    };
    const Case cases[] = {
        {"an empty file leaves the table empty", "", true},
        {"blank records count as read", record("", ""), false},
        {"a table with a score", record("Zed", " 200"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework runs SetUp once per test, so it is repeated by hand: a table left in the
        // game state by the case before would keep this case's file from being read.
        TearDown();
        SetUp();
        write_file("keglarix.scr", c.first_file);
        show();
        write_file("keglarix.scr", record("New", " 250"));
        show();
        EXPECT_EQ(shot.rows[5].substr(31, 3) == "New", c.read_again);
    }
}

TEST_F(HonoursScreen, AGameOfScoreZeroAndOneLeavesOnlyTheNumbers) {
    game.player_count = 2;
    game.players[1] = {"Ann", 0};
    game.players[2] = {"Bob", 1};
    // The update brings up the screen itself, so the shot is attached around update_honours
    // instead of going through show.
    shot = ScreenShot{};
    shot.keys.push_back(enter_key());
    attach_front_end(&shot);
    update_honours();
    attach_front_end(&test_front_end);
    // A score of 0 is not entered at all, while 1 reaches the file and is merely not shown.
    EXPECT_EQ(read_file("keglarix.scr"), file_of({{"Bob", "1"}}));
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(shot.rows[k + 4].substr(31), std::string(80 - 31, ' ')) << "row " << k + 5;
}
