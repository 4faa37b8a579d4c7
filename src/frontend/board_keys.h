// The keys of a real keyboard that are keys of the PC's, by where they sit:
// one table for every live front end, so that the window and the page give
// the game the same codes for the same keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "screen/pc.h"

// A key's place on the keyboard, as the USB names it (its usage, which is
// SDL's scan code) and as browsers name it (KeyboardEvent.code; none for a
// key browsers have no name for), and the PC's key it is.
struct BoardKey {
    std::uint16_t usage = 0;
    const char* code = nullptr;
    std::string_view name;  // the PC's key by its script name
    bool keypad = false;    // on the keypad: it types instead while Num Lock is on
};

// The modifier keys held with a key.
struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false;
};

std::span<const BoardKey> board_keys();
// The board key at a USB usage (SDL scan code), if it is one of the PC's.
const BoardKey* board_key_at(int usage);
// The PC's key a board key gives with the modifiers held: F1 to F10 with
// Alt, Ctrl or Shift (in that order of precedence) have scan codes of their
// own; the other keys are themselves whatever is held.
Key pc_key_of(const BoardKey& key, KeyModifiers held);
