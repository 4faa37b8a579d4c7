// The window's icon: the desktop entry's picture at several sizes, drawn when
// the program was built (tools/make_icons).
#include "window/window.h"

namespace {

// The sizes as X's _NET_WM_ICON holds them: width, height and the ARGB
// pixels of each, one to a long.
std::vector<unsigned long> x_icon_cardinals() {
    std::vector<unsigned long> cardinals;
    for (const IconImage& image : icon_images()) {
        cardinals.push_back(static_cast<unsigned long>(image.size));
        cardinals.push_back(static_cast<unsigned long>(image.size));
        cardinals.insert(cardinals.end(), image.pixels, image.pixels + image.size * image.size);
    }
    return cardinals;
}

}  // namespace

void show_icon(SDL_Window* window) {
    // SDL hands X one size only; a window manager picks among several itself.
    if (set_x_window_icon(window, x_icon_cardinals())) return;
    for (const IconImage& image : icon_images()) {
        if (image.size != 64) continue;
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels),
                                                               image.size, image.size, 32, image.size * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (!icon) return;
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}
