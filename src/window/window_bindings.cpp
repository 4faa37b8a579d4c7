// The keys and gamepad buttons a player bound in the settings file to the
// game's keys and to the window's mute key, by the names SDL gives them.
#include <cstdio>

#include "frontend/script.h"
#include "window/window.h"

namespace {

// SDL's name of a key, with Alt+ or Ctrl+ (or both) before it.
std::optional<KeyChord> chord_named(std::string_view name) {
    KeyChord chord;
    for (bool more = true; more;) {
        more = false;
        for (std::string_view prefix : {"Alt+", "Ctrl+"})
            if (name.size() > prefix.size() && SDL_strncasecmp(name.data(), prefix.data(), prefix.size()) == 0) {
                (prefix == "Alt+" ? chord.alt : chord.control) = true;
                name.remove_prefix(prefix.size());
                more = true;
            }
    }
    chord.key = SDL_GetKeyFromName(std::string(name).c_str());
    if (chord.key == SDLK_UNKNOWN) return std::nullopt;
    return chord;
}

// One line on stderr for a binding that names no key or button SDL knows.
void refuse(const std::filesystem::path& file, const std::string& setting, const std::string& name,
            const char* what) {
    std::fprintf(stderr, "%s: %s: %s=%s: SDL knows no %s of that name; its own stays\n", program_name,
                 file.c_str(), setting.c_str(), name.c_str(), what);
}

}  // namespace

bool KeyChord::matches(const SDL_Keysym& keysym) const {
    return keysym.sym == key && ((keysym.mod & KMOD_ALT) != 0) == alt &&
           ((keysym.mod & KMOD_CTRL) != 0) == control;
}

void Bindings::take(const Settings& settings, const std::filesystem::path& file) {
    for (const auto& [setting, name] : settings.bindings) {
        std::string action = setting.substr(4);
        if (setting == "key_mute") {
            if (auto chord = chord_named(name)) mute_ = *chord;
            else refuse(file, setting, name, "key");
            continue;
        }
        const BindableKey* bindable = nullptr;
        for (const BindableKey& known : bindable_keys)
            if (action == known.action) bindable = &known;
        if (!bindable) continue;
        Key key = *key_by_name(bindable->key_name);
        if (setting.starts_with("key_")) {
            if (auto chord = chord_named(name)) keys_.push_back({*chord, key});
            else refuse(file, setting, name, "key");
        } else {
            SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
            if (button != SDL_CONTROLLER_BUTTON_INVALID) buttons_.push_back({button, key});
            else refuse(file, setting, name, "gamepad button");
        }
    }
}

std::optional<Key> Bindings::key_for(const SDL_Keysym& keysym) const {
    for (const auto& [chord, key] : keys_)
        if (chord.matches(keysym)) return key;
    return std::nullopt;
}
