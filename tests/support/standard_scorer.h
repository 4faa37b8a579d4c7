// An independent scorer of one player's game by the standard ten-pin rules,
// fed the pins of each ball as they are bowled: the tests check the game's
// sheet and log against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

class StandardGame {
public:
    // Adds a ball felling `pins` of those standing; false (and the ball not
    // taken) when no such ball can follow the balls so far.
    bool add(int pins);
    // The running total after frame 1..10, once the balls it needs are bowled.
    std::optional<int> total_after(int frame) const;
    // Whether all of the game's balls are bowled.
    bool finished() const;
    // The frames whose turns are over (frame 10 counts once its bonus balls are in).
    int frames_done() const;
    // The frame (1..10) the next ball belongs to, and its number within its
    // turn (1 or 2); frame 10's bonus turns count as turns of their own.
    int next_frame() const;
    int next_ball_in_turn() const;
    // The mark of a finished turn as the sheet shows it: a digit, "X" or "/";
    // `frame` 11 names the first bonus turn of frame 10, 12 the second (after
    // two strikes). Empty while that turn is not over (or never comes).
    std::string mark(int frame) const;
    const std::vector<int>& balls() const { return balls_; }

private:
    struct Frame {
        int first = 0;  // index of its first ball
        int count = 0;  // balls of the frame bowled
    };
    // Splits the balls into frames: frames 1..9 of one or two balls, frame 10
    // of up to three.
    std::vector<Frame> frames() const;
    std::vector<int> balls_;
};
