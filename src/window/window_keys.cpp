// The window's keyboard: SDL key presses and typed text as the PC delivers them.
#include "window/window.h"

// SDL's scan codes are the USB usages the keyboard table names keys by.
static_assert(SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_RETURN2 == 158 && SDL_SCANCODE_F1 == 58 &&
              SDL_SCANCODE_F10 == 67 && SDL_SCANCODE_UP == 82 && SDL_SCANCODE_KP_ENTER == 88 &&
              SDL_SCANCODE_KP_1 == 89 && SDL_SCANCODE_KP_PERIOD == 99);

std::optional<Key> key_of_keydown(const SDL_KeyboardEvent& event) {
    const SDL_Keycode letter = event.keysym.sym;
    const Uint16 held = event.keysym.mod;
    bool control = (held & KMOD_CTRL) != 0 && (held & KMOD_ALT) == 0;
    if (control && letter >= SDLK_a && letter <= SDLK_z) return control_key(static_cast<char>(letter));
    const BoardKey* key = board_key_at(event.keysym.scancode);
    // With Num Lock on the keypad types digits, which come through text input.
    if (!key || (key->keypad && (held & KMOD_NUM) != 0)) return std::nullopt;
    return pc_key_of(*key, {(held & KMOD_SHIFT) != 0, (held & KMOD_CTRL) != 0, (held & KMOD_ALT) != 0});
}

std::vector<Key> typed_text_keys(const char* utf8) {
    std::vector<Key> keys;
    std::string_view text(utf8);
    for (std::size_t at = 0; at < text.size();)
        if (auto key = typed_key(next_code_point(text, at))) keys.push_back(*key);
    return keys;
}

void press_typed_text(const char* utf8) {
    for (const Key& key : typed_text_keys(utf8)) press_key(key);
}
