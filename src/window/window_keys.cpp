// The window's keyboard: SDL key presses and typed text as the PC delivers them.
#include "window/window.h"

std::optional<Key> key_of_keydown(const SDL_KeyboardEvent& event) {
    // The keypad's arrows are arrows only while Num Lock is off; with it on
    // they type digits, which come through text input.
    bool keypad_arrows = (event.keysym.mod & KMOD_NUM) == 0;
    switch (event.keysym.scancode) {
    case SDL_SCANCODE_UP: return Key{0, scan_up};
    case SDL_SCANCODE_DOWN: return Key{0, scan_down};
    case SDL_SCANCODE_LEFT: return Key{0, scan_left};
    case SDL_SCANCODE_RIGHT: return Key{0, scan_right};
    case SDL_SCANCODE_KP_8: return keypad_arrows ? std::optional<Key>(Key{0, scan_up}) : std::nullopt;
    case SDL_SCANCODE_KP_2: return keypad_arrows ? std::optional<Key>(Key{0, scan_down}) : std::nullopt;
    case SDL_SCANCODE_KP_4: return keypad_arrows ? std::optional<Key>(Key{0, scan_left}) : std::nullopt;
    case SDL_SCANCODE_KP_6: return keypad_arrows ? std::optional<Key>(Key{0, scan_right}) : std::nullopt;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return Key{13, 28};
    case SDL_SCANCODE_ESCAPE: return Key{27, 1};
    case SDL_SCANCODE_BACKSPACE: return Key{8, 14};
    default: return std::nullopt;
    }
}

void press_typed_text(const char* utf8) {
    std::string_view text(utf8);
    for (std::size_t at = 0; at < text.size();)
        if (auto key = typed_key(next_code_point(text, at))) press_key(*key);
}
