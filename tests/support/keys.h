// The PC's keys by name, as its keyboard delivers them, for the tests to press.
#pragma once

#include <cstdint>

#include "screen/pc.h"

// An ordinary character with no scan code (as typed text comes), and an
// extended key by its scan code.
inline Key key(char character) {
    return Key{static_cast<std::uint8_t>(character), 0};
}
inline Key extended(std::uint8_t scan) {
    return Key{0, scan};
}

inline Key enter_key() {
    return Key{13, 28};
}
inline Key esc_key() {
    return Key{27, 1};
}
inline Key backspace_key() {
    return Key{8, 14};
}
inline Key tab_key() {
    return Key{9, 15};
}
inline Key space_key() {
    return Key{32, 57};
}
inline Key up_key() {
    return extended(scan_up);
}
inline Key down_key() {
    return extended(scan_down);
}
inline Key left_key() {
    return extended(scan_left);
}
inline Key right_key() {
    return extended(scan_right);
}
