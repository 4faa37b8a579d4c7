// The seats' scripts of a whole game: a bowler that answers the game as its
// players would, writing down each key in the script of the seat whose
// keyboard it is.
#include "seat_scripts.h"

#include <cstdio>
#include <deque>
#include <stdexcept>

#include "frontend/replay.h"
#include "frontend/together.h"
#include "system/record_file.h"

namespace {

// Answers the game as its players would, writing down each key in the
// script of the seat whose keyboard it is.
class SeatBowler : public FrontEnd {
public:
    explicit SeatBowler(int seats) : seats_(seats), scripts_(seats) {
        const char* names[] = {"Ann", "Bob", "Cy", "Dee"};
        opening_ = {"N", "N", std::to_string(seats)};
        for (int seat = 0; seat < seats; ++seat) {
            for (const char* c = names[seat]; *c; ++c) opening_.push_back(std::string(1, *c));
            opening_.push_back("Enter");
        }
        if (seats > 1) opening_.push_back("Y");
        opening_.push_back("5");
        opening_.push_back("N");
        scripts_[0] = "wait seats " + std::to_string(seats) + "\n";
    }
    void await_key() override {
        if (++keys_ > 5000) throw ProgramEnd{3, "the bowler lost its way"};
        std::string name = "Enter";
        if (!opening_.empty()) {
            name = opening_.front();
            opening_.pop_front();
        } else if (!ending_ && screen_text().find("Play again") != std::string::npos) {
            ending_ = true;
            name = "Esc";
            opening_ = {"Y", "Enter"};
        }
        scripts_[keyboard_seat(seats_) - 1] += "wait turn\nkey " + name + "\n";
        press_key(*key_by_name(name));
    }
    void keep_pace() override {}
    const std::vector<std::string>& scripts() const { return scripts_; }

private:
    int seats_;
    std::vector<std::string> scripts_;
    std::deque<std::string> opening_;
    bool ending_ = false;
    int keys_ = 0;
};

}  // namespace

SeatGame seat_game(std::int64_t day_start_ns, int seats) {
    SeatBowler bowler(seats);
    std::string table;
    record_file_source = [&] { return RecordFileRead{table, ""}; };
    record_file_sink = [&](const std::string& contents) { table = contents; };
    std::FILE* file = std::tmpfile();
    ProgramEnd end;
    {
        RecordingFrontEnd recorder(bowler, file, day_start_ns);
        end = run_program(day_start_ns, recorder);
    }
    record_file_source = nullptr;
    record_file_sink = nullptr;
    if (end.status != 0) throw std::runtime_error("the seats' game did not end well: " + end.message);
    SeatGame game{bowler.scripts(), ""};
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) game.replay.append(buffer, n);
    std::fclose(file);
    return game;
}

std::vector<std::string> seat_scripts(std::int64_t day_start_ns, int seats) {
    return seat_game(day_start_ns, seats).scripts;
}
