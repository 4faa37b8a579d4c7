// Reading the font source: eight rows of '#' and '.' for each code-page-437 code.
#include "font_source.h"

#include <cctype>
#include <fstream>
#include <vector>

namespace {

// Blank and comment lines are dropped before parsing, so each kept line carries its own file line
// number for error messages.
struct Line {
    int number;
    std::string text;
};

// One row of pixels as a byte, or nothing when the row is not eight '#' and '.'.
std::optional<std::uint8_t> row_bits(const std::string& row) {
    if (row.size() != 8) return std::nullopt;
    std::uint8_t bits = 0;
    for (char c : row) {
        if (c != '#' && c != '.') return std::nullopt;
        // Shifting left puts the first character in bit 7: "#......." gives 0x80 and ".......#"
        // gives 0x01.
        bits = static_cast<std::uint8_t>((bits << 1) | (c == '#' ? 1 : 0));
    }
    return bits;
}

// The code of a heading such as "65 LATIN CAPITAL LETTER A", -1 for "fallback",
// or nothing when the line is no heading.
std::optional<int> heading_code(const std::string& text, std::string& name) {
    if (text == "fallback") return -1;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // The limit of three digits also keeps std::stoi below from overflowing. The space is
    // required, so a bare "65" is no heading.
    if (digits == 0 || digits > 3 || digits >= text.size() || text[digits] != ' ') return std::nullopt;
    int code = std::stoi(text.substr(0, digits));
    // Codes index arrays of 256 entries, so 256 to 999 must stop here.
    if (code > 255) return std::nullopt;
    name = text.substr(digits + 1);
    return code;
}

}  // namespace

std::optional<FontSource> read_font_source(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::vector<Line> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Only a ';' in the first column marks a comment. Dropping these lines here lets them
        // stand even between the rows of a glyph.
        if (text.empty() || text[0] == ';') continue;
        lines.push_back({number, text});
    }
    FontSource font;
    std::array<bool, 256> listed{};
    bool have_fallback = false;
    // Each record is nine kept lines, a heading and its eight rows, so headings fall at 0, 9, 18.
    // With a row missing, the next heading is taken for a row and the error names that line.
    for (std::size_t i = 0; i < lines.size(); i += 9) {
        const Line& head = lines[i];
        std::string name;
        std::optional<int> code = heading_code(head.text, name);
        auto where = path + ":" + std::to_string(head.number) + ": ";
        if (!code) {
            error = where + "expected a code and a name, or \"fallback\"";
            return std::nullopt;
        }
        // The sign is tested first because the fallback's -1 must not index listed.
        if ((*code < 0 && have_fallback) || (*code >= 0 && listed[*code])) {
            error = where + "character listed twice";
            return std::nullopt;
        }
        std::array<std::uint8_t, 8> rows{};
        for (int r = 0; r < 8; ++r) {
            std::optional<std::uint8_t> bits;
            if (i + 1 + r < lines.size()) bits = row_bits(lines[i + 1 + r].text);
            if (!bits) {
                // When the file ends inside a record there is no line to blame, so the heading's
                // number is given.
                int at = i + 1 + r < lines.size() ? lines[i + 1 + r].number : head.number;
                error = path + ":" + std::to_string(at) + ": expected a row of eight '#' and '.'";
                return std::nullopt;
            }
            rows[r] = *bits;
        }
        if (*code < 0) {
            font.fallback = rows;
            have_fallback = true;
        } else {
            font.glyphs[*code] = rows;
            font.names[*code] = name;
            listed[*code] = true;
        }
    }
    if (!have_fallback) {
        error = path + ": no fallback glyph";
        return std::nullopt;
    }
    // Filling in waits until every record is read, since the fallback may come anywhere in the
    // file. Names of unlisted codes stay empty.
    for (int code = 0; code < 256; ++code)
        if (!listed[code]) font.glyphs[code] = font.fallback;
    return font;
}
