// The standard ten-pin rules, written plainly over the list of balls bowled.
#include "standard_scorer.h"

#include <algorithm>

// Keeps nothing but the list of balls and works the score out from it afresh at each question. The
// scoring methods split the list with frames() and then read the balls from a frame's first index,
// so there is no running state to fall out of step. Balls enter through add(), which refuses one
// that cannot follow; the other methods rely on that and do not check the pins again.
std::vector<StandardGame::Frame> StandardGame::frames() const {
    std::vector<Frame> result;
    const int n = static_cast<int>(balls_.size());
    int i = 0;
    for (int f = 1; f <= 9 && i < n; ++f) {
        Frame frame{i, balls_[i] == 10 ? 1 : std::min(2, n - i)};
        result.push_back(frame);
        i += balls_[i] == 10 ? 1 : 2;
    }
    // Frame 10 takes all that is left, with no limit here: add() stops the list from growing once
    // finished() holds.
    if (i < n) result.push_back(Frame{i, n - i});
    return result;
}

// Balls frame 10 takes: three after a strike or a spare, else two.
static int tenth_frame_length(const std::vector<int>& balls, int first, int count) {
    if (count >= 1 && balls[first] == 10) return 3;
    if (count >= 2 && balls[first] + balls[first + 1] == 10) return 3;
    return 2;
}

bool StandardGame::finished() const {
    auto all = frames();
    if (all.size() < 10) return false;
    const Frame& last = all[9];
    return last.count == tenth_frame_length(balls_, last.first, last.count);
}

int StandardGame::frames_done() const {
    auto all = frames();
    int done = 0;
    for (std::size_t f = 0; f < all.size(); ++f) {
        const Frame& frame = all[f];
        bool over = f < 9 ? frame.count == 2 || balls_[frame.first] == 10 : finished();
        if (over) ++done;
    }
    return done;
}

bool StandardGame::add(int pins) {
    if (pins < 0 || pins > 10 || finished()) return false;
    auto all = frames();
    // A full rack, unless the last ball left a turn half done. An ended frame, a strike or a spare
    // in frame 10 sets up ten again.
    int standing = 10;
    if (!all.empty()) {
        const Frame& last = all.back();
        const int* b = balls_.data() + last.first;
        if (all.size() < 10) {
            if (last.count == 1 && b[0] != 10) standing = 10 - b[0];
        } else if (last.count == 1 && b[0] != 10) {
            standing = 10 - b[0];
        } else if (last.count == 2 && b[0] == 10 && b[1] != 10) {
            // After 10 and 7 in frame 10, only 3 pins stand for the last ball.
            standing = 10 - b[1];
        }
    }
    if (pins > standing) return false;
    balls_.push_back(pins);
    return true;
}

std::optional<int> StandardGame::total_after(int frame) const {
    auto all = frames();
    const int n = static_cast<int>(balls_.size());
    int total = 0;
    for (int f = 0; f < frame; ++f) {
        if (f >= static_cast<int>(all.size())) return std::nullopt;
        const int i = all[f].first;
        const int* b = balls_.data();
        // Bonus balls are read from the flat list, whichever frame they belong to: 10, 10, 5 gives
        // frame 1 a total of 10 + 10 + 5 = 25.
        if (b[i] == 10) {
            if (i + 2 >= n) return std::nullopt;
            total += 10 + b[i + 1] + b[i + 2];
        } else if (i + 1 < n && b[i] + b[i + 1] == 10) {
            if (i + 2 >= n) return std::nullopt;
            total += 10 + b[i + 2];
        } else {
            if (i + 1 >= n) return std::nullopt;
            total += b[i] + b[i + 1];
        }
    }
    return total;
}

int StandardGame::next_frame() const {
    auto all = frames();
    if (all.empty()) return 1;
    // Stays at 10 through the bonus balls, and after the game as well.
    if (all.size() == 10) return 10;
    const Frame& last = all.back();
    bool over = last.count == 2 || balls_[last.first] == 10;
    return static_cast<int>(all.size()) + (over ? 1 : 0);
}

int StandardGame::next_ball_in_turn() const {
    auto all = frames();
    if (all.empty()) return 1;
    const Frame& last = all.back();
    const int* b = balls_.data() + last.first;
    if (all.size() < 10) return last.count == 1 && b[0] != 10 ? 2 : 1;
    // Frame 10: the regular turn, then bonus turns of one or two balls.
    if (last.count == 1) return b[0] == 10 ? 1 : 2;
    // After 10 and 3 the next ball completes the same bonus turn; after two strikes it opens a new
    // one.
    if (last.count == 2 && b[0] == 10 && b[1] != 10) return 2;
    return 1;
}

std::string StandardGame::mark(int frame) const {
    auto all = frames();
    const int f = frame > 10 ? 10 : frame;
    if (f > static_cast<int>(all.size())) return "";
    const Frame& at = all[f - 1];
    const int* b = balls_.data() + at.first;
    // Takes the sum of a turn's two balls, so 10 means a spare; strikes are dealt with before it
    // is called.
    auto of_pins = [](int pins) { return pins == 10 ? std::string("/") : std::to_string(pins); };
    if (frame <= 10) {
        if (b[0] == 10) return "X";
        if (at.count < 2) return "";
        return of_pins(b[0] + b[1]);
    }
    // The second bonus turn of frame 10, after two strikes.
    if (frame == 12) {
        if (at.count >= 3 && b[0] == 10 && b[1] == 10) return b[2] == 10 ? "X" : std::to_string(b[2]);
        return "";
    }
    // The first bonus turn of frame 10.
    if (b[0] == 10) {
        if (at.count >= 2 && b[1] == 10) return "X";
        if (at.count >= 3) return of_pins(b[1] + b[2]);
        return "";
    }
    // Frame 10 did not open with a strike here, so a third ball can only have followed a spare.
    if (at.count >= 3) return b[2] == 10 ? "X" : std::to_string(b[2]);
    return "";
}
