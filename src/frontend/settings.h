// What the window keeps between runs: the settings file, and the view of the
// PC's picture it gives.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the window shows the PC's picture.
struct ViewSettings {
    int scale = 0;              // window N x 320 x 240; 0: as below
    int width = 0, height = 0;  // the window's size; 0: the largest multiple that fits
    bool fullscreen = false;
    bool integer_scaling = false;  // whole multiples only
    bool square_pixels = false;    // 320 x 200 instead of 4:3
};

// What the window keeps between runs, or what a command line gave for one
// run; each is empty where nothing was said.
struct Settings {
    std::optional<int> width{}, height{};
    std::optional<bool> fullscreen{}, integer_scaling{}, square_pixels{};
    std::optional<int> volume{};  // 0 to 100
    std::optional<bool> muted{};  // the window's mute key
    // Keys of the keyboard and buttons of a gamepad bound to the game's keys
    // and the window's mute key: by setting ("key_up", "pad_enter", "key_mute"),
    // the key's or button's name as SDL spells it ("W", "Alt+M", "leftshoulder").
    std::map<std::string, std::string> bindings{};
};

inline constexpr int default_volume = 100;

// The keys of the game a player may bind a key or a gamepad's button to, by
// the setting's name after "key_" or "pad_", and the PC's key by its script
// name; the window's own mute key is "key_mute" beside them.
struct BindableKey {
    const char* action;
    const char* key_name;
};
inline constexpr BindableKey bindable_keys[] = {
    {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"}, {"enter", "Enter"}, {"esc", "Esc"},
    {"y", "y"},   {"n", "n"},       {"s", "s"},       {"c", "c"},         {"p", "p"},
};

// The settings file, keglarix.conf in the config directory; empty without one.
std::filesystem::path settings_path();
// The settings a file's text holds. A line that is not a setting it knows, or
// a size given by width or height alone, is passed over, with "line N: what
// is wrong" added to the problems when they are asked for. Comments start a
// line, or follow a value after a blank.
Settings parse_settings(std::string_view text, std::vector<std::string>* problems = nullptr);
// The file's text for the settings: every one, with its default where unset.
std::string settings_text(const Settings& settings);
// Reads the settings file: nothing when it is missing; one that cannot be
// read (not a regular file, or too long to be one) is named in one line on
// stderr and ignored, and so is each bad line, alone.
Settings read_settings(const std::filesystem::path& path);
// Puts the settings `changes` holds in the settings file (its folder made when
// missing), each in place of the line that held it or added at its end, read
// afresh under the file's lock: another window's changes and the player's own
// lines stay. It is put in place whole, through a link to where it leads, its
// mode kept. A failure is one line on stderr.
bool write_settings(const std::filesystem::path& path, const Settings& changes);
// The settings with those of `given` in their place where it has them.
Settings overlay(Settings settings, const Settings& given);
// The window's view for the settings and a --scale.
ViewSettings view_of(const Settings& settings, int scale);
