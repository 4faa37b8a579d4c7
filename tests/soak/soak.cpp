// The soak run: a front end that presses random keys at every wait and types
// some ahead while the game is busy, and a watcher of the game log that checks
// every ball, total, prompt and honours update as the game writes it.
#include "soak.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "control/game_log.h"
#include "control/game_state.h"
#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "frontend/user_files.h"
#include "keys.h"
#include "log_line.h"
#include "soak_files.h"

namespace {

constexpr std::string_view honours_file = "keglarix.scr";
constexpr std::size_t failures_kept = 20;
// Game time without a single wait for a key that counts as a hang.
constexpr std::int64_t longest_busy_ns = 3600LL * 1'000'000'000;

// The keys the game knows, weighted towards those it asks for; every other key
// has its share too. Esc's weight is set per run, so that some runs end early
// and others play many games.
Key random_key(std::mt19937_64& random, int esc_weight) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    struct Share {
        int weight;
        int kind;
    };
    enum {
        enter,
        up,
        down,
        left,
        right,
        digit,
        count_digit,
        yes,
        no,
        letter,
        backspace,
        space,
        comma,
        quote,
        hot,
        esc,
        other
    };
    const Share shares[] = {{220, enter},      {70, up},          {70, down}, {30, left}, {30, right},
                            {100, digit},      {30, count_digit}, {40, yes},  {40, no},   {140, letter},
                            {10, backspace},   {10, space},       {4, comma}, {4, quote}, {24, hot},
                            {esc_weight, esc}, {40, other}};
    int total = 0;
    for (const Share& s : shares) total += s.weight;
    int at = pick(total);
    int kind = other;
    for (const Share& s : shares) {
        if (at < s.weight) {
            kind = s.kind;
            break;
        }
        at -= s.weight;
    }
    switch (kind) {
    case enter: return enter_key();
    case up: return up_key();
    case down: return down_key();
    case left: return left_key();
    case right: return right_key();
    case digit: return key(static_cast<char>('0' + pick(10)));
    case count_digit: return key(static_cast<char>('1' + pick(4)));
    case yes: return key("Yy"[pick(2)]);
    case no: return key("Nn"[pick(2)]);
    case letter: return key("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[pick(52)]);
    case backspace: return backspace_key();
    case space: return space_key();
    case comma: return key(',');
    case quote: return key('"');
    case hot: return key("SsCcPp"[pick(6)]);
    case esc: return esc_key();
    default:
        // Any key at all: an ordinary character 1..255 or an extended scan code.
        if (pick(2) == 0) return key(static_cast<char>(1 + pick(255)));
        return extended(static_cast<std::uint8_t>(1 + pick(255)));
    }
}

// A name as the log shows it: the blanks after it dropped, code page 437 in UTF-8.
std::string logged_name(std::string_view bytes) {
    std::size_t end = bytes.find_last_not_of(' ');
    bytes = bytes.substr(0, end == std::string_view::npos ? 0 : end + 1);
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        out += byte < 0x80 ? std::string(1, c) : cp437_to_utf8(byte);
    }
    return out;
}

// A number as short as it can be written.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One program run: the front end and the watcher of its log.
class SoakRun : public FrontEnd {
public:
    SoakRun(std::uint64_t seed, long key_limit, SoakFigures& figures, std::FILE* replay = nullptr,
            std::string* log_copy = nullptr)
        : seed_(seed),
          key_limit_(key_limit),
          figures_(figures),
          random_(seed),
          replay_(replay),
          log_copy_(log_copy) {
        const int esc_weights[] = {1, 4, 12};
        esc_weight_ = esc_weights[random_() % 3];
        std::error_code error;
        honours_written_ = std::filesystem::file_size(honours_file, error) == 240;
    }

    // Runs the program from power-on to its end, its log read as it is written.
    void play() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
            static_cast<SoakRun*>(self)->logged(std::string_view(data, size));
            return static_cast<ssize_t>(size);
        };
        std::FILE* log = fopencookie(this, "w", io);
        open_game_log(log);
        std::int64_t day_ns = 86'400LL * 1'000'000'000;
        std::int64_t day_start_ns = static_cast<std::int64_t>(random_() % day_ns);
        ProgramEnd end;
        if (replay_) {
            RecordingFrontEnd recorder(*this, replay_, day_start_ns);
            end = run_program(day_start_ns, recorder);
        } else {
            end = run_program(day_start_ns, *this);
        }
        open_game_log(nullptr);
        std::fclose(log);
        ++figures_.programs;
        if (stopped_) return;
        if (end.status != 0 || !end.message.empty())
            crash("ended with status " + std::to_string(end.status) + ": " + end.message);
        else if (!exit_answered_) fail("the program ended without Y at the end-game question");
    }

    // Nothing plays the tones: the speaker keeps none.
    bool plays_tones() const override { return false; }

    // Checks the game at its wait, then presses a random key.
    void await_key() override {
        if (!failed_) check_at_wait();
        if (failed_) stop();
        if (keys_ >= key_limit_) {
            ++figures_.key_limits;
            stop();
        }
        last_wait_ns_ = game_time_ns();
        press(random_key(random_, esc_weight_));
    }

    // While the game is busy: watch for a hang, and now and then type a key ahead.
    void keep_pace() override {
        if (game_time_ns() - last_wait_ns_ > longest_busy_ns) {
            fail("an hour of game time without a wait for a key");
            stop();
        }
        if (random_() % 300 == 0) {
            ++figures_.typed_ahead;
            press(random_key(random_, esc_weight_));
        }
    }

private:
    // Ends the run from inside the game, as the front end may.
    [[noreturn]] void stop() {
        stopped_ = true;
        throw ProgramEnd{0, "soak stop"};
    }

    // Puts a key into the keyboard queue and counts it.
    void press(Key key) {
        ++keys_;
        ++figures_.keys;
        press_key(key);
    }

    // The run and the moment, to find a failure again.
    std::string where() const {
        char text[96];
        std::snprintf(text, sizeof text,
                      "run seed %llu, key %ld, t=%.3f: ", static_cast<unsigned long long>(seed_), keys_,
                      game_time_ns() / 1e9);
        return text;
    }

    // Notes the run's first invariant failure; the run stops at its next wait.
    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        ++figures_.invariant_failures;
        if (figures_.failures.size() < failures_kept) figures_.failures.push_back(where() + what);
    }

    // Notes an end the program should never come to.
    void crash(const std::string& what) {
        ++figures_.crashes;
        if (figures_.failures.size() < failures_kept) figures_.failures.push_back(where() + what);
    }

    // A check's fault, if it found one, is a failure.
    void check(const std::string& fault) {
        if (!fault.empty()) fail(fault);
    }

    // Everything a wait for a key can be checked for.
    void check_at_wait() {
        check_state();
        if (!failed_ && in_play_) check(sheet_fault(scorers_));
        if (!failed_) check_honours_file();
    }

    // The state checks, and scores that stay in 0..300 and never fall during a game.
    void check_state() {
        check(state_fault(in_play_));
        if (!scoring_) return;
        for (int p = 1; p <= game.player_count; ++p) {
            float score = game.players[p].score;
            if (!(score >= last_scores_[p] && score <= 300 && score == std::floor(score)))
                fail("player " + std::to_string(p) + "'s score went from " + shown(last_scores_[p]) + " to " +
                     shown(score));
            last_scores_[p] = score;
        }
    }

    // The honours file is missing, or empty before any game, or a whole table;
    // nothing else in the directory.
    void check_honours_file() {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.path().filename() != honours_file) {
                fail("a stray file " + entry.path().filename().string());
                return;
            }
            check(honours_file_fault(read_file(entry.path()), !honours_written_));
        }
    }

    // The log as the game writes it: whole lines are read as they come.
    void logged(std::string_view data) {
        if (log_copy_) *log_copy_ += data;
        pending_ += data;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!failed_) event(line);
        }
    }

    // One line of the log: well-formed, in time order, and what it tells checked.
    void event(const std::string& text) {
        auto line = read_log_line(text);
        if (!line) return fail("a log line that is not a JSON object: " + text);
        double t = line->number("t");
        if (!(t >= last_t_)) return fail("log time runs backwards: " + text);
        last_t_ = t;
        std::string name = line->event();
        if (name == "setup") return on_setup(*line);
        if (name == "prompt") return on_prompt(*line);
        if (name == "ball") return on_ball(*line);
        if (name == "total") return on_total(*line);
        if (name == "game_over") return on_game_over(*line);
        if (name == "honours") return on_honours(*line);
        if (name == "end_game_question") {
            if (line->text("answer") == "Y") exit_answered_ = true;
            return;
        }
        if (name == "calibrated") {
            if (!(line->number("delay_unit") > 0)) fail("calibrated to nothing: " + text);
            return;
        }
        fail("an unknown log event: " + text);
    }

    // A new game's players: their scorers start from nothing.
    void on_setup(const LogLine& line) {
        int players = static_cast<int>(line.number("players"));
        if (players != game.player_count || players < 1 || players > 4 ||
            static_cast<int>(line.texts("names").size()) != players)
            return fail("set-up of " + std::to_string(players) + " players");
        for (int p = 1; p <= players; ++p) {
            std::size_t length = game.players[p].name.size();
            if (length < 2 || length > 12) return fail("a name of " + std::to_string(length) + " characters");
        }
        scorers_.assign(players + 1, StandardGame{});
        last_scores_.fill(0);
        scoring_ = true;
        check_state();
    }

    // The player and frame the standard order of play makes due next.
    std::pair<int, int> due() const {
        int best = 1;
        for (int p = 2; p < static_cast<int>(scorers_.size()); ++p)
            if (scorers_[p].frames_done() < scorers_[best].frames_done()) best = p;
        return {best, scorers_[best].next_frame()};
    }

    // A turn begins with a fresh rack, for the player the order of play makes due.
    void on_prompt(const LogLine& line) {
        in_play_ = true;
        check_state();
        int sum = 0;
        for (int pin = 1; pin <= 10; ++pin) sum += game.pin_down[pin];
        if (sum != 0 || game.ball_in_frame != 1 || game.first_ball_pins != 0)
            return fail("a turn begins with pins down or balls counted");
        if (line.flag("practice") || scorers_.empty()) return;
        auto [player, frame] = due();
        if (line.number("player") != player || line.number("frame") != frame)
            fail("prompt for player " + std::to_string(int(line.number("player"))) + " frame " +
                 std::to_string(int(line.number("frame"))) + ", but player " + std::to_string(player) + " frame " +
                 std::to_string(frame) + " is due");
    }

    // A ball: the pins down agree with the counts, and the ball is one that can follow.
    void on_ball(const LogLine& line) {
        ++figures_.balls;
        check_state();
        int ball = static_cast<int>(line.number("ball"));
        int pins = static_cast<int>(line.number("pins"));
        int down = 0;
        for (int pin = 1; pin <= 10; ++pin) down += game.pin_down[pin];
        int counted = game.first_ball_pins + (ball > 1 ? game.second_ball_pins : 0);
        if (down != counted)
            return fail(std::to_string(down) + " pins down, " + std::to_string(counted) + " counted");
        if (line.flag("gutter") && pins != 0) return fail("a gutter ball felled pins");
        figures_.gutter_balls += line.flag("gutter");
        figures_.curved_balls += !line.text("curve").empty();
        figures_.strikes += ball == 1 && pins == 10;
        figures_.spares += ball == 2 && game.first_ball_pins + pins == 10 && game.first_ball_pins != 10;
        figures_.practice_balls += line.flag("practice");
        if (line.flag("practice")) {
            if (line.number("frame") < 1 || line.number("frame") > 3) fail("practice frame out of range");
            return;
        }
        int player = static_cast<int>(line.number("player"));
        if (player < 1 || player >= static_cast<int>(scorers_.size()))
            return fail("a ball of player " + std::to_string(player));
        StandardGame& balls = scorers_[player];
        if (due().first != player || line.number("frame") != balls.next_frame() ||
            ball != balls.next_ball_in_turn())
            return fail("ball " + std::to_string(ball) + " of frame " + std::to_string(int(line.number("frame"))) +
                        " by player " + std::to_string(player) + " out of turn");
        if (!balls.add(pins)) fail("a ball of " + std::to_string(pins) + " pins cannot follow");
    }

    // A total on the sheet: what the standard rules give for the balls so far.
    void on_total(const LogLine& line) {
        int player = static_cast<int>(line.number("player"));
        if (player < 1 || player >= static_cast<int>(scorers_.size()))
            return fail("a total for player " + std::to_string(player));
        const StandardGame& balls = scorers_[player];
        int frame = static_cast<int>(line.number("frame"));
        std::optional<int> expected;
        if (line.flag("final")) expected = balls.finished() ? balls.total_after(10) : std::nullopt;
        else if (frame >= 1 && frame <= 10) expected = balls.total_after(frame);
        if (!expected || *expected != line.number("total"))
            fail("total " + shown(line.number("total")) + " for frame " + std::to_string(frame) + " of player " +
                 std::to_string(player) + ", the balls give " +
                 (expected ? std::to_string(*expected) : "none yet"));
    }

    // Game over: every player finished, with the score the standard rules give.
    void on_game_over(const LogLine& line) {
        std::string before = read_file(std::filesystem::path(honours_file));
        full_table_before_ = before.size() == 240 && before.substr(236, 4) != "    ";
        auto scores = line.numbers("scores");
        if (scores.size() + 1 != scorers_.size()) return fail("game over with the wrong players");
        for (std::size_t p = 1; p < scorers_.size(); ++p) {
            if (!scorers_[p].finished()) return fail("game over before player " + std::to_string(p) + " finished");
            if (scores[p - 1] != *scorers_[p].total_after(10))
                return fail("game over with player " + std::to_string(p) + " at " + shown(scores[p - 1]));
        }
        ++figures_.games;
        long SoakFigures::*const by_players[] = {nullptr, &SoakFigures::one_player_games,
                                                 &SoakFigures::two_player_games, &SoakFigures::three_player_games,
                                                 &SoakFigures::four_player_games};
        ++(figures_.*by_players[scorers_.size() - 1]);
        // The honours update walks names and scores through the table from here.
        scoring_ = false;
    }

    // The table written: a whole file, record for record the table logged.
    void on_honours(const LogLine& line) {
        ++figures_.honours_writes;
        honours_written_ = true;
        figures_.full_tables += full_table_before_;
        std::string bytes = read_file(std::filesystem::path(honours_file));
        std::string fault = honours_file_fault(bytes, false);
        if (!fault.empty()) return fail(fault);
        auto names = line.texts("names");
        auto scores = line.numbers("scores");
        if (names.size() != 15 || scores.size() != 15) return fail("honours event of the wrong size");
        for (int k = 0; k < 15; ++k) {
            std::string_view record = std::string_view(bytes).substr(16 * k, 16);
            std::string score(record.substr(12));
            double value = score == "    " ? 0 : std::stod(score);
            if (logged_name(record.substr(0, 12)) != names[k] || value != scores[k])
                return fail("honours record " + std::to_string(k + 1) + " differs from the table");
        }
    }

    std::uint64_t seed_;
    long key_limit_;
    SoakFigures& figures_;
    std::mt19937_64 random_;
    int esc_weight_ = 4;
    long keys_ = 0;
    std::int64_t last_wait_ns_ = 0;
    bool failed_ = false, stopped_ = false, exit_answered_ = false;
    bool in_play_ = false, scoring_ = false, honours_written_ = false, full_table_before_ = false;
    double last_t_ = 0;
    std::string pending_;
    std::vector<StandardGame> scorers_;
    std::array<float, 5> last_scores_{};
    std::FILE* replay_;
    std::string* log_copy_;
};

}  // namespace

const std::vector<SoakFigures::Count>& SoakFigures::counts() {
    static const std::vector<Count> all{
        {"programs", &SoakFigures::programs},
        {"games", &SoakFigures::games},
        {"balls", &SoakFigures::balls},
        {"keys", &SoakFigures::keys},
        {"typed_ahead", &SoakFigures::typed_ahead},
        {"honours_writes", &SoakFigures::honours_writes},
        {"key_limits", &SoakFigures::key_limits},
        {"one_player_games", &SoakFigures::one_player_games},
        {"two_player_games", &SoakFigures::two_player_games},
        {"three_player_games", &SoakFigures::three_player_games},
        {"four_player_games", &SoakFigures::four_player_games},
        {"practice_balls", &SoakFigures::practice_balls},
        {"strikes", &SoakFigures::strikes},
        {"spares", &SoakFigures::spares},
        {"gutter_balls", &SoakFigures::gutter_balls},
        {"curved_balls", &SoakFigures::curved_balls},
        {"full_tables", &SoakFigures::full_tables},
        {"invariant_failures", &SoakFigures::invariant_failures},
        {"crashes", &SoakFigures::crashes},
    };
    return all;
}

// Adds another part of the run's figures to these.
void SoakFigures::add(const SoakFigures& other) {
    for (const Count& c : counts()) this->*c.count += other.*c.count;
    for (const std::string& f : other.failures)
        if (failures.size() < failures_kept) failures.push_back(f);
}

SoakFigures soak(std::uint64_t seed, long programs, long key_limit) {
    SoakFigures figures;
    for (long run = 0; run < programs; ++run) SoakRun(seed + run, key_limit, figures).play();
    return figures;
}

SoakFigures soak_recorded(std::uint64_t seed, std::FILE* replay, std::string& log) {
    SoakFigures figures;
    SoakRun(seed, 40000, figures, replay, &log).play();
    return figures;
}

std::string figures_text(const SoakFigures& f) {
    std::ostringstream out;
    out << "programs " << f.programs << ", games " << f.games << ", balls " << f.balls << ", keys " << f.keys
        << " (" << f.typed_ahead << " typed ahead), honours writes " << f.honours_writes << ", key limits "
        << f.key_limits << "\n"
        << "games of 1, 2, 3, 4 players " << f.one_player_games << ", " << f.two_player_games << ", "
        << f.three_player_games << ", " << f.four_player_games << "; practice balls " << f.practice_balls
        << ", strikes " << f.strikes << ", spares " << f.spares << ", gutter balls " << f.gutter_balls
        << ", curved balls " << f.curved_balls << ", updates of a full table " << f.full_tables << "\n"
        << "invariant failures " << f.invariant_failures << ", crashes " << f.crashes << "\n";
    for (const std::string& failure : f.failures) out << "  " << failure << "\n";
    return out.str();
}
