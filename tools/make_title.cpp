// Draws the title picture from its description, packs it into the program's
// picture codes and writes it out as C++ and as a PNG to look at:
// make_title TITLE.TXT FONT.TXT OUT.CPP PICTURE.PNG
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font_source.h"

namespace {

// At four pixels a byte a row takes 80 bytes, so the 100 rows of one field fill 8000 bytes, 192
// short of field_bytes.
constexpr int width = 320, height = 200;
constexpr int field_bytes = 0x2000;    // each interlace field, hidden tail included
// 0x2000 for the even field and its tail, plus 8000 for the odd rows, gives 0x3F40.
constexpr int picture_bytes = 0x3F40;  // both fields, without the odd field's hidden tail

// The picture being drawn: one pixel value 0..3 a pixel, row by row.
using Canvas = std::array<std::uint8_t, width * height>;

// A bitmap of the description: pixel values, -1 where the picture shows through.
using Shape = std::vector<std::vector<int>>;

// Thrown by the parsing helpers with the bare message; draw catches it and throws it again with
// the path and line number in front, and main prints that.
struct Fault {
    std::string message;
};

// Clips to the canvas, so shapes may hang over an edge or lie wholly outside. The colour is not
// checked here: callers must pass 0..3, because graphics_memory ORs the value into a two-bit slot
// and write_png uses it as an index.
void plot(Canvas& canvas, int x, int y, int colour) {
    if (x >= 0 && x < width && y >= 0 && y < height) canvas[y * width + x] = static_cast<std::uint8_t>(colour);
}

// Both corners are included, so equal corners paint one pixel; a second corner left of or above
// the first paints nothing.
void box(Canvas& canvas, int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plot(canvas, x, y, colour);
}

void frame(Canvas& canvas, int x1, int y1, int x2, int y2, int colour) {
    box(canvas, x1, y1, x2, y1, colour);
    box(canvas, x1, y2, x2, y2, colour);
    box(canvas, x1, y1, x1, y2, colour);
    box(canvas, x2, y1, x2, y2, colour);
}

// The limit r * r + r is (r + 0.5) squared, less a quarter, which rounds the rim to the nearest
// pixel without fractions. With r = 2 the limit is 6: (2, 1) gives 5 and is painted, (2, 2) gives
// 8 and is not. With r = 0 the centre pixel alone is painted.
void disc(Canvas& canvas, int cx, int cy, int r, int colour) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r + r) plot(canvas, cx + x, cy + y, colour);
}

// Text in the font, each font pixel drawn as a scale x scale square; unlit
// pixels leave the picture as it is.
void text(Canvas& canvas, const FontSource& font, int x, int y, int colour, int scale, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cast keeps characters from 0x80 up from becoming negative indexes where char is
        // signed. In each row byte, bit 7 is the leftmost pixel.
        const auto& rows = font.glyphs[static_cast<std::uint8_t>(s[i])];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if ((rows[r] >> (7 - c)) & 1)
                    box(canvas, x + (static_cast<int>(i) * 8 + c) * scale, y + r * scale,
                        x + (static_cast<int>(i) * 8 + c + 1) * scale - 1, y + (r + 1) * scale - 1, colour);
    }
}

// x and y are where the shape's top left corner goes. Rows may differ in length, since each is
// walked to its own end.
void place(Canvas& canvas, const Shape& shape, int x, int y) {
    for (std::size_t r = 0; r < shape.size(); ++r)
        for (std::size_t c = 0; c < shape[r].size(); ++c)
            if (shape[r][c] >= 0) plot(canvas, x + static_cast<int>(c), y + static_cast<int>(r), shape[r][c]);
}

// The words of a description line; a double-quoted text is one word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
        } else if (line[i] == ';') {
            // A semicolon outside quotes starts a comment that runs to the end of the line, even
            // when it directly follows a word.
            break;
        } else if (line[i] == '"') {
            std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw Fault{"unclosed quote"};
            // The quotes stay on the word, so that quoted can tell a text from a bare word.
            out.push_back(line.substr(i, end - i + 1));
            i = end + 1;
        } else {
            std::size_t end = line.find_first_of(" \t;", i);
            if (end == std::string::npos) end = line.size();
            out.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Signs are accepted, so coordinates and offsets may be negative.
int number(const std::string& word) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(word, &used);
    } catch (...) {
        used = 0;
    }
    // stoi stops quietly at the first character it can't use, so "12x" would pass as 12 without
    // the length check. A value too large for int throws inside the try and ends up here too.
    if (used == 0 || used != word.size()) throw Fault{"\"" + word + "\" is not a number"};
    return value;
}

int colour(const std::string& word) {
    int c = number(word);
    if (c < 0 || c > 3) throw Fault{"colour " + word + " is not 0..3"};
    return c;
}

std::string quoted(const std::string& word) {
    if (word.size() < 2 || word.front() != '"') throw Fault{"expected a text in double quotes"};
    return word.substr(1, word.size() - 2);
}

// One row of a shape: '.' shows the picture through, '0'..'3' are pixel values.
std::vector<int> shape_row(const std::string& row) {
    std::vector<int> out;
    for (char c : row) {
        if (c == '.') out.push_back(-1);
        else if (c >= '0' && c <= '3') out.push_back(c - '0');
        else throw Fault{"a shape row holds only '.' and 0..3"};
    }
    return out;
}

// Carries out the description, line by line.
Canvas draw(std::istream& in, const FontSource& font, const std::string& path) {
    // Starts as all zeros, so pixels the description doesn't paint have value 0.
    Canvas canvas{};
    std::map<std::string, Shape> shapes;
    std::string line, shape_name;
    int number_of_line = 0;
    try {
        while (std::getline(in, line)) {
            ++number_of_line;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> w = words(line);
            // Inside a shape, lines are rows rather than commands until "end". A blank or
            // comment-only line has no words there and is a fault, unlike elsewhere.
            if (!shape_name.empty()) {
                if (w.size() == 1 && w[0] == "end") shape_name.clear();
                else if (w.size() == 1) shapes[shape_name].push_back(shape_row(w[0]));
                else throw Fault{"a shape row is one word"};
                continue;
            }
            if (w.empty()) continue;
            const std::string& op = w[0];
            // Counts the values after the command word, a quoted text as one. It must run before
            // w[1] and later words are read, as nothing else checks that they exist.
            auto need = [&](std::size_t n) {
                if (w.size() != n + 1) throw Fault{op + " takes " + std::to_string(n) + " values"};
            };
            if (op == "field") {
                need(1);
                canvas.fill(static_cast<std::uint8_t>(colour(w[1])));
            } else if (op == "box" || op == "frame") {
                need(5);
                (op == "box" ? box : frame)(canvas, number(w[1]), number(w[2]), number(w[3]), number(w[4]),
                                            colour(w[5]));
            } else if (op == "disc") {
                need(4);
                disc(canvas, number(w[1]), number(w[2]), number(w[3]), colour(w[4]));
            } else if (op == "text") {
                need(5);
                text(canvas, font, number(w[1]), number(w[2]), colour(w[3]), number(w[4]), quoted(w[5]));
            } else if (op == "centre" || op == "right") {
                need(5);
                std::string s = quoted(w[5]);
                int scale = number(w[4]), span = static_cast<int>(s.size()) * 8 * scale;
                // For "centre" the first value shifts the text from the middle; for "right" it is
                // the last column covered. Ten characters at scale 2 span 160 pixels: centre with
                // 0 starts at 80, and right with 319 starts at 160.
                int x = op == "centre" ? (width - span) / 2 + number(w[1]) : number(w[1]) - span + 1;
                text(canvas, font, x, number(w[2]), colour(w[3]), scale, s);
            } else if (op == "shape") {
                need(1);
                shape_name = w[1];
                // Also creates the entry, so a shape without rows can still be placed. Reusing a
                // name replaces the shape for later places; copies already drawn stay.
                shapes[shape_name].clear();
            } else if (op == "place") {
                need(3);
                auto found = shapes.find(w[1]);
                if (found == shapes.end()) throw Fault{"no shape called " + w[1]};
                place(canvas, found->second, number(w[2]), number(w[3]));
            } else {
                throw Fault{"unknown command " + op};
            }
        }
        if (!shape_name.empty()) throw Fault{"shape " + shape_name + " has no end"};
    } catch (const Fault& fault) {
        throw Fault{path + ":" + std::to_string(number_of_line) + ": " + fault.message};
    }
    return canvas;
}

// The picture as graphics memory: four pixels a byte, leftmost in bits 7-6,
// even rows in the first field and odd rows in the second.
std::vector<std::uint8_t> graphics_memory(const Canvas& canvas) {
    // The zeros matter: pixels are ORed in below, and the even field's hidden tail is not written
    // at all.
    std::vector<std::uint8_t> memory(picture_bytes, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For x = 5, y = 3 this is 0x2000 + 80 + 1 = 0x2051, and the pixel goes to bits 5-4.
            // The last pixel, (319, 199), lands on 0x3F3F, the final byte.
            int offset = (y % 2) * field_bytes + (y / 2) * 80 + x / 4;
            memory[offset] = static_cast<std::uint8_t>(memory[offset] | canvas[y * width + x]
                                                                            << (6 - 2 * (x % 4)));
        }
    return memory;
}

// Packs bytes into picture codes: a run of three or more equal bytes becomes a
// repeat code, anything else goes into copy codes of up to 127 bytes.
void pack_bytes(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> literal;
    auto flush = [&] {
        // A copy code with a count of zero would be read as the end code.
        if (literal.empty()) return;
        out.push_back(static_cast<std::uint8_t>(literal.size()));
        out.insert(out.end(), literal.begin(), literal.end());
        literal.clear();
    };
    for (std::size_t i = 0; i < count;) {
        // Runs stop at 127 because the count has seven bits. 200 equal bytes become two repeats:
        // 0xFF for 127, then 0xC9 for 73.
        std::size_t run = 1;
        while (i + run < count && run < 127 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 3) {
            // Pending literals come before the run in the picture, so they must go out first.
            flush();
            out.push_back(static_cast<std::uint8_t>(0x80 + run));
            out.push_back(bytes[i]);
            i += run;
        } else {
            // Takes one byte even from a pair, and the next pass measures again from the second.
            // So 5 5 7 becomes 03 05 05 07, one copy code instead of a repeat and a copy.
            literal.push_back(bytes[i++]);
            if (literal.size() == 127) flush();
        }
    }
    flush();
}

// The packed picture: a no-op code marks the start of each field, so a dump
// of the stream shows where the odd rows begin; a zero code ends it.
std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& memory) {
    std::vector<std::uint8_t> out;
    // Each field is packed by itself, so no run crosses the boundary. The second pass has 0x1F40
    // bytes left, hence the min.
    for (std::size_t start = 0; start < memory.size(); start += field_bytes) {
        // This is a repeat code with a count of zero; pack_bytes can't produce it, as its repeats
        // start at 0x83.
        out.push_back(0x80);
        pack_bytes(memory.data() + start, std::min<std::size_t>(field_bytes, memory.size() - start), out);
    }
    out.push_back(0x00);
    return out;
}

std::string picture_source(const std::vector<std::uint8_t>& packed) {
    std::ostringstream out;
    out << "// The packed title picture; made by tools/make_title from assets/title.txt,\n"
           "// edit that and build the `title` target rather than editing this file.\n"
           "#include \"screen/pc_internal.h\"\n\n"
           "// "
        << packed.size()
        << " bytes of picture codes that unpack to graphics-memory offsets 0x0000 to 0x3F3F.\n"
           "const std::vector<std::uint8_t> packed_title_picture = {\n";
    for (std::size_t i = 0; i < packed.size(); i += 16) {
        out << "   ";
        for (std::size_t j = i; j < std::min(packed.size(), i + 16); ++j) {
            // Each entry is six characters and a terminator, so eight bytes are enough.
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02X,", packed[j]);
            out << byte;
        }
        out << '\n';
    }
    out << "};\n";
    return out.str();
}

// The picture as it shows at start-up: background blue, palette 0.
bool write_png(const Canvas& canvas, const std::string& path) {
    const std::uint8_t colours[4][3] = {{0x00, 0x00, 0xAA},
                                        {0x00, 0xAA, 0x00},
                                        {0xAA, 0x00, 0x00},
                                        {0xAA, 0x55, 0x00}};
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t p : canvas) rgb.insert(rgb.end(), colours[p], colours[p] + 3);
    // libpng's simplified interface needs the structure zeroed and the version set before the
    // write.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // The zero stride means rows are tightly packed, and the null is the colour map, which RGB
    // does not use.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_title TITLE.TXT FONT.TXT OUT.CPP PICTURE.PNG\n";
        return 2;
    }
    std::string error;
    auto font = read_font_source(argv[2], error);
    if (!font) {
        std::cerr << "make_title: " << error << '\n';
        return 1;
    }
    std::ifstream description(argv[1]);
    if (!description) {
        std::cerr << "make_title: " << argv[1] << ": cannot be read\n";
        return 1;
    }
    Canvas canvas;
    try {
        canvas = draw(description, *font, argv[1]);
    } catch (const Fault& fault) {
        std::cerr << "make_title: " << fault.message << '\n';
        return 1;
    }
    // Opened after draw has succeeded, so a fault in the description leaves an existing output
    // file as it was.
    std::ofstream out(argv[3], std::ios::binary);
    out << picture_source(pack(graphics_memory(canvas)));
    // Flushing forces buffered bytes out, so a failed write shows up here; a failed open is caught
    // by the same test.
    if (!out.flush()) {
        std::cerr << "make_title: " << argv[3] << ": cannot be written\n";
        return 1;
    }
    if (!write_png(canvas, argv[4])) {
        std::cerr << "make_title: " << argv[4] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
