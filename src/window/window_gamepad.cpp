// The window's gamepads: SDL game controllers, plugged in and out while the
// game runs, pressing the PC's keys.
#include <algorithm>
#include <cstdlib>

#include "window/window.h"

namespace {

// A held direction repeats as a keyboard's typematic does.
constexpr std::int64_t repeat_delay_ns = 400'000'000;
constexpr std::int64_t repeat_interval_ns = 50'000'000;
// The stick counts as pushed past half way, and as let go below a third.
constexpr int stick_pushed = 16384, stick_released = 10923;

Key named(std::string_view name) {
    return *key_by_name(name);
}

// The key a button stands for, if any; directions are handled apart.
std::optional<Key> key_of_button(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: return named("Enter");
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return named("Esc");
    case SDL_CONTROLLER_BUTTON_Y: return named("y");
    case SDL_CONTROLLER_BUTTON_X: return named("n");
    default: return std::nullopt;
    }
}

// The arrow a D-pad button stands for, if it is one.
std::optional<Key> arrow_of_button(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return named("Up");
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return named("Down");
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return named("Left");
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return named("Right");
    default: return std::nullopt;
    }
}

bool same_key(const std::optional<Key>& a, const std::optional<Key>& b) {
    return a.has_value() == b.has_value() && (!a || (a->character == b->character && a->scan == b->scan));
}

}  // namespace

void Gamepads::open(bool taking_keys) {
    taking_keys_ = taking_keys;
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Gamepads::close() {
    for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

bool Gamepads::handle(const SDL_Event& event, std::int64_t now_ns) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
            controllers_.push_back(controller);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED: unplug(event.cdevice.which, now_ns); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        button(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, now_ns);
        return true;
    case SDL_CONTROLLERAXISMOTION: stick(event.caxis.axis, event.caxis.value, now_ns); return true;
    default: return false;
    }
}

// A controller taken away: what it held is let go.
void Gamepads::unplug(SDL_JoystickID which, std::int64_t now_ns) {
    auto gone = std::find_if(controllers_.begin(), controllers_.end(), [&](SDL_GameController* controller) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == which;
    });
    if (gone == controllers_.end()) return;
    SDL_GameControllerClose(*gone);
    controllers_.erase(gone);
    pad_arrow_.reset();
    stick_x_ = stick_y_ = 0;
    stick_arrow_.reset();
    hold(now_ns);
}

void Gamepads::button(Uint8 button, bool down, std::int64_t now_ns) {
    std::optional<Key> bound;
    for (const auto& [bound_button, key] : bound_)
        if (bound_button == button) bound = key;
    bool bound_arrow = bound && bound->extended() &&
                       (bound->scan == scan_up || bound->scan == scan_down || bound->scan == scan_left ||
                        bound->scan == scan_right);
    if (auto arrow = bound ? (bound_arrow ? bound : std::nullopt) : arrow_of_button(button)) {
        if (down) pad_arrow_ = arrow;
        else if (same_key(pad_arrow_, arrow)) pad_arrow_.reset();
        hold(now_ns);
    } else if (auto key = bound ? bound : key_of_button(button); key && down) {
        press(*key);
    }
}

// The left stick: the axis pushed furthest decides the arrow, with some
// slack before it lets go, so that a stick held at the edge does not flicker.
void Gamepads::stick(Uint8 axis, Sint16 value, std::int64_t now_ns) {
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) stick_x_ = value;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY) stick_y_ = value;
    else return;
    int across = std::abs(stick_x_), along = std::abs(stick_y_);
    int threshold = stick_arrow_ ? stick_released : stick_pushed;
    std::optional<Key> arrow;
    if (std::max(across, along) >= threshold)
        arrow = across > along ? named(stick_x_ < 0 ? "Left" : "Right") : named(stick_y_ < 0 ? "Up" : "Down");
    if (same_key(arrow, stick_arrow_)) return;
    stick_arrow_ = arrow;
    hold(now_ns);
}

// The direction held now, the D-pad before the stick: a new one is pressed
// at once and then repeats.
void Gamepads::hold(std::int64_t now_ns) {
    std::optional<Key> arrow = pad_arrow_ ? pad_arrow_ : stick_arrow_;
    if (same_key(arrow, held_)) return;
    held_ = arrow;
    if (!held_) return;
    press(*held_);
    next_repeat_ns_ = now_ns + repeat_delay_ns;
}

void Gamepads::press(const Key& key) const {
    if (!taking_keys_) return;
    if (press_) press_(key);
    else press_key(key);
}

std::int64_t Gamepads::repeat(std::int64_t now_ns) {
    if (!held_) return -1;
    if (now_ns >= next_repeat_ns_) {
        press(*held_);
        next_repeat_ns_ = std::max(next_repeat_ns_ + repeat_interval_ns, now_ns);
    }
    return next_repeat_ns_ - now_ns;
}
