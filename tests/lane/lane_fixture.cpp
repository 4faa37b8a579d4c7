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

std::string one_character(int code) {
    return std::string(1, static_cast<char>(code));
}

}  // namespace

void prepare_lane_game() {
    start_test_pc();
    step_front_end.steps.clear();
    attach_front_end(&step_front_end);
    game.key_up = one_character(72);
    game.key_down = one_character(80);
    game.key_left = one_character(75);
    game.key_right = one_character(77);
    game.key_esc = one_character(27);
    game.key_enter = one_character(13);
    game.probe_offsets = {2, 4, 6, 8, 10, 12, 14, 16};
    game.pin_mark = "NU1ND1NR1NL1";
    game.pin_colour = 3;
    game.background = 1;
    game.palette = 0;
    game.delay_unit = 200;
    game.player_count = 1;
    game.current_player = 1;
    game.players[1].name = "Tess";
    game.frame = 1;
    game.ball_in_frame = 1;
    load_pin_spots();
    load_sprite_set();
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
