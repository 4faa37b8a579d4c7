// The lane tests' shared set-up and screen helpers.
#include "lane_fixture.h"

#include <deque>

namespace {

// A front end that runs a step's action at each wait, then presses its key.
class StepFrontEnd : public FrontEnd {
public:
    std::deque<WaitStep> steps;
    void await_key() override {
        if (steps.empty()) throw ProgramEnd{0, "test keys used up"};
        WaitStep step = steps.front();
        steps.pop_front();
        if (step.before) step.before();
        press_key(step.key);
    }
    void keep_pace() override {}
};

StepFrontEnd step_front_end;

}  // namespace

void prepare_lane_game() {
    prepare_game({.players = {"Tess"}});
    step_front_end.steps.clear();
    attach_front_end(&step_front_end);
}

int sprite_width(const Sprite& sprite) {
    return sprite[0] / 2;
}

int sprite_height(const Sprite& sprite) {
    return sprite[1];
}

int sprite_pixel(const Sprite& sprite, int column, int row) {
    const int row_bytes = (sprite[0] + 7) / 8;
    const int byte_index = row * row_bytes + column / 4;
    const auto word = static_cast<std::uint16_t>(sprite[2 + byte_index / 2]);
    const int byte = byte_index % 2 == 0 ? word & 0xFF : word >> 8;
    return byte >> (6 - 2 * (column % 4)) & 3;
}

void feed_steps(std::initializer_list<WaitStep> steps) {
    for (const WaitStep& step : steps) step_front_end.steps.push_back(step);
}

void release_ball_at(float aim_y) {
    draw_lane_scene();
    game.anim_x = 16;
    game.anim_y = aim_y;
    deliver_ball();
}
