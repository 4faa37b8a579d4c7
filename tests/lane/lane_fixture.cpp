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

void feed_steps(std::initializer_list<WaitStep> steps) {
    for (const WaitStep& step : steps) step_front_end.steps.push_back(step);
}

void release_ball_at(float aim_y) {
    draw_lane_scene();
    game.anim_x = 16;
    game.anim_y = aim_y;
    deliver_ball();
}
