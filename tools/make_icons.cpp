// Draws the program's icon, the desktop entry's picture (dist/keglarix.svg): a
// pin and a ball on the lane, from the same shapes, as PNG files at the sizes
// of the icon theme, and as the window's icon in a C++ source of its pixels.
// The build runs it; nothing draws the icon when the program starts.
//   make_icons OUT_DIR   (writes OUT_DIR/hicolor/NxN/apps/keglarix.png and
//                         OUT_DIR/window_icon_data.cpp)
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y;
};

constexpr std::uint32_t blue = 0xFF0000AA, brown = 0xFFAA5500, white = 0xFFFFFFFF, black = 0xFF000000,
                        red = 0xFFAA0000, green = 0xFF00AA00;
// Each pixel is the mean of this many by this many samples, for smooth edges.
constexpr int samples = 4;

// The pin's outline: the SVG path's cubic curves (relative to their start),
// flattened into a polygon.
std::vector<Point> pin_outline() {
    const std::array<std::array<double, 6>, 6> curves{{
        {-4, 0, -5, 5, -3, 9},
        {1, 2, 1, 4, -1, 7},
        {-4, 6, -5, 13, -2, 20},
        {3, -7, 2, -14, -2, -20},
        {-2, -3, -2, -5, -1, -7},
        {2, -4, 1, -9, -3, -9},
    }};
    std::vector<Point> outline;
    Point at{22, 8};
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const auto& k = curves[c];
        for (int step = 0; step < 16; ++step) {
            double t = step / 16.0, u = 1 - t;
            outline.push_back({at.x + 3 * u * u * t * k[0] + 3 * u * t * t * k[2] + t * t * t * k[4],
                               at.y + 3 * u * u * t * k[1] + 3 * u * t * t * k[3] + t * t * t * k[5]});
        }
        at = {at.x + k[4], at.y + k[5]};
        if (c == 2) at.x += 12;  // the straight foot between the two sides
    }
    return outline;
}

bool inside(const std::vector<Point>& polygon, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point &a = polygon[i], &b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double distance_to_segment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy + 1e-12), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool on_outline(const std::vector<Point>& polygon, Point p, double half_width) {
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        if (distance_to_segment(p, polygon[j], polygon[i]) <= half_width) return true;
    return false;
}

bool in_box(Point p, double x, double y, double w, double h) {
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

bool in_rounded_box(Point p, double x, double y, double w, double h, double r) {
    if (!in_box(p, x, y, w, h)) return false;
    double cx = std::clamp(p.x, x + r, x + w - r), cy = std::clamp(p.y, y + r, y + h - r);
    return std::hypot(p.x - cx, p.y - cy) <= r;
}

// The colour at a point of the 64 x 64 picture, painted in the SVG's order;
// 0 outside it.
std::uint32_t colour_at(const std::vector<Point>& pin, Point p) {
    std::uint32_t colour = 0;
    if (in_rounded_box(p, 2, 2, 60, 60, 8)) colour = blue;
    if (in_box(p, 2, 46, 60, 6)) colour = brown;
    if (inside(pin, p)) colour = white;
    if (on_outline(pin, p, 0.75)) colour = black;
    if (in_box(p, 18.5, 18, 7, 2.5) || in_box(p, 18.5, 22, 7, 2.5)) colour = red;
    double ball = std::hypot(p.x - 44, p.y - 36);
    if (ball <= 11.75) colour = ball <= 10.25 ? green : black;
    for (Point hole : {Point{40.5, 31.5}, Point{45.5, 30.5}, Point{43, 35.5}})
        if (std::hypot(p.x - hole.x, p.y - hole.y) <= 1.8) colour = black;
    return colour;
}

// The mean of the samples' colours, transparent ones counting as clear.
std::uint32_t mean_colour(const std::vector<std::uint32_t>& colours) {
    std::uint32_t sums[4] = {0, 0, 0, 0};
    for (std::uint32_t colour : colours)
        for (int channel = 0; channel < 4; ++channel) sums[channel] += (colour >> (8 * channel)) & 0xFF;
    std::uint32_t alpha = sums[3] / colours.size();
    if (alpha == 0) return 0;
    std::uint32_t mean = alpha << 24;
    // Colour weighted by coverage: the clear samples add no colour.
    for (int channel = 0; channel < 3; ++channel)
        mean |= std::min<std::uint32_t>(255, sums[channel] * 255 / sums[3]) << (8 * channel);
    return mean;
}

// The picture at size x size, as ARGB pixels.
std::vector<std::uint32_t> icon_pixels(int size) {
    std::vector<Point> pin = pin_outline();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    std::vector<std::uint32_t> colours(samples * samples);
    double unit = 64.0 / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            for (int s = 0; s < samples * samples; ++s)
                colours[s] = colour_at(pin, {(x + (s % samples + 0.5) / samples) * unit,
                                             (y + (s / samples + 0.5) / samples) * unit});
            pixels[static_cast<std::size_t>(y) * size + x] = mean_colour(colours);
        }
    return pixels;
}

// One size as an RGBA PNG file.
bool write_png(const std::vector<std::uint32_t>& pixels, int size, const std::filesystem::path& path) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (std::uint32_t pixel : pixels)
        for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>(pixel >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// The window's sizes as a C++ source: one array of pixels a size, and the
// list of them that window.h declares.
std::string window_source(const std::vector<int>& sizes) {
    std::ostringstream out;
    out << "// Made by tools/make_icons from the icon's shapes; not edited by hand.\n"
           "#include \"window/window.h\"\n\nnamespace {\n";
    for (int size : sizes) {
        out << "\nconst std::uint32_t pixels_" << size << "[] = {";
        std::vector<std::uint32_t> pixels = icon_pixels(size);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08X,", pixels[i]);
            out << (i % 8 == 0 ? "\n   " : "") << ' ' << word;
        }
        out << "\n};\n";
    }
    out << "\nconst IconImage images[] = {\n";
    for (int size : sizes) out << "    {" << size << ", pixels_" << size << "},\n";
    out << "};\n\n}  // namespace\n\nstd::span<const IconImage> icon_images() {\n    return images;\n}\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_icons OUT_DIR\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    // The icon theme's sizes; the window offers the ones a window manager
    // shows in title bars, task bars and window switchers.
    const std::vector<int> theme_sizes{16, 32, 48, 64, 128, 256}, window_sizes{16, 32, 48, 64, 128};
    for (int size : theme_sizes) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::filesystem::path folder = out / "hicolor" / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!write_png(icon_pixels(size), size, folder / "keglarix.png")) {
            std::cerr << "make_icons: " << (folder / "keglarix.png").string() << ": cannot be written\n";
            return 1;
        }
    }
    std::ofstream source(out / "window_icon_data.cpp", std::ios::binary);
    source << window_source(window_sizes);
    if (!source.flush()) {
        std::cerr << "make_icons: " << (out / "window_icon_data.cpp").string() << ": cannot be written\n";
        return 1;
    }
    return 0;
}
