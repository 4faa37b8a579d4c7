// The keys and buttons bound in the settings file, as the window takes them.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include "keys.h"
#include "window/window.h"

namespace {

SDL_Keysym keysym(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    SDL_Keysym pressed{};
    pressed.sym = key;
    pressed.mod = modifiers;
    return pressed;
}

std::string bound_name(const Key& key) {
    return std::to_string(key.character) + "/" + std::to_string(key.scan);
}

// The key a press is bound to as "character/scan", or "none".
std::string bound(const Bindings& bindings, const SDL_Keysym& pressed) {
    std::optional<Key> key = bindings.key_for(pressed);
    return key ? bound_name(*key) : "none";
}

TEST(WindowBindings, KeysAndButtonsPressTheGamesKeysAndABadNameKeepsTheDefault) {
    Settings settings = parse_settings(
        "key_up = W\nkey_enter = space\nkey_y = Ctrl+J\nkey_esc = Keypad 0\nkey_mute = Alt+Q\n"
        "pad_enter = leftshoulder\npad_n = A\nkey_down = NoSuchKey\npad_up = nosuchbutton\n");
    Bindings bindings;
    testing::internal::CaptureStderr();
    bindings.take(settings, "/home/ann/.config/keglarix/keglarix.conf");
    std::string err = testing::internal::GetCapturedStderr();

    struct Case {
        SDL_Keysym pressed;
        std::string key;
    } cases[] = {
        {keysym(SDLK_w), bound_name(up_key())},
        {keysym(SDLK_w, KMOD_LSHIFT), bound_name(up_key())},  // Shift makes no difference
        {keysym(SDLK_w, KMOD_LCTRL), "none"},                 // Ctrl+W stays the control key
        {keysym(SDLK_SPACE), bound_name(enter_key())},
        {keysym(SDLK_j, KMOD_RCTRL), bound_name(key('y'))},
        {keysym(SDLK_j), "none"},
        {keysym(SDLK_KP_0), bound_name(esc_key())},
        {keysym(SDLK_DOWN), "none"},  // its own key, as the PC's keyboard gives it
    };
    for (const Case& c : cases) EXPECT_EQ(bound(bindings, c.pressed), c.key) << SDL_GetKeyName(c.pressed.sym);
    EXPECT_TRUE(bindings.mutes(keysym(SDLK_q, KMOD_LALT)));
    EXPECT_FALSE(bindings.mutes(keysym(SDLK_m, KMOD_LALT)));
    EXPECT_TRUE(Bindings{}.mutes(keysym(SDLK_m, KMOD_RALT)));  // unbound: Alt+M
    EXPECT_FALSE(Bindings{}.mutes(keysym(SDLK_m)));

    ASSERT_EQ(bindings.buttons().size(), 2u);
    for (const auto& [button, key] : bindings.buttons()) {
        if (button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) EXPECT_EQ(key.character, enter_key().character);
        else EXPECT_EQ(button, SDL_CONTROLLER_BUTTON_A);
    }
    // Each bad name one line naming the file and the setting.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("keglarix: /home/ann/.config/keglarix/keglarix.conf: key_down=NoSuchKey: SDL knows no key"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("pad_up=nosuchbutton: SDL knows no gamepad button"), std::string::npos) << err;
}

}  // namespace
#endif
