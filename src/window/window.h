// The SDL2 window front end's parts: the picture, the keys and the speaker.
// Only the window*.cpp files include SDL; the game never sees it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "frontend/board_keys.h"
#include "frontend/frontend.h"
#include "frontend/picture_file.h"
#include "frontend/real_time.h"
#include "frontend/replay.h"
#include "frontend/script.h"
#include "frontend/settings.h"
#include "frontend/tone_synth.h"
#include "frontend/user_files.h"
#include "window/window_x11.h"

// The samples a second the speaker plays.
inline constexpr int speaker_sample_rate = 48'000;

// The PC's speaker: the tones the game makes, played through the synthesis
// every live front end shares, on SDL's audio device.
class Speaker {
public:
    // Opens the audio device; false (and one line on stderr) when there is none.
    // The tones sound at the clock's game time, a little behind it; without a
    // clock the samples themselves are the timeline, from the first tone.
    bool open(const PaceClock* clock);
    void close();
    bool playing() const { return on_; }
    // Whether the device is paused or closed, as it is while no tone is due.
    bool paused() const { return on_ && (device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PAUSED); }
    // Whether the device is closed, as it is once no tone has been due a while.
    bool closed() const { return on_ && device_ == 0; }
    // Whether the speaker has nothing more to do before the next tone: none
    // at all, closed, or paused for good (a device kept open).
    bool settled() const { return !on_ || device_ == 0 || (keep_open_ && paused_); }
    // Hands the speaker the tones the game has made since the last call, up
    // to the game time given, and keeps the device running only while a tone
    // is due (closed once none has been due for a second). The sound never
    // runs ahead of that time: a tone not yet made cannot be missed, and a
    // tune is not parted while the game lags.
    void add(const std::vector<Tone>& tones, std::int64_t made_until_ns);
    // Fills an audio buffer; runs on SDL's audio thread.
    void fill(float* samples, int count);
    // How loud the speaker plays, 0 to 100 (100: full loudness).
    void set_volume(int volume);

private:
    bool open_device();
    void wake();

    SDL_AudioDeviceID device_ = 0;
    const PaceClock* clock_ = nullptr;
    ToneQueue incoming_;
    std::atomic<float> volume_{1.0f};
    // How many hand-overs there have been, and the count the audio thread had
    // seen when it last ran out of tones: equal, and nothing is due.
    std::atomic<std::uint64_t> handed_{0}, idle_after_{~0ULL};
    std::atomic<std::int64_t> made_until_ns_{0};
    bool on_ = false;         // opened: the game has a speaker
    bool keep_open_ = false;  // never closed while idle
    bool paused_ = false;
    Uint64 paused_at_ms_ = 0;
    // Owned by the audio thread while the device is open: the synthesis, and
    // the tones it has no room for yet.
    ToneSynth synth_{speaker_sample_rate};
    std::deque<Tone> waiting_;
};

// A key of the keyboard pressed with Alt, Ctrl, both or neither (Shift
// makes no difference).
struct KeyChord {
    SDL_Keycode key = SDLK_UNKNOWN;
    bool alt = false, control = false;
    bool matches(const SDL_Keysym& keysym) const;
};

// The keys and buttons the player bound in the settings file: a bound key
// presses the game's key beside the key's own, a bound button instead of its
// own; the mute key is Alt+M unless bound.
class Bindings {
public:
    // Takes the settings' bindings; one naming no key or button SDL knows is
    // one line on stderr (naming the file), and the default stays.
    void take(const Settings& settings, const std::filesystem::path& file);
    // The game's key an SDL key press is bound to, if any.
    std::optional<Key> key_for(const SDL_Keysym& keysym) const;
    bool mutes(const SDL_Keysym& keysym) const { return mute_.matches(keysym); }
    const std::vector<std::pair<SDL_GameControllerButton, Key>>& buttons() const { return buttons_; }

private:
    std::vector<std::pair<KeyChord, Key>> keys_;
    KeyChord mute_{SDLK_m, true, false};
    std::vector<std::pair<SDL_GameControllerButton, Key>> buttons_;
};

// Game controllers as the PC's keys: the D-pad and left stick as the arrows
// (repeating while held), A and Start as Enter, B and Back as Esc, Y and X as
// the keys Y and N. Controllers may come and go while the game runs.
class Gamepads {
public:
    // Starts SDL's game controllers; those present are announced as events.
    // Without `taking_keys` (a replay plays) nothing is pressed.
    void open(bool taking_keys);
    // Whether the pads' keys go to the game now (not while it is held).
    void take_keys(bool taking_keys) { taking_keys_ = taking_keys; }
    // Where the pads' keys go (else straight into the PC's queue): the
    // runner's press, which hands them to a room's client.
    void press_with(std::function<void(const Key&)> press) { press_ = std::move(press); }
    // Buttons that press another key of the game than their own (an arrow
    // repeats while held, as the D-pad's do).
    void bind(const std::vector<std::pair<SDL_GameControllerButton, Key>>& buttons) { bound_ = buttons; }
    void close();
    // Takes a controller event; false when it is none.
    bool handle(const SDL_Event& event, std::int64_t now_ns);
    // Presses the held arrow again when it is due; how long until the next
    // time it is, or -1 when no arrow is held.
    std::int64_t repeat(std::int64_t now_ns);
    // Looks for controllers plugged in or out when it is due, on the steady
    // clock; how long until it is next due, or -1 when only a change of the
    // system's input devices will tell.
    std::int64_t look_for_devices(std::int64_t steady_ns);

private:
    void unplug(SDL_JoystickID which, std::int64_t now_ns);
    void button(Uint8 button, bool down, std::int64_t now_ns);
    void stick(Uint8 axis, Sint16 value, std::int64_t now_ns);
    void hold(std::int64_t now_ns);
    void press(const Key& key) const;

    void poll_devices();

    bool started_ = false, taking_keys_ = true;
    std::function<void(const Key&)> press_;
    // SDL's own look for controllers, every 3 s, is off while none is open:
    // a thread of ours sleeps until the system's input devices change and
    // tells with an event of this type; the look follows at once, and a few
    // times after, for the device's rules to have run.
    std::uint32_t devices_changed_ = 0;
    bool devices_seen_changing_ = false;
    std::vector<std::int64_t> looks_due_ns_;
    std::shared_ptr<struct DeviceWatch> watch_;
    std::vector<std::pair<SDL_GameControllerButton, Key>> bound_;
    std::vector<SDL_GameController*> controllers_;
    std::optional<Key> pad_arrow_, stick_arrow_, held_;
    int stick_x_ = 0, stick_y_ = 0;
    std::int64_t next_repeat_ns_ = 0;
};

// A PC key for an SDL key press: the keys that type no character (Enter,
// Esc, Backspace, Tab, the arrows, Home, End, PgUp, PgDn, Ins, Del, F1..F10,
// the keypad's with Num Lock off) and Ctrl with a letter; typed characters
// come through text input instead.
std::optional<Key> key_of_keydown(const SDL_KeyboardEvent& event);
// The PC's keys for the characters of a text-input event (code page 437;
// characters it lacks are left out).
std::vector<Key> typed_text_keys(const char* utf8);
// Puts them into the key queue (a full queue drops them).
void press_typed_text(const char* utf8);

// Where the picture goes in a window's output: the largest frame of the view's
// shape (4:3, or 16:10 for square pixels) that fits, centred; black around it.
SDL_Rect picture_frame(int output_width, int output_height, const ViewSettings& view);

// One axis of the software path's sharp scaling: for each output pixel the
// two source pixels it blends and the weight of the second (of 256).
struct ScaleAxis {
    int source = 0, output = 0;
    std::vector<std::uint16_t> first, second, weight;
    void make(int source_size, int output_size);
    // The output range [begin, end) drawn from source range [from, to).
    std::pair<int, int> touched(int from, int to) const;
};

// The picture as the window shows it, for screenshots: 1280 x 960 at 4:3
// (1280 x 800 with square pixels), scaled sharply as on the screen.
Picture picture_as_seen(const Picture& picture, const ViewSettings& view);

// The smallest rectangle of the pixels that differ between two pictures of
// one size; w is 0 when none does.
SDL_Rect changed_area(const std::vector<std::uint32_t>& before, const Picture& after);

// The window's icon, the desktop entry's picture drawn at build time: ARGB
// pixels at each of several sizes, smallest first; and the window showing them.
struct IconImage {
    int size;
    const std::uint32_t* pixels;  // size x size
};
std::span<const IconImage> icon_images();
void show_icon(SDL_Window* window);

// A note of the window's own as a picture: its text in the PC's letters,
// white on black with a margin; and where it goes over a frame of the window.
Picture note_picture(const std::string& text);
SDL_Rect note_area(const SDL_Rect& frame, int note_width, int note_height);

// What the window's title says of the room it plays in: the room, this
// client's seat, whose turn it is or a key refused, and a link lost. Any
// thread may tell it; each change sends the window an event of its own type,
// at which the window's thread shows text().
class RoomTitle {
public:
    explicit RoomTitle(std::string code) : code_(std::move(code)) {}
    static Uint32 event_type();
    void joined(int seat);
    // A new turn says nothing more of a key refused.
    void turn(const std::string& text);
    void refused(const std::string& text);
    void lost(std::int64_t pause_ms);
    void back();
    // Wakes the window, the title unchanged (news of the room came).
    static void wake();
    std::string text() const;

private:
    void change(std::string RoomTitle::*part, std::string text);

    mutable std::mutex mutex_;
    std::string code_;
    std::string seat_, turn_, refused_, link_;
};

// Where no D-Bus session bus is named or at its usual place, D-Bus looks for
// one on the X display through its dbus-launch program (a fork and a search
// of PATH, in SDL's start); where no such program is installed that can only
// fail, and D-Bus is told at once that there is no bus. Call before SDL starts.
void forgo_hopeless_bus_search();

// The window, its renderer and the textures the picture travels through (or,
// with no renderer, the window's surface the software path draws on).
class Display {
public:
    // Maps a window of our own before SDL starts, where it can (see
    // window_x11.h); open() then hands it to SDL. Whether it mapped one.
    bool map_early(const ViewSettings& view);
    // Opens the window; false (with a message on stderr) when no display opens.
    bool open(const ViewSettings& view);
    // Gives the open window the game's icon.
    void show_icon() const { ::show_icon(window_); }
    // Between a window and the whole desktop; the game sees nothing of it.
    void toggle_fullscreen();
    bool fullscreen() const;
    // Shows the picture another way from the next present on.
    void change_view(const ViewSettings& view);
    void close();
    // Shows the PC's picture scaled to the window at 4:3: always, or only when
    // it differs from the one shown. Whether it showed it.
    bool present(bool always);
    // Whether the picture differs from the one last shown.
    bool stale() const;
    const ViewSettings& view() const { return view_; }
    // A note over the picture's corner from the next present on, or none.
    void show_note(const std::string& text);
    void hide_note();
    void set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }
    // Shows or hides the mouse pointer over the window.
    void show_pointer(bool shown);
    // Asks, without waiting, whether another client has destroyed the window
    // (window_taken_away says so once the answer has come in).
    void ask_still_there() const { ask_whether_window_is_there(window_); }

private:
    SDL_Rect draw_note(const SDL_Rect& frame);
    bool present_whole(bool always);
    bool present_blink();
    bool send_to_texture(const SDL_Rect* area);
    bool make_texture(SDL_Texture*& texture, int width, int height, int access);
    void draw_scaled(SDL_Texture* source, int width, int height);
    void draw_on_surface(const Picture& picture, SDL_Rect area, bool whole);

    ViewSettings view_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;   // the PC's picture, unscaled
    SDL_Texture* enlarged_ = nullptr;  // a whole multiple of it, for sharp scaling
    int picture_width_ = 0, picture_height_ = 0;
    int enlarged_width_ = 0, enlarged_height_ = 0;
    ScaleAxis columns_, rows_;
    Picture shown_;  // as last sent to the window
    std::uint64_t shown_version_ = ~0ULL, shown_drawing_ = ~0ULL;
    std::int64_t shown_at_ns_ = 0;
    std::vector<std::uint32_t> note_pixels_;
    SDL_Surface* note_ = nullptr;  // over note_pixels_
    SDL_Texture* note_texture_ = nullptr;
    bool pointer_shown_ = true;
    unsigned long early_window_ = 0;
    int early_width_ = 0, early_height_ = 0;
};
