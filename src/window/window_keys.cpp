// The window's keyboard: SDL key presses and typed text as the PC delivers them.
#include "window/window.h"

namespace {

struct KeyName {
    SDL_Scancode code;
    const char* name;
};

// The keys that are keys of the PC's keyboard, with the names they go by.
constexpr KeyName pc_key_names[] = {
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_RETURN2, "Enter"},
    {SDL_SCANCODE_KP_ENTER, "Enter"},
    {SDL_SCANCODE_ESCAPE, "Esc"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEUP, "PgUp"},
    {SDL_SCANCODE_PAGEDOWN, "PgDn"},
    {SDL_SCANCODE_INSERT, "Ins"},
    {SDL_SCANCODE_DELETE, "Del"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
};

// The keypad's keys that move, while Num Lock is off; with it on they type
// digits and a point, which come through text input.
constexpr KeyName keypad_names[] = {
    {SDL_SCANCODE_KP_8, "Up"},       {SDL_SCANCODE_KP_2, "Down"}, {SDL_SCANCODE_KP_4, "Left"},
    {SDL_SCANCODE_KP_6, "Right"},    {SDL_SCANCODE_KP_7, "Home"}, {SDL_SCANCODE_KP_1, "End"},
    {SDL_SCANCODE_KP_9, "PgUp"},     {SDL_SCANCODE_KP_3, "PgDn"}, {SDL_SCANCODE_KP_0, "Ins"},
    {SDL_SCANCODE_KP_PERIOD, "Del"},
};

// F1..F10 with Shift, Ctrl or Alt held have scan codes of their own.
std::optional<Key> shifted_function_key(const SDL_Keysym& keysym) {
    if (keysym.scancode < SDL_SCANCODE_F1 || keysym.scancode > SDL_SCANCODE_F10) return std::nullopt;
    int first = (keysym.mod & KMOD_ALT) ? 104 : (keysym.mod & KMOD_CTRL) ? 94 : (keysym.mod & KMOD_SHIFT) ? 84 : 0;
    if (first == 0) return std::nullopt;
    return Key{0, static_cast<std::uint8_t>(first + (keysym.scancode - SDL_SCANCODE_F1))};
}

template <std::size_t n>
std::optional<Key> named_key(const KeyName (&names)[n], SDL_Scancode code) {
    for (const KeyName& named : names)
        if (named.code == code) return key_by_name(named.name);
    return std::nullopt;
}

}  // namespace

std::optional<Key> key_of_keydown(const SDL_KeyboardEvent& event) {
    const SDL_Keycode letter = event.keysym.sym;
    bool control = (event.keysym.mod & KMOD_CTRL) != 0 && (event.keysym.mod & KMOD_ALT) == 0;
    if (control && letter >= SDLK_a && letter <= SDLK_z) return control_key(static_cast<char>(letter));
    if (auto key = shifted_function_key(event.keysym)) return key;
    if (auto key = named_key(pc_key_names, event.keysym.scancode)) return key;
    if ((event.keysym.mod & KMOD_NUM) == 0) return named_key(keypad_names, event.keysym.scancode);
    return std::nullopt;
}

void press_typed_text(const char* utf8) {
    std::string_view text(utf8);
    for (std::size_t at = 0; at < text.size();)
        if (auto key = typed_key(next_code_point(text, at))) press_key(*key);
}
