// Turns the font source into the screen's glyph table: make_font FONT.TXT OUT.CPP
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "font_source.h"

namespace {

// The glyph table as C++ source, one line a character with its code and name.
std::string font_table_source(const FontSource& font) {
    std::ostringstream out;
    out << "// The 8 x 8 font of the screen; made by tools/make_font from assets/font.txt,\n"
           "// edit that and build the `font` target rather than editing this file.\n"
           "#include \"screen/pc_internal.h\"\n\n"
           "namespace {\n\n"
           "const std::array<std::array<std::uint8_t, 8>, 256> font = {{\n";
    // Writes all 256 entries in code order, because the generated glyph() indexes the table
    // directly by character.
    for (int code = 0; code < 256; ++code) {
        out << "    {{";
        for (int r = 0; r < 8; ++r) {
            char byte[8];
            // A byte prints as four characters, such as 0x0F, and with the closing null fits the
            // buffer.
            std::snprintf(byte, sizeof byte, "0x%02X", font.glyphs[code][r]);
            out << (r ? ", " : "") << byte;
        }
        const std::string& name = font.names[code];
        // The name lands only in a trailing comment of the generated line and does not affect the
        // table.
        out << "}},  // " << code << ' ' << (name.empty() ? "(fallback)" : name) << '\n';
    }
    out << "}};\n\n"
           "}  // namespace\n\n"
           "// The 8 x 8 glyph of a code-page-437 character: eight rows, bit 7 leftmost.\n"
           "const std::array<std::uint8_t, 8>& glyph(std::uint8_t character) {\n"
           "    return font[character];\n"
           "}\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_font FONT.TXT OUT.CPP\n";
        return 2;
    }
    std::string error;
    // The whole source is parsed before the output is opened, so a faulty font leaves an existing
    // output file untouched.
    auto font = read_font_source(argv[1], error);
    if (!font) {
        std::cerr << "make_font: " << error << '\n';
        return 1;
    }
    // Binary mode keeps the line ends as '\n' on every platform.
    std::ofstream out(argv[2], std::ios::binary);
    out << font_table_source(*font);
    // Flushing brings out write errors still held back by buffering. A failed open is caught here
    // too, as the stream stays in its failed state.
    if (!out.flush()) {
        std::cerr << "make_font: " << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
