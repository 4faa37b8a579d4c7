// The window's X connection: a window another client destroys, and a lost
// connection, end the program in its own words rather than Xlib's.
#include "window/window_x11.h"

#ifdef KEGLARIX_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend.h"

namespace {

// Set from Xlib's error handler, read between events.
std::atomic<bool> window_gone{false};
XErrorHandler earlier_handler = nullptr;

// A window or drawable that no longer exists is our window taken away; any
// other error goes where it went before.
int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        window_gone = true;
        return 0;
    }
    return earlier_handler ? earlier_handler(display, error) : 0;
}

// Xlib ends the program once this returns, so it ends it here itself.
int on_lost_connection(Display*) {
    std::fprintf(stderr, "%s: the connection to the X display was lost\n", program_name);
    std::exit(status_runtime_error);
}

}  // namespace

// The destruction of a window comes as an X event SDL passes on untouched.
bool window_destroyed(const SDL_SysWMmsg* message) {
    if (message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify)
        window_gone = true;
    return window_gone;
}

// Set before SDL opens the display: SDL keeps the handler it finds, calls it
// from its own and puts it back when it closes the display, when the last
// errors of a window taken away arrive.
void watch_x_connection() {
    // A write to a display that has gone would raise SIGPIPE and end the
    // program without a word; ignored, the write fails and Xlib calls
    // on_lost_connection.
    std::signal(SIGPIPE, SIG_IGN);
    earlier_handler = XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_lost_connection);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool window_taken_away() {
    return window_gone;
}

void ask_whether_window_is_there(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_gone || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // A change of no attribute: nothing happens to a window that is there,
    // and one that is not is a BadWindow error.
    XSetWindowAttributes unchanged{};
    XChangeWindowAttributes(info.info.x11.display, info.info.x11.window, 0, &unchanged);
    XFlush(info.info.x11.display);
}

namespace {

// What the direct path needs of the window, asked of the server once.
struct XTarget {
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
};

bool x_target_of(::Display* display, ::Window window, XTarget& target) {
    if (target.window == window) return target.gc != nullptr;
    if (target.gc) XFreeGC(display, target.gc);
    target = XTarget{window};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    target.visual = attributes.visual;
    target.depth = attributes.depth;
    target.gc = XCreateGC(display, window, 0, nullptr);
    return target.gc != nullptr;
}

}  // namespace

bool put_x_window_rects(SDL_Window* window, SDL_Surface* surface, const SDL_Rect* rects, int count) {
    static XTarget target;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_gone || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* display = info.info.x11.display;
    if (!x_target_of(display, info.info.x11.window, target) || surface->format->BytesPerPixel != 4) return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& rect = rects[i];
        char* first = static_cast<char*>(surface->pixels) + rect.y * surface->pitch + rect.x * 4;
        XImage* image = XCreateImage(display, target.visual, target.depth, ZPixmap, 0, first, rect.w, rect.h, 32,
                                     surface->pitch);
        if (!image) return false;
        // The pixels as this machine holds them, as SDL's own image says.
        image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
        bool fits = image->bits_per_pixel == 32;
        // Copied into the request as it is made, so the surface may change at once.
        if (fits) XPutImage(display, info.info.x11.window, target.gc, image, 0, 0, rect.x, rect.y, rect.w, rect.h);
        image->data = nullptr;
        XDestroyImage(image);
        if (!fits) return false;
    }
    XFlush(display);
    return true;
}

bool set_x_window_icon(SDL_Window* window, const std::vector<unsigned long>& cardinals) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* display = info.info.x11.display;
    Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, info.info.x11.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(cardinals.data()), static_cast<int>(cardinals.size()));
    XFlush(display);
    return true;
}

#else

void watch_x_connection() {}

bool window_destroyed(const SDL_SysWMmsg*) {
    return false;
}

bool window_taken_away() {
    return false;
}

void ask_whether_window_is_there(SDL_Window*) {}

bool put_x_window_rects(SDL_Window*, SDL_Surface*, const SDL_Rect*, int) {
    return false;
}

bool set_x_window_icon(SDL_Window*, const std::vector<unsigned long>&) {
    return false;
}

#endif
