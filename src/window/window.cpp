// The window front end: shows the PC, plays its speaker and feeds it keys,
// through the real-time runner that keeps the game's clock in step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <string>

#include "frontend/together.h"
#include "system/message_line.h"
#include "window/window.h"

namespace {

constexpr std::int64_t millisecond_ns = 1'000'000;
// Presents while the game is busy come no faster than a monitor's frames.
constexpr std::int64_t frame_ns = 1'000'000'000 / 60;
// The game pauses on a picture when its clock runs this far ahead of real
// time; a picture caught sooner is halfway through a step of an animation
// (a ball rubbed out and not yet drawn again).
constexpr std::int64_t settled_ns = 4 * millisecond_ns;
// How long a note of the window's stays over the picture.
constexpr std::int64_t note_ns = 1500 * millisecond_ns;
// The pointer hides over a window once it has been still this long.
constexpr std::int64_t pointer_still_ns = 2000 * millisecond_ns;
// How often the window asks the X server whether it is still there.
constexpr std::int64_t window_check_ns = 500 * millisecond_ns;
// A wait at least this long has room for what the start left to do.
constexpr std::int64_t start_up_room_ns = 5 * millisecond_ns;

std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's hooks for the real-time runner: its picture, its speaker and
// its input.
class WindowFrontEnd : public RealTimeHooks {
public:
    Display display;
    Speaker speaker;
    Gamepads gamepads;
    RealTimeRunner runner{*this, Pacing{}};
    // For benchmarks: a line for each picture shown: the steady clock, the
    // game clock and the steady clock when the change shown was first seen, in
    // nanoseconds, and whether the game was busy (b) or waiting for a key (w).
    std::FILE* frame_log = nullptr;
    // The settings file, what it holds with the changes made in the window,
    // and the volume of this run.
    std::filesystem::path settings_file;
    Settings kept;
    int volume = default_volume;
    bool muted = false;
    Bindings bindings;
    // The room the window plays in, if any.
    RoomTitle* room = nullptr;

    std::int64_t real_now_ns() const override { return steady_now_ns(); }
    void wait_for_input(std::int64_t timeout_ns, bool) override { wait_for_events(timeout_ns); }
    void take_input() override { take_events(); }
    bool settled() const override { return speaker.settled(); }
    std::int64_t present(bool busy) override { return present_if_stale(busy); }
    void play_tones(const std::vector<Tone>& tones, std::int64_t made_until_ns) override {
        speaker.add(tones, made_until_ns);
    }
    void show_failure(const std::string& message);
    // What the title does not need waits for the game's first pause long
    // enough for it: the window's icon, and the game controllers (`taking_keys`:
    // theirs go to the game).
    void leave_for_later(bool taking_keys) { gamepad_keys_ = taking_keys; }
    // With a window of our own mapped, SDL's start (and the speaker's, with
    // `sound`) waits for the game's first pause: the game's clock runs from
    // the map, and the PC's start-up shows nothing until then.
    void open_at_first_pause(const ViewSettings& view, bool sound) {
        opening_ = view;
        sound_ = sound;
    }
    // Opens what waits for the first pause, if anything; a window that
    // cannot open ends the program.
    void open_late();
    // Starts the game's clock, and the speaker on it once SDL has started.
    void start();
    // While joining a room, until the window or the link has news: the
    // window can be closed, and shows its title.
    void wait_to_join();

private:
    void take_events();
    void wait_for_events(std::int64_t timeout_ns);
    void handle(const SDL_Event& event);
    bool handle_window_key(const SDL_KeyboardEvent& key);
    void handle_key(const SDL_KeyboardEvent& key);
    void change_volume(int step);
    void toggle_mute();
    void handle_window_event(const SDL_WindowEvent& event);
    void remember(const Settings& change);
    void toggle_view(bool integer_scaling);
    void save_screenshot();
    void note(const std::string& text);
    std::int64_t next_timer_ns(std::int64_t now_ns) const;
    void run_timers(std::int64_t now_ns);
    std::int64_t present_if_stale(bool busy);
    void toggle_pause();
    std::int64_t finish_start_up(std::int64_t timeout_ns);

    std::optional<bool> gamepad_keys_;     // set: the start has this left to do
    std::optional<ViewSettings> opening_;  // set: SDL has not started
    bool sound_ = false;
    bool started_ = false;  // the game's clock runs
    bool exposed_ = true;
    std::int64_t window_checked_ns_ = 0;
    std::int64_t presented_at_ns_ = -frame_ns;
    std::int64_t changed_at_ns_ = -1;  // when a change not yet shown was first seen
    std::int64_t note_ends_ns_ = -1;   // -1: no note shows
    std::int64_t pointer_moved_ns_ = steady_now_ns();
    // The last key pressed went to the window or was bound: the text it types
    // is not the game's.
    bool swallow_text_ = false;
};

// Shows a note over the picture for a moment.
void WindowFrontEnd::note(const std::string& text) {
    display.show_note(text);
    note_ends_ns_ = steady_now_ns() + note_ns;
    exposed_ = true;
}

// When the window next has something of its own to do (a note to take away,
// the pointer to hide); -1 when nothing.
std::int64_t WindowFrontEnd::next_timer_ns(std::int64_t now_ns) const {
    std::int64_t next = note_ends_ns_;
    bool pointer_shows = !display.fullscreen() && now_ns - pointer_moved_ns_ < pointer_still_ns;
    if (pointer_shows && (next < 0 || pointer_moved_ns_ + pointer_still_ns < next))
        next = pointer_moved_ns_ + pointer_still_ns;
    return next;
}

// Takes a note away once its time is up, and hides the pointer while the
// window is fullscreen or the pointer has been still a while.
void WindowFrontEnd::run_timers(std::int64_t now_ns) {
    if (note_ends_ns_ >= 0 && now_ns >= note_ends_ns_) {
        display.hide_note();
        note_ends_ns_ = -1;
        exposed_ = true;
    }
    display.show_pointer(!display.fullscreen() && now_ns - pointer_moved_ns_ < pointer_still_ns);
}

// Keeps a setting changed in the window in the settings file, if it changed.
void WindowFrontEnd::remember(const Settings& change) {
    Settings next = overlay(kept, change);
    if (settings_text(next) == settings_text(kept)) return;
    kept = next;
    // Said once: a folder that cannot take the file is not named at every resize.
    if (!write_settings(settings_file, change)) settings_file.clear();
}

// Saves the picture as the player sees it, never over a file.
void WindowFrontEnd::save_screenshot() {
    std::filesystem::path directory = screenshot_directory();
    std::string reason;
    std::string name = write_numbered_png(picture_as_seen(render_picture(), display.view()), directory, &reason);
    if (name.empty()) {
        tell_on_stderr("cannot write a screenshot in " + directory.string() + ": " + reason);
        note("Cannot save the screen");
    } else {
        std::fprintf(stderr, "%s: screen saved as %s\n", program_name, name.c_str());
        note("Saved " + std::filesystem::path(name).filename().string());
    }
}

// Keys that belong to the window, not to the game: fullscreen, screenshots,
// integer scaling, aspect and the volume.
bool WindowFrontEnd::handle_window_key(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Ctrl+F11 and Ctrl+F12: no desktop takes them, and like F11 and F12 they
    // were never keys of the PC.
    bool control = (key.keysym.mod & KMOD_CTRL) != 0;
    if (control && (code == SDL_SCANCODE_F11 || code == SDL_SCANCODE_F12)) {
        if (!key.repeat) toggle_view(code == SDL_SCANCODE_F11);
        return true;
    }
    if (code == SDL_SCANCODE_F11 || (alt && code == SDL_SCANCODE_RETURN)) {
        if (key.repeat) return true;
        display.toggle_fullscreen();
        remember(Settings{.fullscreen = display.fullscreen()});
        exposed_ = true;
        return true;
    }
    if (code == SDL_SCANCODE_F12) {
        if (!key.repeat) save_screenshot();
        return true;
    }
    if (alt && (code == SDL_SCANCODE_UP || code == SDL_SCANCODE_DOWN)) {
        change_volume(code == SDL_SCANCODE_UP ? 10 : -10);
        return true;
    }
    if (bindings.mutes(key.keysym)) {
        if (!key.repeat) toggle_mute();
        return true;
    }
    if (code == SDL_SCANCODE_PAUSE) {
        if (!key.repeat) toggle_pause();
        return true;
    }
    return false;
}

// Holds the game where it stands, or lets it go on; the game never notices.
void WindowFrontEnd::toggle_pause() {
    runner.toggle_pause();
    note(runner.held() ? "Paused" : "Going on");
}

// The volume up or down (and the sound on again); kept for the next run.
void WindowFrontEnd::change_volume(int step) {
    volume = std::clamp(volume + step, 0, 100);
    muted = false;
    speaker.set_volume(volume);
    remember(Settings{.volume = volume, .muted = false});
    note("Volume " + std::to_string(volume) + " %");
}

// The sound off, or on again at its volume; kept for the next run.
void WindowFrontEnd::toggle_mute() {
    muted = !muted;
    speaker.set_volume(muted ? 0 : volume);
    remember(Settings{.muted = muted});
    note(muted ? "Sound off" : "Sound on, volume " + std::to_string(volume) + " %");
}

// A key press: the window's own, one the player bound to a key of the game,
// or a key of the PC.
void WindowFrontEnd::handle_key(const SDL_KeyboardEvent& key) {
    swallow_text_ = handle_window_key(key);
    if (swallow_text_ || !runner.taking_keys()) return;
    if (auto bound = bindings.key_for(key.keysym)) {
        runner.press(*bound);
        swallow_text_ = true;
    } else if (auto pc_key = key_of_keydown(key)) {
        runner.press(*pc_key);
    }
}

// Integer scaling on or off, or 4:3 against square pixels; kept for the next run.
void WindowFrontEnd::toggle_view(bool integer_scaling) {
    ViewSettings view = display.view();
    if (integer_scaling) view.integer_scaling = !view.integer_scaling;
    else view.square_pixels = !view.square_pixels;
    display.change_view(view);
    remember(integer_scaling ? Settings{.integer_scaling = view.integer_scaling}
                             : Settings{.square_pixels = view.square_pixels});
    if (integer_scaling) note(view.integer_scaling ? "Integer scaling on" : "Integer scaling off");
    else note(view.square_pixels ? "Square pixels" : "Aspect 4:3");
    exposed_ = true;
}

// The window was shown again, or took another size: draw it whole; a size
// the player gave the window is kept for the next run.
void WindowFrontEnd::handle_window_event(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_EXPOSED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED) exposed_ = true;
    if (event.event == SDL_WINDOWEVENT_RESIZED && !display.fullscreen())
        remember(Settings{.width = event.data1, .height = event.data2});
}

void WindowFrontEnd::handle(const SDL_Event& event) {
    gamepads.take_keys(runner.taking_keys());
    if (gamepads.handle(event, runner.clock().elapsed_ns())) return;
    switch (event.type) {
    case SDL_QUIT: throw ProgramEnd{status_normal, ""};
    case SDL_SYSWMEVENT:
        if (window_destroyed(event.syswm.msg)) throw ProgramEnd{status_normal, ""};
        break;
    case SDL_KEYDOWN: handle_key(event.key); break;
    case SDL_TEXTINPUT:
        // Through the runner, as every key of the player's: in a room they go to the server.
        if (runner.taking_keys() && !swallow_text_)
            for (const Key& key : typed_text_keys(event.text.text)) runner.press(key);
        break;
    case SDL_WINDOWEVENT: handle_window_event(event.window); break;
    case SDL_MOUSEMOTION: pointer_moved_ns_ = steady_now_ns(); break;
    default:
        if (room && event.type == RoomTitle::event_type()) display.set_title(room->text());
        break;
    }
}

// Takes every event waiting. A window destroyed by another client ends the
// program as closing it does.
void WindowFrontEnd::take_events() {
    if (opening_) return;  // SDL has no events before it starts
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    if (steady_now_ns() - window_checked_ns_ >= window_check_ns) {
        window_checked_ns_ = steady_now_ns();
        display.ask_still_there();
    }
    if (window_taken_away()) throw ProgramEnd{status_normal, ""};
    gamepads.repeat(runner.clock().elapsed_ns());
    gamepads.look_for_devices(steady_now_ns());
    run_timers(steady_now_ns());
}

void WindowFrontEnd::open_late() {
    if (!opening_) return;
    ViewSettings view = *opening_;
    opening_.reset();
    // The message of a window that cannot open is already on stderr.
    if (!display.open(view)) throw ProgramEnd{status_runtime_error, ""};
    SDL_StartTextInput();
    if (started_ && sound_) speaker.open(&runner.clock());
}

void WindowFrontEnd::start() {
    runner.start();
    started_ = true;
    if (!opening_ && sound_) speaker.open(&runner.clock());
}

// Does what the start left for later; the time left of a wait that long.
std::int64_t WindowFrontEnd::finish_start_up(std::int64_t timeout_ns) {
    const std::int64_t began = steady_now_ns();
    display.show_icon();
    gamepads.open(*gamepad_keys_);
    gamepad_keys_.reset();
    if (timeout_ns == no_timeout_ns) return timeout_ns;
    return std::max<std::int64_t>(timeout_ns - (steady_now_ns() - began), 0);
}

// Sleeps until an event comes or the time is up, then takes every event.
void WindowFrontEnd::wait_for_events(std::int64_t timeout_ns) {
    if (gamepad_keys_ && timeout_ns >= start_up_room_ns) timeout_ns = finish_start_up(timeout_ns);
    SDL_Event event;
    // A held arrow of a gamepad repeats in the meantime.
    if (std::int64_t repeat_ns = gamepads.repeat(runner.clock().elapsed_ns()); repeat_ns >= 0)
        timeout_ns = std::min(timeout_ns, repeat_ns);
    // So do the window's own timers, and the looks for controllers.
    std::int64_t now = steady_now_ns();
    if (std::int64_t look_ns = gamepads.look_for_devices(now); look_ns >= 0)
        timeout_ns = std::min(timeout_ns, look_ns);
    if (std::int64_t timer_ns = next_timer_ns(now); timer_ns >= 0)
        timeout_ns = std::min(timeout_ns, timer_ns - now);
    // Rounded up: a wake a little before the time would only sleep again.
    if (timeout_ns == no_timeout_ns) {
        if (SDL_WaitEvent(&event)) handle(event);
    } else {
        int timeout_ms = static_cast<int>(
            std::max<std::int64_t>((timeout_ns + millisecond_ns - 1) / millisecond_ns, 1));
        if (SDL_WaitEventTimeout(&event, timeout_ms)) handle(event);
    }
    take_events();
}

// Shows the picture if it changed. While the game is busy, it waits until the
// game pauses on it or it has waited a frame, and comes no sooner than a frame
// after the last one; how long until a picture held back may be shown (0: none
// is held).
std::int64_t WindowFrontEnd::present_if_stale(bool busy) {
    // The runner presents before every pause: the first is SDL's time to
    // start, and no wait comes before it.
    open_late();
    if (!exposed_ && !display.stale()) return 0;
    std::int64_t now = runner.clock().elapsed_ns();
    if (changed_at_ns_ < 0) changed_at_ns_ = now;
    if (busy) {
        bool settled = game_time_ns() - now >= settled_ns || now - changed_at_ns_ >= frame_ns;
        if (!settled) return 0;
        if (now - presented_at_ns_ < frame_ns) return presented_at_ns_ + frame_ns - now;
    }
    bool shown = display.present(exposed_);
    exposed_ = false;
    std::int64_t changed_at = changed_at_ns_;
    changed_at_ns_ = -1;
    if (!shown) return 0;
    presented_at_ns_ = now;
    if (frame_log) {
        std::int64_t steady = steady_now_ns();
        std::fprintf(frame_log, "%lld %lld %lld %c\n", static_cast<long long>(steady),
                     static_cast<long long>(game_time_ns()), static_cast<long long>(steady - (now - changed_at)),
                     busy ? 'b' : 'w');
    }
    return 0;
}

void WindowFrontEnd::wait_to_join() {
    // The game has not begun: nothing waits for what the start left.
    if (gamepad_keys_) finish_start_up(no_timeout_ns);
    SDL_Event event;
    // Asleep until the window has news, or the link pushes the title's event.
    for (bool more = SDL_WaitEvent(&event) != 0; more; more = SDL_PollEvent(&event) != 0)
        if (event.type == SDL_QUIT || event.type == SDL_SYSWMEVENT || event.type == SDL_WINDOWEVENT ||
            event.type == RoomTitle::event_type())
            handle(event);
    if (window_taken_away()) throw ProgramEnd{status_normal, ""};
    if (exposed_) display.present(true);
    exposed_ = false;
}

// Shows why the program ends, white on black, until a key or the window closes.
void WindowFrontEnd::show_failure(const std::string& message) {
    // The game may fail before its first pause, SDL not yet started.
    try {
        open_late();
    } catch (const ProgramEnd&) {
        return;
    }
    ::show_failure(message);
    display.present(true);
    SDL_Event event;
    while (!window_taken_away()) {
        if (!SDL_WaitEventTimeout(&event, 250)) continue;
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) return;
        if (event.type == SDL_WINDOWEVENT) display.present(true);
    }
}

// Plays the room of --join: the player's keys go to the server while the
// keyboard is this seat's; the title says whose turn it is, a key refused
// and a link lost, and each turn and refusal is said once on stderr too.
ProgramEnd play_room(const Options& options, WindowFrontEnd& front_end) {
    RoomTitle title(options.join_url.substr(options.join_url.rfind('/') + 1));
    front_end.room = &title;
    front_end.display.set_title(title.text());
    LinkWatch watch;
    watch.heard = [] { RoomTitle::wake(); };
    watch.lost = [&title](std::int64_t pause_ms) { title.lost(pause_ms); };
    watch.back = [&title] { title.back(); };
    watch.while_joining = [&front_end] { front_end.wait_to_join(); };
    ProgramEnd end;
    try {
        end = play_in_room(options, watch, [&](RoomLink& link, const RoomView& view, std::FILE* record) {
            title.joined(view.seat);
            std::string said_refused;
            std::int64_t refused_at_ns = 0;
            LiveJoinedFrontEnd::Shown shown;
            shown.turn = [&](int keyboard_seat, int player) {
                const std::string text = turn_text(view.seat, keyboard_seat, player);
                title.turn(text);
                tell_on_stderr(text);
                said_refused.clear();
            };
            // Said once, and again only after a while.
            shown.refused = [&](int keyboard_seat) {
                const std::string text = refused_text(view.seat, keyboard_seat);
                title.refused(text);
                if (text == said_refused && steady_now_ns() - refused_at_ns < 2000 * millisecond_ns) return;
                said_refused = text;
                refused_at_ns = steady_now_ns();
                tell_on_stderr(text);
            };
            LiveJoinedFrontEnd joined(front_end.runner, link, view, record, shown);
            ProgramEnd played = run_joined_game(joined);
            front_end.runner.take_keys_with(nullptr);
            return played;
        });
    } catch (const ProgramEnd& thrown) {
        front_end.runner.take_keys_with(nullptr);
        end = thrown;
    }
    front_end.room = nullptr;
    return end;
}

}  // namespace

int run_window(const Options& options) {
    std::optional<ReplayFrontEnd> replay;
    if (!options.replay_path.empty()) replay.emplace(ReplayReader(options.input_text, options.replay_path));
    WindowFrontEnd front_end;
    front_end.settings_file = settings_path();
    front_end.kept = read_settings(front_end.settings_file);
    Settings run = overlay(front_end.kept, options.settings);
    front_end.volume = run.volume.value_or(default_volume);
    front_end.muted = run.muted.value_or(false);
    front_end.speaker.set_volume(front_end.muted ? 0 : front_end.volume);
    front_end.bindings.take(run, front_end.settings_file);
    watch_x_connection();
    ViewSettings view = view_of(run, options.scale);
    // A window of our own shows at once; SDL starts at the game's first
    // pause. Without one, SDL makes the window, before the game's clock.
    // A room's window shows its title from the start.
    front_end.open_at_first_pause(view, !options.mute);
    if (!front_end.display.map_early(view) || !options.join_url.empty()) {
        try {
            front_end.open_late();
        } catch (const ProgramEnd& end) {
            SDL_Quit();
            return end.status;
        }
    }
    front_end.leave_for_later(!replay);
    front_end.gamepads.bind(front_end.bindings.buttons());
    front_end.gamepads.press_with([&front_end](const Key& key) { front_end.runner.press(key); });
    if (const char* path = SDL_getenv("KEGLARIX_FRAME_LOG")) front_end.frame_log = std::fopen(path, "w");
    front_end.start();
    if (replay) front_end.runner.play_replay(&*replay, false);
    ProgramEnd end = !options.join_url.empty()
                         ? play_room(options, front_end)
                         : run_replay_or_play(options, replay ? &*replay : nullptr, front_end.runner);
    report_end(end);
    if (!end.message.empty()) front_end.show_failure(end.message);
    if (front_end.frame_log) std::fclose(front_end.frame_log);
    front_end.speaker.close();
    front_end.gamepads.close();
    detach_front_end();
    if (window_taken_away()) return end.status;
    front_end.display.close();
    SDL_Quit();
    return end.status;
}
