// The soak run's checks of what a legal game can show: its state, the score
// sheet between turns and the bytes of the honours file.
#include <cstdio>
#include <set>

#include "control/game_state.h"
#include "screen/pc.h"
#include "soak.h"

namespace {

// Three independent checks, each returning the first fault it meets as text, or an empty string.
// sheet_fault reads the text screen back cell by cell and compares it with the marks and totals
// worked out from the balls. honours_file_fault reads the bytes as fifteen records of 16, a
// 12-character name and a 4-character score. state_fault holds the fields of the global game to
// their ranges.
constexpr std::string_view sheet_header =
    "Name             1     2     3     4     5     6     7     8     9    10 TOTAL";

// The characters of a stretch of a text row.
std::string cells(int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(text_cell(row, c).character);
    return out;
}

// A total as "###" shows it, or three blanks when it is not yet known.
std::string total_cell(const std::optional<int>& total) {
    if (!total) return "   ";
    char text[8];
    // Right-aligned to three places, so 87 becomes " 87" and lines up with the cells it is
    // compared with.
    std::snprintf(text, sizeof text, "%3d", *total);
    return text;
}

// What differs between a sheet cell and what the balls give, or "".
std::string compare(std::string_view what, int player, int frame, const std::string& shown,
                    const std::string& expected) {
    if (shown == expected) return "";
    return "sheet: player " + std::to_string(player) + " " + std::string(what) + " of frame " +
           std::to_string(frame) + " shows \"" + shown + "\", the balls give \"" + expected + "\"";
}

// A value outside its range, told by name, or "".
std::string range_fault(std::string_view name, double value, double low, double high) {
    // Written as the passing condition, so that a NaN, which fails both comparisons, is reported
    // too.
    if (value >= low && value <= high) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(name) + " is " + text;
}

}  // namespace

std::string sheet_fault(const std::vector<StandardGame>& players) {
    if (display_view().mode != ScreenMode::text || display_view().text_width != 80) return "";
    // The header in row 3 is the sign that the sheet is showing; any other text screen passes
    // unchecked.
    if (cells(3, 2, static_cast<int>(sheet_header.size())) != sheet_header) return "";
    // Players count from 1 and entry 0 is skipped, so an empty vector checks nothing.
    for (int p = 1; p < static_cast<int>(players.size()); ++p) {
        const StandardGame& balls = players[p];
        for (int f = 1; f <= 10; ++f) {
            std::string mark = balls.mark(f);
            // Player p's marks are in row 5p and the totals two rows below. For player 2, frame 3
            // the mark is at row 10, column 31, and the total at row 12, columns 28 to 30. A mark
            // not yet earned must show as a blank.
            std::string fault = compare("mark", p, f, cells(5 * p, 6 * f + 13, 1), mark.empty() ? " " : mark);
            if (fault.empty())
                fault = compare("total", p, f, cells(5 * p + 2, 6 * f + 10, 3), total_cell(balls.total_after(f)));
            if (!fault.empty()) return fault;
        }
        // Mark 11 has its own column after frame 10. The final total beside it must stay blank
        // until the player has finished.
        std::string bonus = balls.mark(11);
        std::string fault = compare("first bonus mark", p, 10, cells(5 * p, 75, 1), bonus.empty() ? " " : bonus);
        if (fault.empty())
            fault = compare("final total", p, 10, cells(5 * p + 2, 76, 3),
                            total_cell(balls.finished() ? balls.total_after(10) : std::nullopt));
        if (!fault.empty()) return fault;
    }
    return "";
}

std::string honours_file_fault(std::string_view bytes, bool empty_allowed) {
    if (bytes.empty()) return empty_allowed ? "" : "the honours file is empty after a game";
    if (bytes.size() != 240) return "the honours file holds " + std::to_string(bytes.size()) + " bytes, not 240";
    std::set<std::string_view> names;
    // 301 lets any legal first score pass the order test. Later 0 means an empty record was seen,
    // which no real score can be confused with, as those start at 1.
    int last_score = 301;
    for (int k = 1; k <= 15; ++k) {
        std::string_view name = bytes.substr(16 * (k - 1), 12);
        std::string_view score = bytes.substr(16 * (k - 1) + 12, 4);
        std::string where = "honours record " + std::to_string(k) + ": ";
        if (score == "    ") {
            if (name != std::string(12, ' ')) return where + "a name without a score";
            last_score = 0;
            continue;
        }
        // The text is a blank, then digits, then blanks as padding: " 87 " stops at digits = 3 and
        // gives 87. With at most three digits the value cannot overflow.
        std::size_t digits = 1;
        while (digits < 4 && score[digits] >= '0' && score[digits] <= '9') ++digits;
        int value = 0;
        for (std::size_t i = 1; i < digits; ++i) value = value * 10 + (score[i] - '0');
        // Refuses a missing leading blank, no digits, anything but blanks after them, and leading
        // zeros such as " 087". A lone 0 gets through here and fails the range test below.
        if (score[0] != ' ' || digits == 1 ||
            score.substr(digits).find_first_not_of(' ') != std::string_view::npos ||
            (digits > 2 && score[1] == '0'))
            return where + "score text \"" + std::string(score) + "\"";
        if (value < 1 || value > 300) return where + "score " + std::to_string(value);
        // Must come before the order test, which would otherwise report an entry after a gap as
        // out of order. Equal scores are allowed.
        if (last_score == 0) return where + "an entry after an empty one";
        if (value > last_score) return where + "scores out of order";
        // Names are compared with their padding, as views into bytes, so nothing is copied.
        if (!names.insert(name).second) return where + "a name entered twice";
        last_score = value;
    }
    return "";
}

std::string state_fault(bool in_play) {
    std::string fault;
    // Keeps the first fault only; later checks still run but cannot replace it.
    auto check = [&fault](std::string f) {
        if (fault.empty()) fault = std::move(f);
    };
    if (sprites_refused() != 0) check("a sprite was refused: not wholly on the screen");
    if (game.pin_down[0] != 0) check("pin_down[0] is set");
    for (int pin = 1; pin <= 10; ++pin)
        check(range_fault("pin_down[" + std::to_string(pin) + "]", game.pin_down[pin], 0, 1));
    check(range_fault("first_ball_pins", game.first_ball_pins, 0, 10));
    check(range_fault("second_ball_pins", game.second_ball_pins, 0, 10));
    check(range_fault("pins_this_ball", game.pins_this_ball, 0, 10));
    // Each count can pass alone while the pair cannot: 6 and 7 would make 13 pins down.
    check(range_fault("the turn's pins", game.first_ball_pins + game.second_ball_pins, 0, 10));
    check(range_fault("background", game.background, 0, 15));
    check(range_fault("palette", game.palette, 0, 1));
    if (game.end_requested != 0 && game.end_requested != -1) check("end_requested is odd");
    if (game.extra_balls_due != 0 && game.extra_balls_due != 1) check("extra_balls_due is odd");
    check(range_fault("tenth_frame_entries", game.tenth_frame_entries, 0, 3));
    // A fraction such as 1.5 passes the range test above, so wholeness is tested separately.
    if (game.tenth_frame_entries != static_cast<int>(game.tenth_frame_entries))
        check("tenth_frame_entries is not whole");
    for (int p = 1; p <= 4; ++p) {
        int owed = game.players[p].bonus_count;
        if (owed != 0 && owed != 5 && owed != 10 && owed != 20)
            check("bonus_count of player " + std::to_string(p) + " is " + std::to_string(owed));
    }
    if (!in_play) return fault;
    check(range_fault("player_count", game.player_count, 1, 4));
    // The upper bound relies on player_count, checked just before; if that is wrong, its fault is
    // the one kept.
    check(range_fault("current_player", game.current_player, 1, game.player_count));
    check(range_fault("ball_in_frame", game.ball_in_frame, 1, 3));
    // Practice frames run 1..4 too, but a new game's set-up asks for practice
    // while the frame still stands at 11.
    check(range_fault("frame", game.frame, 1, 11));
    return fault;
}
