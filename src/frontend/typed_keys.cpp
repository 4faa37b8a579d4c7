// Typed characters: UTF-8 text turned into the code-page-437 keys that type it.
#include "frontend/frontend.h"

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
