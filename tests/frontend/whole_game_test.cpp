// Whole games through the real program: a scripted two-player game with practice,
// a second game after play-again, and the way out through the end-game question.
// The script is made by a bowler that plays the game in-process by looking at the
// screen; the program then plays the same script headless, and every sheet it shows
// must carry the marks and totals that its own log of balls implies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <optional>
#include <sstream>

#include "control/control.h"
#include "log_line.h"
#include "program_files.h"
#include "standard_scorer.h"
#include "test_pc.h"

namespace {

const char* const start_clock = "14:30:05";
// The same moment as `start_clock`, 52205 seconds after midnight. Change both together: the script
// is recorded from this time and replayed from the other.
constexpr double start_seconds = 14 * 3600 + 30 * 60 + 5;

// A newline at the very end adds no empty line, so a dump of 25 rows gives exactly 25 entries.
std::vector<std::string> screen_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Rows count from 1, as on the screen; a row the screen does not have throws instead of answering
// false.
bool row_has(int row, const char* words) {
    return screen_lines(screen_text()).at(row - 1).find(words) != std::string::npos;
}

// A player at the keyboard who answers what the screen asks, writing down
// every key as a line of the headless script.
class ScriptedBowler : public FrontEnd {
public:
    std::vector<std::string> script;

    // One call answers one wait for a key: it reads the screen, writes the key down and presses
    // it. choose() may add a dump line of its own, which then stands before the key in the script,
    // so the program dumps the screen that the key answers.
    void await_key() override {
        // Ends a game in which the answers lead nowhere, such as an aim that never reaches its
        // target, instead of looping for ever.
        if (script.size() > 20000) throw ProgramEnd{3, "the bowler lost its way"};
        std::string key = choose();
        script.push_back("key " + key);
        press_key(key_named(key));
        // The curve follows its Enter within the same wait, before the game goes on. It is cleared
        // once pressed, or it would be repeated after the next key.
        if (!curve_after_enter.empty()) {
            script.push_back("push " + curve_after_enter);
            press_key(key_named(curve_after_enter));
            curve_after_enter.clear();
        }
    }
    void keep_pace() override {}

private:
    // Picks the names, the speed and whether to practise. It goes up when the play-again question
    // is answered.
    int game_number = 1;
    // What is still to be typed, with "\r" standing for the Enter owed at the end; empty when no
    // text is under way.
    std::string typing;
    std::string curve_after_enter;
    std::size_t aim_index = 0;

    // A name not listed here gives the key of its first character, so "y" is the letter and a
    // misspelt "Entr" would press E.
    static Key key_named(const std::string& name) {
        if (name == "Enter") return enter_key();
        if (name == "Esc") return esc_key();
        if (name == "Up") return up_key();
        if (name == "Down") return down_key();
        if (name == "Right") return right_key();
        if (name == "Left") return left_key();
        return key(name[0]);
    }

    // The text must not be empty, because next_typed() takes its first character at once.
    std::string type_line(const std::string& text) {
        typing = text;
        return next_typed();
    }
    // For "Ann" the calls return A, n, n and then Enter. Taking the last n leaves nothing, so "\r"
    // is put in its place. The next call takes that, and the same step puts in another "\r", which
    // has to be cleared or Enter would be typed without end.
    std::string next_typed() {
        std::string key(1, typing.front());
        typing.erase(0, 1);
        if (typing.empty()) typing = "\r";
        if (key == "\r") {
            typing.clear();
            return "Enter";
        }
        return key;
    }

    // Aims vary from ball to ball; some balls curve, some find the gutter.
    std::string aim() {
        static const struct {
            int offset;
            const char* curve;
        } aims[] = {{0, ""}, {-1, ""},     {2, ""},     {0, "Right"}, {-3, ""},
                    {1, ""}, {-8, "Left"}, {4, "Left"}, {-2, ""}};
        // The index runs on through practice and both games and starts again after nine balls.
        const auto& wanted = aims[aim_index % std::size(aims)];
        // Each call gives one arrow key until `anim_y` equals the target exactly, and only then
        // Enter. With offset -3 the target is 81, so from 84 the answer is Up until 81 is reached.
        // An offset must therefore be a position the arrow keys can land on.
        float target = 84.0f + float(wanted.offset);
        if (game.anim_y < target) return "Down";
        if (game.anim_y > target) return "Up";
        ++aim_index;
        curve_after_enter = wanted.curve;
        return "Enter";
    }

    // The order of the checks matters. A text under way comes first, since its question is still
    // on the screen while it is typed. The end-game question comes next because it is laid over a
    // screen that a later check would recognise.
    std::string choose() {
        if (!typing.empty()) return next_typed();
        if (row_has(1, "End Game?")) return "y";
        // In graphics any screen without a known prompt is taken for the aiming, so a new graphics
        // prompt needs its own check above aim().
        if (display_view().mode == ScreenMode::graphics) {
            if (row_has(1, "return to DOS")) return "Enter";
            if (row_has(25, "Instructions")) return "n";
            if (row_has(25, "Sound on")) return "n";
            if (row_has(24, "Your turn")) return "Enter";
            return aim();
        }
        // Questions are matched on the cursor's row only, so one already answered and still on the
        // screen is not answered again.
        const int row = display_view().cursor_row;
        if (row_has(2, "Top Fifteen")) return "Enter";
        // Enter after the first game starts the second, Esc after the second leads to the end-game
        // question. The number is then 3, beyond the table of names, so no further game may be set
        // up.
        if (row_has(25, "Play again")) return game_number++ == 1 ? "Enter" : "Esc";
        if (row_has(25, "Press Enter to continue")) return "Enter";
        if (row_has(row, "how many players")) return "2";
        if (row_has(row, "what is your name")) {
            static const char* names[2][2] = {{"Ann", "Bob"}, {"Cyd", "Dee"}};
            return type_line(names[game_number - 1][row_has(row, "# 1") ? 0 : 1]);
        }
        if (row_has(row, "same speed")) return "y";
        if (row_has(row, "speed factor")) return game_number == 1 ? "9" : "7";
        if (row_has(row, "Practice balls")) return game_number == 1 ? "y" : "n";
        if (row_has(24, "Your turn")) {
            // Practice prompts get no dump, and the sheet test skips them in the log by the same
            // rule. The two must stay alike, or dumps and prompts fall out of step.
            if (game.practice_mode == 0) script.push_back("dump sheets.txt");
            return "Enter";
        }
        // Text screens have no fallback: an unknown one ends the run and shows its contents, so a
        // changed wording is found at once.
        throw ProgramEnd{3, "the bowler does not know this screen:\n" + screen_text()};
    }
};

// A screen line as its cells, each one character in UTF-8.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        // The first byte of a UTF-8 character tells its length. A box-drawing character takes
        // three bytes, so counting bytes would put every column after it in the wrong place.
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        cells.push_back(line.substr(i, length));
        i += length;
    }
    return cells;
}

// The pins of each ball of one turn.
using Turn = std::vector<int>;

// What the standard rules put on a player's sheet after the turns bowled so far:
// the marks (row 5p) and the totals (row 5p + 2), by column.
struct SheetCells {
    // Columns count from 1 and are the same for every player; only the row depends on the player.
    std::map<int, std::string> marks, totals;
};

// Plays the balls through the separate scorer, so the sheet is checked against the rules and not
// against the game's own arithmetic.
SheetCells expected_cells(const std::vector<Turn>& turns) {
    StandardGame game;
    for (const Turn& turn : turns)
        for (int pins : turn) EXPECT_TRUE(game.add(pins)) << "a ball the rules do not allow: " << pins;
    SheetCells cells;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        // Frame 1 has its mark in column 19 and frame 10 in column 73. Turns beyond the tenth are
        // its extra balls and go to columns 75 and 76.
        int column = i < 10 ? 6 * int(i + 1) + 13 : (i == 10 ? 75 : 76);
        cells.marks[column] = game.mark(int(i) + 1);
    }
    for (int frame = 1; frame <= 10; ++frame) {
        // A frame has no total while its bonus balls are still to come, as after a strike. Later
        // totals build on it, so the first missing one ends the loop.
        std::optional<int> total = game.total_after(frame);
        if (!total) break;
        char text[8];
        // Padded to three places because three cells are compared: 9 is expected as two blanks and
        // a 9.
        std::snprintf(text, sizeof text, "%3d", *total);
        // Frame 1 has its total in columns 16 to 18. The tenth frame's is expected a second time,
        // under TOTAL from column 76.
        cells.totals[6 * frame + 10] = text;
        if (frame == 10) cells.totals[76] = text;
    }
    return cells;
}

// The turns of each player in a game, from its ball events before time t.
std::map<int, std::vector<Turn>> turns_before(const std::vector<LogLine>& game_events, double t) {
    // A player who has not bowled yet gets no entry, so the caller checks nothing for that player.
    std::map<int, std::vector<Turn>> turns;
    for (const LogLine& e : game_events) {
        if (e.event() != "ball" || e.number("t") >= t || e.flag("practice")) continue;
        int player = static_cast<int>(e.number("player"));
        int pins = static_cast<int>(e.number("pins"));
        // Ball 1 opens a turn and later balls join the last one, so the log must hold a turn's
        // first ball before its others.
        if (e.number("ball") == 1) turns[player].emplace_back();
        turns[player].back().push_back(pins);
    }
    return turns;
}

// The characters of a sheet row from a column.
std::string shown_at(const std::vector<std::string>& sheet, int row, int column, std::size_t length) {
    // Split into cells first, as the borders are longer than one byte. A column past the end of
    // the row throws.
    std::vector<std::string> cells = cells_of(sheet.at(row - 1));
    std::string shown;
    for (std::size_t k = 0; k < length; ++k) shown += cells.at(column - 1 + k);
    return shown;
}

class WholeGame : public ::testing::Test {
protected:
    ScratchDirectory dir;
    std::string script;

    // The bowler plays in the scratch directory, since the game leaves its table in the working
    // directory. The old directory is restored before the end is checked, so a failed game does
    // not strand the tests that follow.
    void SetUp() override {
        std::filesystem::path here = std::filesystem::current_path();
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        ScriptedBowler bowler;
        const ProgramEnd end = ending_of([&] {
            power_on(static_cast<std::int64_t>(start_seconds * 1e9), &bowler);
            run_game();
        });
        ASSERT_EQ(chdir(here.c_str()), 0);
        ASSERT_EQ(end.status, 0) << end.message;
        for (const std::string& line : bowler.script) script += line + "\n";
        // The bowler began without a table, so the program must too; the one left by the recording
        // could change what the screens ask and the script would no longer fit.
        std::filesystem::remove(dir.path / "keglarix.scr");
    }
};

TEST_F(WholeGame, TwoGamesWithPracticeShowTheSheetTheLogImpliesAndEndThroughTheQuestion) {
    write_file(dir.path / "game.txt", script);
    ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "game.txt", "--clock", start_clock, "--log",
                                             "game.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<LogLine> events = read_log(read_file(dir.path / "game.log"));
    std::vector<std::vector<LogLine>> games;
    for (const LogLine& e : events) {
        // A setup event opens a game and belongs to it; whatever was logged before the first one
        // is left out.
        if (e.event() == "setup") games.emplace_back();
        if (!games.empty()) games.back().push_back(e);
    }
    ASSERT_EQ(games.size(), 2u);

    std::vector<std::string> dumps = screen_lines(read_file(dir.path / "sheets.txt"));
    ASSERT_EQ(dumps.size() % 25, 0u);
    // Runs on across both games, because all dumps stand one after another in the same file.
    std::size_t dump = 0;
    int practice_balls = 0;
    for (std::size_t g = 0; g < games.size(); ++g) {
        const char* names[2][2] = {{"Ann", "Bob"}, {"Cyd", "Dee"}};
        int game_overs = 0;
        for (const LogLine& e : games[g]) {
            if (e.event() == "ball" && e.flag("practice")) ++practice_balls;
            if (e.event() == "game_over") {
                ++game_overs;
                EXPECT_EQ(e.texts("players"), (std::vector<std::string>{names[g][0], names[g][1]}));
            }
            if (e.event() != "prompt" || e.flag("practice")) continue;
            // Checked before the slice is taken, which would otherwise reach past the end.
            // Together with the count after the loops it shows that prompts and dumps match one to
            // one.
            ASSERT_LT(dump * 25, dumps.size()) << "a prompt without its dump";
            std::vector<std::string> sheet(dumps.begin() + long(dump * 25), dumps.begin() + long(dump * 25 + 25));
            ++dump;
            // The prompt's own time is the limit, so the sheet is compared with just the balls
            // bowled before it appeared.
            for (const auto& [player, turns] : turns_before(games[g], e.number("t"))) {
                SheetCells expected = expected_cells(turns);
                for (const auto& [column, mark] : expected.marks)
                    EXPECT_EQ(shown_at(sheet, 5 * player, column, 1), mark)
                        << "game " << g + 1 << ", player " << player << ", column " << column;
                for (const auto& [column, total] : expected.totals)
                    EXPECT_EQ(shown_at(sheet, 5 * player + 2, column, 3), total)
                        << "game " << g + 1 << ", player " << player << ", column " << column;
                // Nothing is shown before it is due: the next frame's cells are still blank.
                std::size_t next = turns.size();
                // After two turns this looks at frame 3: its mark in column 31 and its total in
                // columns 28 to 30. From ten turns on there is no next frame.
                if (next < 10) {
                    EXPECT_EQ(shown_at(sheet, 5 * player, 6 * int(next + 1) + 13, 1), " ");
                    EXPECT_EQ(shown_at(sheet, 5 * player + 2, 6 * int(next + 1) + 10, 3), "   ");
                }
                // Column 1 is the border, so the name starts in column 2. Three cells are enough
                // because all four names have three letters.
                EXPECT_EQ(shown_at(sheet, 5 * player + 2, 2, 3), names[g][player - 1]);
            }
        }
        EXPECT_EQ(game_overs, 1);
    }
    EXPECT_EQ(dump * 25, dumps.size());
    EXPECT_GE(practice_balls, 6);
    EXPECT_EQ(events.back().event(), "end_game_question");
    EXPECT_EQ(events.back().text("answer"), "Y");
}

// Each run must start from the same directory contents. The log, the sheets and the table are
// removed after each, since dumps add to a file already there and a table from the first run would
// be read by the second.
TEST_F(WholeGame, TheSameScriptAndClockGiveTheSameGameTwice) {
    write_file(dir.path / "game.txt", script);
    std::string logs[2], sheets[2];
    for (int i = 0; i < 2; ++i) {
        ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "game.txt", "--clock", start_clock,
                                                 "--log", "game.log"});
        ASSERT_EQ(run.status, 0) << run.err;
        logs[i] = read_file(dir.path / "game.log");
        sheets[i] = read_file(dir.path / "sheets.txt");
        std::filesystem::remove(dir.path / "game.log");
        std::filesystem::remove(dir.path / "sheets.txt");
        std::filesystem::remove(dir.path / "keglarix.scr");
    }
    // Without this, two runs that logged nothing would pass as equal.
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(sheets[0], sheets[1]);
}

}  // namespace

namespace {

TEST(EndGameQuestion, NoGoesBackToThePromptAndYesLeavesThroughTheExitScreen) {
    ScratchDirectory dir;
    write_file(dir.path / "s.txt",
               "key n\nkey n\nkey Enter\ntype Ann\nkey Enter\nkey 9\nkey n\n"
               "key Esc\ndump q.txt\nkey N\ndump q.txt\nkey Esc\nkey y\ndump q.txt\nkey Enter\n");
    ProgramRun run = run_keglarix(dir.path,
                                  {"--headless", "--script", "s.txt", "--clock", "09:00:00", "--log", "game.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = screen_lines(read_file(dir.path / "q.txt"));
    ASSERT_EQ(lines.size(), 75u);
    // The sheet as the game draws it: the title, the header and player 1's box.
    const char* sheet[] = {
        "                                Velmaron Lanes                                  ",
        "                                                                                ",
        " Name             1     2     3     4     5     6     7     8     9    10 TOTAL ",
        "╔════════════╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═══╦═╦═════╗",
        "║            ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║   ║ ║     ║",
        "║            ║   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣   ╚═╣     ║",
        "║Ann         ║     ║     ║     ║     ║     ║     ║     ║     ║     ║     ║     ║",
        "╚════════════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╩═════╝",
    };
    // Compares the second dump from row 2 down. Row 1 is checked apart, since the question was
    // laid over it.
    for (int row = 2; row <= 8; ++row) EXPECT_EQ(lines[25 + row - 1], sheet[row - 1]) << "row " << row;
    // At the question, over the score sheet's title row.
    EXPECT_EQ(lines[0].substr(11, 15), "End Game? (Y/N)");
    EXPECT_EQ(lines[0].substr(32, 14), "Velmaron Lanes");
    EXPECT_EQ(lines[23].substr(24, 27), "Your turn, Ann, Press Enter");
    // After N: the question's 15 columns blank, the rest of the row and the prompt as they were.
    EXPECT_EQ(lines[25].substr(0, 32), std::string(32, ' '));
    EXPECT_EQ(lines[25].substr(32, 14), "Velmaron Lanes");
    EXPECT_EQ(lines[48].substr(24, 27), "Your turn, Ann, Press Enter");
    // After Esc and Y: the exit screen, 40 columns over the title picture.
    EXPECT_EQ(lines[50].size(), 40u);
    EXPECT_EQ(lines[50].substr(4, 32), " Press any key to return to DOS ");
    EXPECT_EQ(lines[74].substr(1, 38), "(C) 2026 The KEGLARIX crew - Bowl well");
    std::string log = read_file(dir.path / "game.log");
    EXPECT_NE(log.find("\"end_game_question\", \"answer\": \"N\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"end_game_question\", \"answer\": \"Y\""), std::string::npos) << log;
}

}  // namespace

namespace {

// SetUp has removed the bowler's table, so a keglarix.scr found here afterwards could only come
// from this run.
TEST_F(WholeGame, TheHonoursOptionNamesTheTableAndNothingIsWrittenHere) {
    write_file(dir.path / "game.txt", script);
    std::filesystem::create_directory(dir.path / "tables");
    ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "game.txt", "--clock", start_clock,
                                             "--honours", "tables/league.scr"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A full table: 15 records of 16 bytes, with 12 for the name and 4 for the score.
    EXPECT_EQ(std::filesystem::file_size(dir.path / "tables/league.scr"), 240u);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "keglarix.scr"));
}

}  // namespace
