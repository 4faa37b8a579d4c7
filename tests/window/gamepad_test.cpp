// The window's gamepads, on SDL's virtual joystick: no hardware, no display.
// A game played from the title through a turn with nothing but a gamepad
// (and the keyboard for what is typed: a name and a speed digit), the
// controller plugged in and out on the way.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "control/control.h"
#include "control/game_log.h"
#include "log_line.h"
#include "window/window.h"

namespace {

constexpr std::int64_t ms = 1'000'000;

// A gamepad on SDL's virtual joystick, driven by the test.
class VirtualPad {
public:
    void plug() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void unplug() {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(device_);
    }
    void button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    bool plugged() const { return joystick_ != nullptr; }

private:
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// The game's front end for the test: at each wait for a key the next move,
// the controller's events taken by the window's gamepads on the game's clock.
class GamepadPlayer : public FrontEnd {
public:
    Gamepads pads;
    VirtualPad pad;
    std::vector<std::function<void()>> moves;
    std::function<bool()> done;

    void await_key() override {
        take_events();
        if (keys_waiting() > 0) return;
        if (next_ < moves.size()) moves[next_++]();
        else if (done()) throw ProgramEnd{0, ""};
        else press(SDL_CONTROLLER_BUTTON_A);  // on to the end of the turn
        take_events();
    }
    void keep_pace() override { take_events(); }

    void take_events() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) pads.handle(event, game_time_ns());
        pads.repeat(game_time_ns());
    }
    // A button pressed and let go.
    void press(SDL_GameControllerButton button) {
        pad.button(button, true);
        take_events();
        pad.button(button, false);
        take_events();
    }
    // Lets the game's clock run on for a while, as a player holding a button does.
    void hold_for(std::int64_t ns) {
        std::int64_t end = game_time_ns() + ns;
        for (std::int64_t t = game_time_ns(); t <= end; t += 10 * ms) {
            advance_clock_to(t);
            take_events();
        }
    }

private:
    std::size_t next_ = 0;
};

class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        player_.pads.open(true);
        log_ = std::tmpfile();
        open_game_log(log_);
    }
    void TearDown() override {
        open_game_log(nullptr);
        std::fclose(log_);
        if (player_.pad.plugged()) player_.pad.unplug();
        player_.pads.close();
        SDL_Quit();
    }
    std::string log() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;) text += char(c);
        std::fseek(log_, 0, SEEK_END);
        return text;
    }

    GamepadPlayer player_;
    std::FILE* log_ = nullptr;
};

TEST_F(Gamepad, PlaysAGameFromTheTitleThroughATurn) {
    GamepadPlayer& p = player_;
    std::size_t queued_by_hold = 0;
    p.moves = {
        // Plugged in while the game already runs.
        [&] {
            p.pad.plug();
            p.take_events();
            p.press(SDL_CONTROLLER_BUTTON_X);
        },                                              // no sound
        [&] { p.press(SDL_CONTROLLER_BUTTON_X); },      // no instructions
        [&] { p.press(SDL_CONTROLLER_BUTTON_START); },  // one player
        [&] { press_typed_text("Ann"); },
        [&] { p.press(SDL_CONTROLLER_BUTTON_A); },  // the name ends
        [&] { press_typed_text("5"); },             // the speed
        // Unplugged and plugged in again: it goes on as before.
        [&] {
            p.pad.unplug();
            p.take_events();
            p.pad.plug();
            p.take_events();
            p.press(SDL_CONTROLLER_BUTTON_X);
        },                                          // no practice
        [&] { p.press(SDL_CONTROLLER_BUTTON_A); },  // "Your turn"
        // Held 700 ms: pressed at once, again after 400 ms, then every 50 ms.
        [&] {
            p.pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
            p.hold_for(700 * ms);
            queued_by_hold = keys_waiting();
            p.pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
            p.take_events();
        },
        // Delivered, with the stick pushed left ahead: the ball curves left.
        [&] {
            p.press(SDL_CONTROLLER_BUTTON_A);
            p.pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
            p.take_events();
            p.pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
            p.take_events();
        },
    };
    p.done = [&] { return !log_events_so_far(log(), "total").empty(); };
    ProgramEnd end{-1, ""};
    try {
        power_on(8LL * 3600 * 1'000'000'000, &p);
        run_game();
    } catch (const ProgramEnd& e) {
        end = e;
    }
    detach_front_end();
    ASSERT_EQ(end.status, 0) << end.message;
    std::string text = log();
    EXPECT_EQ(queued_by_hold, 8u);
    const std::vector<LogLine> setups = log_events(text, "setup"), balls = log_events(text, "ball"),
                               totals = log_events(text, "total");
    ASSERT_EQ(setups.size(), 1u) << text;
    EXPECT_EQ(setups[0].texts("names"), std::vector<std::string>{"Ann"});
    ASSERT_FALSE(balls.empty()) << text;
    EXPECT_TRUE(std::any_of(balls.begin(), balls.end(), [](const LogLine& ball) {
        return !ball.flag("practice") && ball.text("curve") == "Left";
    })) << text;
    ASSERT_FALSE(totals.empty()) << text;
    EXPECT_EQ(totals[0].number("player"), 1);
    EXPECT_EQ(totals[0].number("frame"), 1);
}

// Buttons bound in the settings press the keys bound to them instead of
// their own, and a button bound to an arrow repeats as the D-pad does.
TEST_F(Gamepad, BoundButtonsPressTheirKeysAndABoundArrowRepeats) {
    GamepadPlayer& p = player_;
    power_on(8LL * 3600 * 1'000'000'000, &p);
    Key enter = *key_by_name("Enter"), n = *key_by_name("n"), up = *key_by_name("Up");
    p.pads.bind({{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, enter},
                 {SDL_CONTROLLER_BUTTON_A, n},
                 {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, up}});
    p.pad.plug();
    p.take_events();
    p.press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    p.press(SDL_CONTROLLER_BUTTON_A);
    p.press(SDL_CONTROLLER_BUTTON_B);  // unbound: Esc, as ever
    p.pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    p.hold_for(700 * ms);
    p.pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    p.hold_for(200 * ms);
    std::vector<Key> keys = waiting_keys();
    detach_front_end();
    ASSERT_EQ(keys.size(), 3u + 8u);
    EXPECT_EQ(keys[0].character, enter.character);
    EXPECT_EQ(keys[1].character, 'n');
    EXPECT_EQ(keys[2].character, 27);
    for (std::size_t i = 3; i < keys.size(); ++i) EXPECT_EQ(keys[i].scan, scan_up) << i;
}

// Given where its keys go (the runner's press, in a room the seat's link),
// the pads hand every key there, a held arrow's repeats too, and put none
// into the PC's queue themselves.
TEST_F(Gamepad, KeysGoWhereTheyAreToldAndNeverStraightIntoTheQueue) {
    GamepadPlayer& p = player_;
    power_on(8LL * 3600 * 1'000'000'000, &p);
    std::vector<Key> handed;
    p.pads.press_with([&](const Key& key) { handed.push_back(key); });
    p.pad.plug();
    p.take_events();
    p.press(SDL_CONTROLLER_BUTTON_A);
    p.pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    p.hold_for(700 * ms);
    p.pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    const std::vector<Key> queued = waiting_keys();
    detach_front_end();
    EXPECT_TRUE(queued.empty());
    ASSERT_GE(handed.size(), 3u);
    EXPECT_EQ(handed[0].character, key_by_name("Enter")->character);
    for (std::size_t i = 1; i < handed.size(); ++i) EXPECT_EQ(handed[i].scan, scan_up) << i;
}

}  // namespace
#endif
