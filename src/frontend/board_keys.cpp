// The keyboard's keys that are the PC's, by their place on the keyboard.
#include "frontend/board_keys.h"

#include "frontend/script.h"

namespace {

// The USB usages are those of the keyboard page; the return key beside the
// keypad of some keyboards (usage 158) has no name in a browser.
constexpr BoardKey keys[] = {
    {40, "Enter", "Enter"},
    {158, nullptr, "Enter"},
    {88, "NumpadEnter", "Enter"},
    {41, "Escape", "Esc"},
    {42, "Backspace", "Backspace"},
    {43, "Tab", "Tab"},
    {82, "ArrowUp", "Up"},
    {81, "ArrowDown", "Down"},
    {80, "ArrowLeft", "Left"},
    {79, "ArrowRight", "Right"},
    {74, "Home", "Home"},
    {77, "End", "End"},
    {75, "PageUp", "PgUp"},
    {78, "PageDown", "PgDn"},
    {73, "Insert", "Ins"},
    {76, "Delete", "Del"},
    {58, "F1", "F1"},
    {59, "F2", "F2"},
    {60, "F3", "F3"},
    {61, "F4", "F4"},
    {62, "F5", "F5"},
    {63, "F6", "F6"},
    {64, "F7", "F7"},
    {65, "F8", "F8"},
    {66, "F9", "F9"},
    {67, "F10", "F10"},
    // The keypad's keys that move, while Num Lock is off.
    {96, "Numpad8", "Up", true},
    {90, "Numpad2", "Down", true},
    {92, "Numpad4", "Left", true},
    {94, "Numpad6", "Right", true},
    {95, "Numpad7", "Home", true},
    {89, "Numpad1", "End", true},
    {97, "Numpad9", "PgUp", true},
    {91, "Numpad3", "PgDn", true},
    {98, "Numpad0", "Ins", true},
    {99, "NumpadDecimal", "Del", true},
};

// The scan codes of F1 and F10, and where F1's code lies with Shift, Ctrl and Alt.
constexpr std::uint8_t scan_f1 = 59, scan_f10 = 68;
constexpr std::uint8_t shift_f1 = 84, ctrl_f1 = 94, alt_f1 = 104;

}  // namespace

std::span<const BoardKey> board_keys() {
    return keys;
}

const BoardKey* board_key_at(int usage) {
    for (const BoardKey& key : keys)
        if (key.usage == usage) return &key;
    return nullptr;
}

Key pc_key_of(const BoardKey& key, KeyModifiers held) {
    Key pc = *key_by_name(key.name);
    if (pc.character != 0 || pc.scan < scan_f1 || pc.scan > scan_f10) return pc;
    const int first = held.alt ? alt_f1 : held.ctrl ? ctrl_f1 : held.shift ? shift_f1 : scan_f1;
    return Key{0, static_cast<std::uint8_t>(first + pc.scan - scan_f1)};
}
