// The window's picture: the PC's screen scaled sharply to the window at 4:3.
#include <cstdio>

#include "host/window.h"

namespace {

// The largest whole multiple of 320 x 240 that fits the desktop, at least one.
int desktop_multiple() {
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    int multiple = std::min(usable.w / 320, (usable.h - 40) / 240);
    return std::max(multiple, 1);
}

// The largest 4:3 rectangle centred in the output; the rest stays black.
SDL_Rect four_by_three(int width, int height) {
    SDL_Rect rect{0, 0, width, height};
    if (width * 3 > height * 4)
        rect.w = height * 4 / 3;
    else
        rect.h = width * 3 / 4;
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

int at_least(int size, int unit) { return std::max(1, (size + unit - 1) / unit); }

}  // namespace

// Whether SDL fell back on a driver that shows nobody anything, not asked for.
bool invisible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    return invisible && !(asked && SDL_strcmp(asked, driver) == 0);
}

bool Display::open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open a display: %s\n", program_name, SDL_GetError());
        return false;
    }
    if (invisible_driver()) {
        std::fprintf(stderr, "%s: cannot open a display: none found (is DISPLAY set?)\n", program_name);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    int multiple = desktop_multiple();
    window_ = SDL_CreateWindow("KEGLARIX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               320 * multiple, 240 * multiple, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (window_ && !renderer_) {
        // No accelerated renderer here: draw in software, without a GL framebuffer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program_name, SDL_GetError());
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    return true;
}

void Display::close() {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    enlarged_ = picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Display::stale() const {
    return pc.picture_serial != shown_serial_ || blink_visible() != shown_blink_;
}

// Makes a texture of the size unless it already has it.
bool Display::make_texture(SDL_Texture*& texture, int width, int height, int access) {
    int w = 0, h = 0;
    if (texture && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 && w == width && h == height)
        return true;
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, width, height);
    return texture != nullptr;
}

void Display::present() {
    Picture picture = render_picture();
    shown_serial_ = pc.picture_serial;
    shown_blink_ = blink_visible();
    if (!make_texture(picture_, picture.width, picture.height, SDL_TEXTUREACCESS_STREAMING)) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    SDL_UpdateTexture(picture_, nullptr, picture.pixels.data(), picture.width * 4);
    draw_scaled(picture_, picture.width, picture.height);
}

// Sharp scaling: nearest neighbour up to the whole multiple at or above the
// output size, then linear down to it, so pixels stay crisp at any size.
void Display::draw_scaled(SDL_Texture* source, int width, int height) {
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    SDL_Rect target = four_by_three(output_width, output_height);
    int big_width = width * at_least(target.w, width);
    int big_height = height * at_least(target.h, height);
    SDL_Texture* shown = source;
    if (SDL_RenderTargetSupported(renderer_) &&
        make_texture(enlarged_, big_width, big_height, SDL_TEXTUREACCESS_TARGET)) {
        SDL_SetRenderTarget(renderer_, enlarged_);
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        shown = enlarged_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown, nullptr, &target);
    SDL_RenderPresent(renderer_);
}
