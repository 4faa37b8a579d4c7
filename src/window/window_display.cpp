// The window's picture: the PC's screen scaled sharply to the window at 4:3.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef __linux__
#include <unistd.h>
#endif

#include "window/quiet_stderr.h"
#include "window/window.h"

namespace {

// The largest whole multiple of the frame that fits the usable area, at
// least one (room left for the window's title bar); 2 where it is not known.
int desktop_multiple(int frame_width, int frame_height, const SDL_Rect* usable) {
    if (!usable) return 2;
    int multiple = std::min(usable->w / frame_width, (usable->h - 40) / frame_height);
    return std::max(multiple, 1);
}

// The window's size brought within the desktop's usable area (room left for
// its title bar) at the picture's shape, where it would not fit as it is: a
// size saved on a larger desktop would put the title bar out of reach and
// cost the memory of a picture nobody can see.
void fit_to_desktop(int& width, int& height, int frame_height, const SDL_Rect* usable) {
    if (!usable) return;
    int room_width = std::max(usable->w, 320), room_height = std::max(usable->h - 40, frame_height);
    if (width <= room_width && height <= room_height) return;
    width = std::min(room_width, room_height * 320 / frame_height);
    height = width * frame_height / 320;
}

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The size the window opens at on a desktop of that usable area (nullptr:
// not known): the scale asked for, the size the player gave it, or the
// largest whole multiple that fits.
WindowSize window_size(const ViewSettings& view, const SDL_Rect* usable) {
    int frame_height = view.square_pixels ? 200 : 240;
    int multiple = view.scale > 0 ? view.scale : desktop_multiple(320, frame_height, usable);
    WindowSize size{320 * multiple, frame_height * multiple};
    if (view.scale == 0 && view.width > 0 && view.height > 0)
        size = {std::max(view.width, 320), std::max(view.height, frame_height)};
    fit_to_desktop(size.width, size.height, frame_height, usable);
    return size;
}

int at_least(int size, int unit) {
    return std::max(1, (size + unit - 1) / unit);
}

// Whether a graphics device is there for a GL driver to use. Without one, SDL's
// accelerated renderer is OpenGL drawn in software, which costs many times the
// memory and processor time of SDL's own software path.
bool graphics_device_present() {
#ifdef __linux__
    std::error_code error;
    bool dri = std::filesystem::is_directory("/dev/dri", error) && !std::filesystem::is_empty("/dev/dri", error);
    return dri || std::filesystem::exists("/dev/nvidia0", error);
#else
    return true;
#endif
}

// The renderer for the window where a graphics device is, or one is named in
// SDL_RENDER_DRIVER; none (the software path draws on the window's surface)
// elsewhere, or when that fails.
SDL_Renderer* make_renderer(SDL_Window* window) {
    bool asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!asked && !graphics_device_present()) return nullptr;
    return SDL_CreateRenderer(window, -1, asked ? 0 : SDL_RENDERER_ACCELERATED);
}

// Where the window is drawn on its own surface (no renderer) and does not
// open fullscreen, a window of our own is mapped before SDL starts.
bool early_window_wanted(const ViewSettings& view) {
    return !view.fullscreen && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && !graphics_device_present();
}

// Whether SDL fell back on a driver that shows nobody anything, not asked for.
bool invisible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    return invisible && !(asked && SDL_strcmp(asked, driver) == 0);
}

// Which display could not be opened, or that none was named.
std::string missing_display() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* name = SDL_getenv(variable); name && *name)
            return std::string(variable) + "=" + name + " cannot be reached";
    return "none found (is DISPLAY set?)";
}

}  // namespace

void forgo_hopeless_bus_search() {
#ifdef __linux__
    if (const char* named = SDL_getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) return;
    std::error_code error;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error)) return;
    // D-Bus runs its own installed copy, or else the first on PATH.
    std::string places = "/usr/bin";
    if (const char* path = SDL_getenv("PATH")) places += std::string(":") + path;
    for (std::size_t at = 0; at <= places.size();) {
        std::size_t end = std::min(places.find(':', at), places.size());
        std::filesystem::path launcher = std::filesystem::path(places.substr(at, end - at)) / "dbus-launch";
        if (end > at && access(launcher.c_str(), X_OK) == 0) return;
        at = end + 1;
    }
    SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
#endif
}

namespace {

// Whole-pixel blocks on the grid of the text screen's 640 x 200 pixels (a
// graphics pixel is two of its columns wide): `across` window pixels a
// column, `down` a row; none when not even one block fits.
struct Blocks {
    int across = 0, down = 0;
};

// The blocks that bring the picture closest to its shape: a row 2.4 columns
// high for 4:3, exactly 2 for square graphics pixels. Of blocks within 5 % of
// the closest shape the widest wins.
Blocks whole_blocks(int output_width, int output_height, bool square_pixels) {
    const int widest = output_width / 640, tallest = output_height / 200;
    if (square_pixels) {
        int across = std::min(widest, tallest / 2);
        return across >= 1 ? Blocks{across, 2 * across} : Blocks{};
    }
    auto shape_error = [&](int across, int down) { return std::abs(down / (2.4 * across) - 1); };
    auto down_for = [&](int across) { return std::min(tallest, int(std::lround(2.4 * across))); };
    double closest = 1e9;
    for (int across = 1; across <= widest && tallest >= 1; ++across)
        closest = std::min(closest, shape_error(across, down_for(across)));
    for (int across = widest; across >= 1 && tallest >= 1; --across)
        if (shape_error(across, down_for(across)) <= closest + 0.05) return Blocks{across, down_for(across)};
    return {};
}

}  // namespace

SDL_Rect picture_frame(int output_width, int output_height, const ViewSettings& view) {
    int frame_width = 320, frame_height = view.square_pixels ? 200 : 240;
    SDL_Rect rect{0, 0, output_width, output_height};
    Blocks blocks = view.integer_scaling ? whole_blocks(output_width, output_height, view.square_pixels)
                                         : Blocks{};
    if (blocks.across >= 1) {
        rect.w = 640 * blocks.across;
        rect.h = 200 * blocks.down;
    } else if (output_width * frame_height > output_height * frame_width) {
        rect.w = output_height * frame_width / frame_height;
    } else {
        rect.h = output_width * frame_height / frame_width;
    }
    rect.x = (output_width - rect.w) / 2;
    rect.y = (output_height - rect.h) / 2;
    return rect;
}

bool Display::map_early(const ViewSettings& view) {
    if (!early_window_wanted(view)) return false;
    SDL_Rect usable{};
    WindowSize planned = window_size(view, x_usable_area(usable) ? &usable : nullptr);
    early_window_ = map_early_x_window(planned.width, planned.height, 320, view.square_pixels ? 200 : 240);
    early_width_ = planned.width;
    early_height_ = planned.height;
    return early_window_ != 0;
}

bool Display::open(const ViewSettings& view) {
    view_ = view;
    forgo_hopeless_bus_search();
    QuietStderr quiet;
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    quiet.speak();
    if (!started) {
        std::fprintf(stderr, "%s: cannot open a display: %s\n", program_name, SDL_GetError());
        destroy_early_x_window();
        return false;
    }
    if (invisible_driver()) {
        std::fprintf(stderr, "%s: cannot open a display: %s\n", program_name, missing_display().c_str());
        destroy_early_x_window();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    int frame_height = view.square_pixels ? 200 : 240;
    SDL_Rect usable{};
    WindowSize size = window_size(view, SDL_GetDisplayUsableBounds(0, &usable) == 0 ? &usable : nullptr);
    if (early_window_ && SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(early_window_));
    early_window_ = 0;
    if (window_) {
        adopt_early_x_window(window_);
        SDL_SetWindowResizable(window_, SDL_TRUE);
        // SDL knows the desktop better (the monitor the window opens on).
        if (!(size == WindowSize{early_width_, early_height_})) {
            SDL_SetWindowSize(window_, size.width, size.height);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    } else {
        destroy_early_x_window();
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (view.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("KEGLARIX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                   size.height, flags);
    }
    if (window_) renderer_ = make_renderer(window_);
    if (window_ && !renderer_) {
        // Software: the window's own surface, without a GL framebuffer behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_)) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
    }
    if (!window_) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program_name, SDL_GetError());
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, frame_height);
    return true;
}

void Display::toggle_fullscreen() {
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Display::change_view(const ViewSettings& view) {
    view_ = view;
    SDL_SetWindowMinimumSize(window_, 320, view.square_pixels ? 200 : 240);
}

bool Display::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Display::show_pointer(bool shown) {
    if (shown == pointer_shown_) return;
    pointer_shown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Display::close() {
    hide_note();
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    destroy_early_x_window();
    enlarged_ = picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Display::stale() const {
    return picture_version() != shown_version_;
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

bool Display::present(bool always) {
    if (!always && drawing_version() == shown_drawing_) return present_blink();
    return present_whole(always);
}

// Renders the whole picture and sends on what differs from the one shown (all
// of it when `always`).
bool Display::present_whole(bool always) {
    Picture picture = render_picture();
    shown_version_ = picture_version();
    shown_drawing_ = drawing_version();
    // A sprite drawn and taken off again: nothing to show, and showing it is
    // most of an idle window's cost.
    bool same_size = picture.width == shown_.width && picture.pixels.size() == shown_.pixels.size();
    SDL_Rect changed = same_size ? changed_area(shown_.pixels, picture) : SDL_Rect{0, 0, 1, 1};
    if (changed.w == 0 && !always) return false;
    shown_ = std::move(picture);
    if (!renderer_) {
        draw_on_surface(shown_, changed, always || !same_size);
        return true;
    }
    return send_to_texture(nullptr);
}

// Nothing was drawn since the picture last shown, only a blink came: the
// cells that blink are painted again and sent on, nothing else.
bool Display::present_blink() {
    PictureArea area = blinking_area();
    // The mode changed on the way to a drawing not yet counted: all afresh.
    if (area.width > 0 && !render_area(shown_, area)) return present_whole(false);
    shown_version_ = picture_version();
    if (area.width == 0) return false;
    SDL_Rect changed{area.x, area.y, area.width, area.height};
    if (!renderer_) {
        draw_on_surface(shown_, changed, false);
        return true;
    }
    return send_to_texture(&changed);
}

// The picture shown (or the part of it) into the picture's texture, and on
// to the window scaled.
bool Display::send_to_texture(const SDL_Rect* area) {
    if (!make_texture(picture_, shown_.width, shown_.height, SDL_TEXTUREACCESS_STREAMING)) return false;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    const std::uint32_t* first = shown_.pixels.data() + (area ? area->y * shown_.width + area->x : 0);
    SDL_UpdateTexture(picture_, area, first, shown_.width * 4);
    draw_scaled(picture_, shown_.width, shown_.height);
    return true;
}

// Sharp scaling: nearest neighbour up to the whole multiple at or above the
// size shown, then linear down to it, so pixels stay crisp at any size.
void Display::draw_scaled(SDL_Texture* source, int width, int height) {
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    SDL_Rect target = picture_frame(output_width, output_height, view_);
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
    draw_note(target);
    SDL_RenderPresent(renderer_);
}
