// The window's X connection: a window another client destroys, and a lost
// connection, end the program in its own words rather than Xlib's.
#include "window/window_x11.h"

#ifdef KEGLARIX_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

bool window_still_there(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window_gone || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return !window_gone;
    // A window no longer there is a BadWindow error, which the handler notes.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) window_gone = true;
    return !window_gone;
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

bool window_still_there(SDL_Window*) {
    return true;
}

bool set_x_window_icon(SDL_Window*, const std::vector<unsigned long>&) {
    return false;
}

#endif
