// The PC's keys as front ends press them: UTF-8 text turned into the
// code-page-437 keys that type it, and the other keys by name.
#include <array>

#include "frontend/script.h"

namespace {

struct NamedKey {
    std::string_view name;
    Key key;
};

// The keys that type no character of their own, or none shown: a control
// character, or character 0 and the scan code of an extended key.
constexpr std::array<NamedKey, 25> named_keys{{
    {"Enter", Key{13, 28}},      {"Esc", Key{27, 1}},         {"Backspace", Key{8, 14}},
    {"Tab", Key{9, 15}},         {"Space", Key{32, 57}},      {"Up", Key{0, scan_up}},
    {"Down", Key{0, scan_down}}, {"Left", Key{0, scan_left}}, {"Right", Key{0, scan_right}},
    {"Home", Key{0, 71}},        {"PgUp", Key{0, 73}},        {"End", Key{0, 79}},
    {"PgDn", Key{0, 81}},        {"Ins", Key{0, 82}},         {"Del", Key{0, 83}},
    {"F1", Key{0, 59}},          {"F2", Key{0, 60}},          {"F3", Key{0, 61}},
    {"F4", Key{0, 62}},          {"F5", Key{0, 63}},          {"F6", Key{0, 64}},
    {"F7", Key{0, 65}},          {"F8", Key{0, 66}},          {"F9", Key{0, 67}},
    {"F10", Key{0, 68}},
}};

// The scan code of a letter key, by the rows of the PC's keyboard.
std::uint8_t letter_scan(char upper) {
    constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint8_t row_start[] = {16, 30, 44};
    for (int row = 0; row < 3; ++row)
        if (auto at = rows[row].find(upper); at != std::string_view::npos)
            return static_cast<std::uint8_t>(row_start[row] + at);
    return 0;
}

}  // namespace

std::optional<Key> control_key(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return Key{static_cast<std::uint8_t>(letter - 'A' + 1), letter_scan(letter)};
}

std::optional<Key> key_by_name(std::string_view name) {
    for (const NamedKey& named : named_keys)
        if (name == named.name) return named.key;
    if (name.size() == 6 && name.starts_with("Ctrl+")) return control_key(name[5]);
    std::size_t at = 0;
    if (name.empty()) return std::nullopt;
    char32_t code = next_code_point(name, at);
    if (at != name.size() || code == ' ') return std::nullopt;
    return typed_key(code);
}

char32_t next_code_point(std::string_view text, std::size_t& at) {
    auto byte = static_cast<unsigned char>(text[at++]);
    int extra = byte < 0x80 ? 0 : (byte >> 5) == 6 ? 1 : (byte >> 4) == 14 ? 2 : (byte >> 3) == 30 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) >> 6) != 2) return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return code;
}

std::optional<Key> typed_key(char32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F) return std::nullopt;
    std::uint8_t character = code_point < 0x7F ? static_cast<std::uint8_t>(code_point)
                                               : unicode_to_cp437(code_point);
    if (character < 0x20) return std::nullopt;
    return Key{character, 0};
}
