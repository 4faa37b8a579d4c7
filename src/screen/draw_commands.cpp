// The little drawing language: pen moves, lines and the drawing colour.
#include <cctype>
#include <optional>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

// Reads the commands one by one, remembering the prefixes for the next move.
class CommandReader {
public:
    explicit CommandReader(std::string_view commands) : commands_(commands) {}

    void run() {
        while (at_ < commands_.size()) obey(static_cast<char>(std::toupper(commands_[at_++])));
    }

    std::int64_t pixels_drawn() const { return drawn_; }

private:
    void obey(char command) {
        switch (command) {
        case 'B': move_only_ = true; break;
        case 'N': return_pen_ = true; break;
        case 'C': pc.drawing_colour = number().value_or(0) & 3; break;
        case 'M': move_to_point(); break;
        case 'U': step(0, -1); break;
        case 'D': step(0, 1); break;
        case 'L': step(-1, 0); break;
        case 'R': step(1, 0); break;
        default: break;  // ";" and blanks separate commands
        }
    }

    void skip_blanks() {
        while (at_ < commands_.size() && commands_[at_] == ' ') ++at_;
    }

    // A whole number, possibly negative; nothing when no digit follows.
    std::optional<int> number() {
        skip_blanks();
        const std::size_t start = at_;
        bool negative = false;
        if (at_ < commands_.size() && (commands_[at_] == '-' || commands_[at_] == '+'))
            negative = commands_[at_++] == '-';
        int value = 0;
        bool any = false;
        while (at_ < commands_.size() && std::isdigit(static_cast<unsigned char>(commands_[at_]))) {
            value = value * 10 + (commands_[at_++] - '0');
            any = true;
        }
        if (!any) {
            at_ = start;
            return std::nullopt;
        }
        return negative ? -value : value;
    }

    void move_to_point() {
        const int x = number().value_or(pc.pen_x);
        skip_blanks();
        if (at_ < commands_.size() && commands_[at_] == ',') ++at_;
        const int y = number().value_or(pc.pen_y);
        go_to(x, y);
    }

    void step(int dx, int dy) {
        const int length = number().value_or(1);
        go_to(pc.pen_x + dx * length, pc.pen_y + dy * length);
    }

    // One move of the pen, drawing unless prefixed B, returning if prefixed N.
    void go_to(int x, int y) {
        if (!move_only_) drawn_ += plot_line(pc.pen_x, pc.pen_y, x, y, pc.drawing_colour);
        if (!return_pen_) {
            pc.pen_x = x;
            pc.pen_y = y;
        }
        move_only_ = return_pen_ = false;
    }

    std::string_view commands_;
    std::size_t at_ = 0;
    bool move_only_ = false, return_pen_ = false;
    std::int64_t drawn_ = 0;
};

}  // namespace

void draw_commands(std::string_view commands) {
    spend_on_service(cost::display_call);
    CommandReader reader(commands);
    reader.run();
    spend(reader.pixels_drawn() * cost::line_pixel);
}
