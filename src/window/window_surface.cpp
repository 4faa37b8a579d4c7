// The window's software picture path: sharp scaling done here, straight into
// the window's surface, and only the part of the window that changed sent on.
#include <algorithm>
#include <cmath>

#include "window/window.h"

namespace {

// A blend of two packed 0xRRGGBB colours, `weight` of 256 towards the second.
inline std::uint32_t blend(std::uint32_t first, std::uint32_t second, std::uint32_t weight) {
    if (weight == 0) return first;
    std::uint32_t keep = 256 - weight;
    std::uint32_t red_blue = ((first & 0xFF00FF) * keep + (second & 0xFF00FF) * weight) >> 8;
    std::uint32_t green = ((first & 0x00FF00) * keep + (second & 0x00FF00) * weight) >> 8;
    return (red_blue & 0xFF00FF) | (green & 0x00FF00);
}

// The output pixel (x, y) of the sharp scaling: a blend of at most four
// neighbouring source pixels.
inline std::uint32_t scaled_pixel(const Picture& picture, const ScaleAxis& columns, const ScaleAxis& rows, int x,
                                  int y) {
    const std::uint32_t* upper = picture.pixels.data() + static_cast<std::size_t>(rows.first[y]) * picture.width;
    const std::uint32_t* lower = picture.pixels.data() + static_cast<std::size_t>(rows.second[y]) * picture.width;
    std::uint32_t across = columns.weight[x], down = rows.weight[y];
    int left = columns.first[x], right = columns.second[x];
    std::uint32_t colour = blend(upper[left], upper[right], across);
    return down ? blend(colour, blend(lower[left], lower[right], across), down) : colour;
}

}  // namespace

// Nearest neighbour up to the whole multiple at or above the output size, then
// linear down to it: each output pixel blends at most two neighbouring source
// pixels, and only where a source pixel's edge falls inside it.
void ScaleAxis::make(int source_size, int output_size) {
    source = source_size;
    output = output_size;
    first.assign(output, 0);
    second.assign(output, 0);
    weight.assign(output, 0);
    int multiple = std::max(1, (output + source - 1) / source);
    int big = source * multiple;
    for (int o = 0; o < output; ++o) {
        double at = (o + 0.5) * big / output - 0.5;
        int left = std::clamp(static_cast<int>(std::floor(at)), 0, big - 1);
        int right = std::min(left + 1, big - 1);
        double fraction = std::clamp(at - left, 0.0, 1.0);
        first[o] = left / multiple;
        second[o] = right / multiple;
        weight[o] = first[o] == second[o] ? 0 : static_cast<std::uint16_t>(std::lround(fraction * 256));
        if (weight[o] == 256) first[o] = second[o], weight[o] = 0;
    }
}

// The output range [begin, end) whose pixels draw on source range [from, to).
std::pair<int, int> ScaleAxis::touched(int from, int to) const {
    int begin = output, end = 0;
    for (int o = 0; o < output; ++o) {
        bool hit = (first[o] >= from && first[o] < to) || (weight[o] && second[o] >= from && second[o] < to);
        if (hit) begin = std::min(begin, o), end = o + 1;
    }
    return {begin, std::max(begin, end)};
}

// The smallest rectangle holding every pixel that differs between two
// pictures of one size; empty (w 0) when none does.
SDL_Rect changed_area(const std::vector<std::uint32_t>& before, const Picture& after) {
    int left = after.width, right = -1, top = after.height, bottom = -1;
    for (int y = 0; y < after.height; ++y) {
        const std::uint32_t* a = before.data() + static_cast<std::size_t>(y) * after.width;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * after.width;
        if (std::equal(a, a + after.width, b)) continue;
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        while (a[x] == b[x]) ++x;
        left = std::min(left, x);
        x = after.width - 1;
        while (a[x] == b[x]) --x;
        right = std::max(right, x);
    }
    if (bottom < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Draws the picture's `area` (source pixels) scaled into the window surface
// and sends that part of the window on; the whole window when `whole`.
void Display::draw_on_surface(const Picture& picture, SDL_Rect area, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    SDL_Rect frame = picture_frame(surface->w, surface->h, view_);
    if (columns_.source != picture.width || columns_.output != frame.w) columns_.make(picture.width, frame.w);
    if (rows_.source != picture.height || rows_.output != frame.h) rows_.make(picture.height, frame.h);
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        area = SDL_Rect{0, 0, picture.width, picture.height};
    }
    auto [x_begin, x_end] = columns_.touched(area.x, area.x + area.w);
    auto [y_begin, y_end] = rows_.touched(area.y, area.y + area.h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // The window's own layout, 0xXXRRGGBB, takes the blend as it is.
    bool plain = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                 surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = y_begin; y < y_end; ++y) {
        auto* line = reinterpret_cast<std::uint8_t*>(surface->pixels) + (frame.y + y) * surface->pitch;
        for (int x = x_begin; x < x_end; ++x) {
            std::uint32_t colour = scaled_pixel(picture, columns_, rows_, x, y);
            if (plain) {
                reinterpret_cast<std::uint32_t*>(line)[frame.x + x] = 0xFF000000u | colour;
            } else {
                Uint32 mapped = SDL_MapRGB(surface->format, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
                SDL_memcpy(line + (frame.x + x) * surface->format->BytesPerPixel, &mapped,
                           surface->format->BytesPerPixel);
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The note goes over whatever part of the picture was drawn under it.
    SDL_Rect note = draw_note(frame);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_Rect sent[2] = {{frame.x + x_begin, frame.y + y_begin, x_end - x_begin, y_end - y_begin}, note};
        int count = 0;
        for (const SDL_Rect& rect : sent)
            if (rect.w > 0 && rect.h > 0) sent[count++] = rect;
        if (count > 0 && !put_x_window_rects(window_, surface, sent, count))
            SDL_UpdateWindowSurfaceRects(window_, sent, count);
    }
}

Picture picture_as_seen(const Picture& picture, const ViewSettings& view) {
    Picture seen{1280, view.square_pixels ? 800 : 960, {}};
    ScaleAxis columns, rows;
    columns.make(picture.width, seen.width);
    rows.make(picture.height, seen.height);
    seen.pixels.resize(static_cast<std::size_t>(seen.width) * seen.height);
    for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
            seen.pixels[static_cast<std::size_t>(y) * seen.width + x] = scaled_pixel(picture, columns, rows, x, y);
    return seen;
}
