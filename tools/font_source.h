// Reading the font source: eight rows of '#' and '.' for each code-page-437 code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct FontSource {
    std::array<std::array<std::uint8_t, 8>, 256> glyphs{};  // bit 7 the leftmost pixel
    std::array<std::string, 256> names;                     // empty when not listed
    std::array<std::uint8_t, 8> fallback{};
};

// Reads a font source; on a fault returns nothing and sets `error` to a message
// naming the line.
std::optional<FontSource> read_font_source(const std::string& path, std::string& error);
