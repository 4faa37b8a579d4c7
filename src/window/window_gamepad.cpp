// The window's gamepads: SDL game controllers, plugged in and out while the
// game runs, pressing the PC's keys.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "window/window.h"

// The system's input devices watched on a thread of ours, which sleeps in
// the kernel until a node comes, goes or changes in /dev/input (or that
// folder itself comes), then pushes an event for the window to look.
struct DeviceWatch {
    int changes = -1, stop = -1, dev = -1;
    std::thread thread;
    ~DeviceWatch();
};

namespace {

// Once a device changes, SDL is asked to look at once and again later on:
// its rules may still be running when the node comes.
constexpr std::int64_t looks_after_ns[] = {0, 250'000'000, 1'000'000'000, 3'000'000'000};

#ifdef __linux__
constexpr std::uint32_t node_changes = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;

// Whether the events read tell of a change among the input devices (and not
// of another folder coming in /dev); the folder of input devices, come, is
// watched from then on.
bool input_changed(DeviceWatch& watch, const char* events, ssize_t length) {
    bool changed = false;
    for (const char* at = events; at < events + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->wd != watch.dev) {
            changed = true;
        } else if (event->len > 0 && std::strcmp(event->name, "input") == 0) {
            inotify_add_watch(watch.changes, "/dev/input", node_changes);
            changed = true;
        }
    }
    return changed;
}

void watch_devices(DeviceWatch* watch, std::uint32_t event_type) {
    pollfd sources[2] = {{watch->changes, POLLIN, 0}, {watch->stop, POLLIN, 0}};
    alignas(inotify_event) char events[4096];
    for (;;) {
        if (poll(sources, 2, -1) < 0 && errno != EINTR) return;
        if (sources[1].revents != 0) return;
        if (sources[0].revents == 0) continue;
        ssize_t length = read(watch->changes, events, sizeof events);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return;
        if (!input_changed(*watch, events, length)) continue;
        SDL_Event event{};
        event.type = event_type;
        SDL_PushEvent(&event);
    }
}

// The watch, or none where the system cannot watch its devices (SDL then
// looks for itself, every 3 s).
std::shared_ptr<DeviceWatch> start_device_watch(std::uint32_t event_type) {
    auto watch = std::make_shared<DeviceWatch>();
    watch->changes = inotify_init1(IN_CLOEXEC);
    watch->stop = eventfd(0, EFD_CLOEXEC);
    if (watch->changes < 0 || watch->stop < 0) return nullptr;
    watch->dev = inotify_add_watch(watch->changes, "/dev", IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    bool input = inotify_add_watch(watch->changes, "/dev/input", node_changes) >= 0;
    if (watch->dev < 0 && !input) return nullptr;
    watch->thread = std::thread(watch_devices, watch.get(), event_type);
    return watch;
}
#else
std::shared_ptr<DeviceWatch> start_device_watch(std::uint32_t) {
    return nullptr;
}
#endif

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

DeviceWatch::~DeviceWatch() {
#ifdef __linux__
    if (thread.joinable()) {
        std::uint64_t one = 1;
        if (write(stop, &one, sizeof one) == sizeof one) thread.join();
        else thread.detach();
    }
    if (changes >= 0) ::close(changes);
    if (stop >= 0) ::close(stop);
#endif
}

void Gamepads::open(bool taking_keys) {
    taking_keys_ = taking_keys;
    devices_changed_ = SDL_RegisterEvents(1);
    if (devices_changed_ != std::uint32_t(-1)) watch_ = start_device_watch(devices_changed_);
    poll_devices();
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Gamepads::close() {
    for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
    watch_.reset();
    looks_due_ns_.clear();
}

// SDL reads the controllers' state while one is open, as before; with none
// open and the devices watched, it looks for new ones only when asked.
void Gamepads::poll_devices() {
    if (watch_) SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, controllers_.empty() ? "0" : "1");
}

std::int64_t Gamepads::look_for_devices(std::int64_t steady_ns) {
    if (devices_seen_changing_) {
        devices_seen_changing_ = false;
        looks_due_ns_.clear();
        for (std::int64_t after : looks_after_ns) looks_due_ns_.push_back(steady_ns + after);
    }
    bool due = false;
    while (!looks_due_ns_.empty() && looks_due_ns_.front() <= steady_ns) {
        looks_due_ns_.erase(looks_due_ns_.begin());
        due = true;
    }
    if (due && started_) SDL_JoystickUpdate();
    return looks_due_ns_.empty() ? -1 : looks_due_ns_.front() - steady_ns;
}

bool Gamepads::handle(const SDL_Event& event, std::int64_t now_ns) {
    if (watch_ && event.type == devices_changed_) {
        devices_seen_changing_ = true;
        return true;
    }
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
            controllers_.push_back(controller);
        poll_devices();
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
    poll_devices();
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
