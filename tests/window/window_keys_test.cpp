// The window's keyboard: SDL key presses and typed text as the PC's keys.
#ifdef KEGLARIX_WINDOW
#include <gtest/gtest.h>

#include <sstream>

#include "window/window.h"
#include "test_files.h"
#include "test_pc.h"

namespace {

// Builds the key-down event that both table tests hand to key_of_keydown. The event starts zeroed,
// so for anything but a letter the key code stays 0 and only the scancode and modifiers tell the
// key. For a letter the code is its distance from A: SDL_SCANCODE_C lies 2 after A, which gives
// SDLK_c.
SDL_KeyboardEvent press_of(SDL_Scancode code, Uint16 modifiers = KMOD_NONE) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.keysym.scancode = code;
    event.keysym.mod = modifiers;
    // The letters of a US layout; nothing else here needs its key code.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) event.keysym.sym = SDLK_a + (code - SDL_SCANCODE_A);
    return event;
}

// A row with nullopt expects key_of_keydown to give no key. The function keys run in blocks of ten
// codes: F1 to F10 start at 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt, so F10 with
// Ctrl is 94 + 9 = 103. With Alt and Shift together, Alt decides. A letter with Ctrl carries its
// place in the alphabet as the character, 3 for C, beside its scan code.
TEST(WindowKeys, EveryKeyOfThePcsKeyboardReachesItAsThePcDeliversIt) {
    struct Case {
        SDL_Scancode code;
        Uint16 modifiers;
        std::optional<Key> key;
    } cases[] = {
        {SDL_SCANCODE_UP, KMOD_NONE, up_key()},
        {SDL_SCANCODE_DOWN, KMOD_NONE, down_key()},
        {SDL_SCANCODE_LEFT, KMOD_NONE, left_key()},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, right_key()},
        {SDL_SCANCODE_KP_8, KMOD_NONE, up_key()},
        {SDL_SCANCODE_KP_2, KMOD_NONE, down_key()},
        {SDL_SCANCODE_KP_4, KMOD_NONE, left_key()},
        {SDL_SCANCODE_KP_6, KMOD_NONE, right_key()},
        {SDL_SCANCODE_KP_8, KMOD_NUM, std::nullopt},  // a digit, typed as text
        {SDL_SCANCODE_RETURN, KMOD_NONE, enter_key()},
        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, enter_key()},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, esc_key()},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, backspace_key()},
        {SDL_SCANCODE_A, KMOD_NONE, std::nullopt},  // typed as text
        {SDL_SCANCODE_TAB, KMOD_NONE, tab_key()},
        {SDL_SCANCODE_F1, KMOD_NONE, extended(59)},
        {SDL_SCANCODE_F10, KMOD_NONE, extended(68)},
        {SDL_SCANCODE_F1, KMOD_LSHIFT, extended(84)},
        {SDL_SCANCODE_F10, KMOD_RSHIFT, extended(93)},
        {SDL_SCANCODE_F1, KMOD_LCTRL, extended(94)},
        {SDL_SCANCODE_F10, KMOD_RCTRL, extended(103)},
        {SDL_SCANCODE_F1, KMOD_LALT, extended(104)},
        {SDL_SCANCODE_F10, KMOD_LALT | KMOD_LSHIFT, extended(113)},
        {SDL_SCANCODE_HOME, KMOD_NONE, extended(71)},
        {SDL_SCANCODE_HOME, KMOD_LSHIFT, extended(71)},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, extended(73)},
        {SDL_SCANCODE_END, KMOD_NONE, extended(79)},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, extended(81)},
        {SDL_SCANCODE_INSERT, KMOD_NONE, extended(82)},
        {SDL_SCANCODE_DELETE, KMOD_NONE, extended(83)},
        {SDL_SCANCODE_KP_7, KMOD_NONE, extended(71)},
        {SDL_SCANCODE_KP_3, KMOD_NONE, extended(81)},
        {SDL_SCANCODE_KP_0, KMOD_NONE, extended(82)},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, extended(83)},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, std::nullopt},  // the point, typed as text
        {SDL_SCANCODE_A, KMOD_LCTRL, Key{1, 30}},
        {SDL_SCANCODE_C, KMOD_RCTRL, Key{3, 46}},
        {SDL_SCANCODE_Z, KMOD_LCTRL, Key{26, 44}},
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL, std::nullopt},  // a shift key alone is no key
        {SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},     // the window's own
        {SDL_SCANCODE_F12, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) {
        auto key = key_of_keydown(press_of(c.code, c.modifiers));
        // Must stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(key.has_value(), c.key.has_value()) << SDL_GetScancodeName(c.code);
        // Both are empty here, as the row expects, so there is nothing to compare.
        if (!key) continue;
        EXPECT_EQ(key->character, c.key->character) << SDL_GetScancodeName(c.code);
        EXPECT_EQ(key->scan, c.key->scan) << SDL_GetScancodeName(c.code);
    }
}

// The keys the page's test presses too (tests/support/keyboard_keys.txt): the
// window gives each the same code.
TEST(WindowKeys, GivesTheKeysOfTheTableThePageIsCheckedAgainst) {
    std::istringstream table(
        read_file(std::filesystem::path(KEGLARIX_SOURCE_DIR) / "tests/support/keyboard_keys.txt"));
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> field;
        std::istringstream fields(line);
        // An empty field between two commas still counts, so a row without modifiers keeps its six
        // fields; an empty one at the very end of the line would be lost.
        for (std::string f; std::getline(fields, f, ',');) field.push_back(f);
        ASSERT_EQ(field.size(), 6u) << line;
        const SDL_Scancode code = SDL_GetScancodeFromName(field[2].c_str());
        ASSERT_NE(code, SDL_SCANCODE_UNKNOWN) << line;
        Uint16 modifiers = KMOD_NONE;
        // Looks for each name anywhere in the field, so one field can name several modifiers at
        // once.
        if (field[3].find("Shift") != std::string::npos) modifiers |= KMOD_LSHIFT;
        if (field[3].find("Ctrl") != std::string::npos) modifiers |= KMOD_LCTRL;
        if (field[3].find("Alt") != std::string::npos) modifiers |= KMOD_LALT;
        auto key = key_of_keydown(press_of(code, modifiers));
        ASSERT_TRUE(key) << line;
        EXPECT_EQ(key->character, std::stoi(field[4])) << line;
        EXPECT_EQ(key->scan, std::stoi(field[5])) << line;
        ++rows;
    }
    // Without this, a table holding only comments or blank lines would pass with nothing checked.
    EXPECT_GT(rows, 30);
}

TEST(WindowKeys, TypedTextGoesInAsCodePage437AndAFullQueueDropsTheRest) {
    start_test_pc();
    press_typed_text(
        "J\xC3\xBC"
        "r\xE2\x82\xAC");  // "Jür€": the euro sign has no place in the code page
    // Four characters were typed and three wait: the euro sign is left out without stopping the r
    // after it.
    ASSERT_EQ(keys_waiting(), 3u);
    EXPECT_EQ(waiting_keys()[0].character, 'J');
    EXPECT_EQ(waiting_keys()[1].character, unicode_to_cp437(U'\u00FC'));
    EXPECT_EQ(waiting_keys()[2].character, 'r');

    press_typed_text("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(keys_waiting(), std::size_t(key_queue_capacity));
    // Three keys were waiting already, so capacity - 3 letters fit, and the last is that many less
    // one after 'a'. With room for 15, twelve letters would go in, ending at 'a' + 11, the l.
    EXPECT_EQ(waiting_keys().back().character, 'a' + key_queue_capacity - 4);
}

}  // namespace
#endif
