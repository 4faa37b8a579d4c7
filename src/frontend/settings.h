// What the window keeps between runs: the settings file, and the view of the
// PC's picture it gives.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
// The settings a file's text holds; throws ProgramEnd (status 1) with
// "line N: what is wrong" for a damaged one.
Settings parse_settings(std::string_view text);
// The file's text for the settings: every one, with its default where unset.
std::string settings_text(const Settings& settings);
// Reads the settings file: nothing when it is missing; a file that cannot be
// read or is damaged is named in one line on stderr and ignored.
Settings read_settings(const std::filesystem::path& path);
// Puts the settings file in place whole (its folder made when missing); a
// failure is one line on stderr.
bool write_settings(const std::filesystem::path& path, const Settings& settings);
// The settings with those of `given` in their place where it has them.
Settings overlay(Settings settings, const Settings& given);
// The window's view for the settings and a --scale.
ViewSettings view_of(const Settings& settings, int scale);
