// The window's X connection: a window another client destroys, and a lost
// connection, end the program in its own words rather than Xlib's.
#include "window/window_x11.h"

#ifdef KEGLARIX_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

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

namespace {

// The early window and the connection it was made on, which must stay open
// for as long as the window is to live. The relay is never destroyed
// unjoined, not even at an exit on a lost display.
struct EarlyWindow {
    ::Display* display = nullptr;
    ::Window window = 0;
    int stop = -1;
    std::thread* relay = nullptr;
};
EarlyWindow early;

// The atoms the early window needs, asked for in one round trip.
enum EarlyAtom {
    wm_protocols,
    wm_delete_window,
    wm_take_focus,
    net_wm_ping,
    net_wm_pid,
    net_wm_name,
    utf8_string,
    net_wm_window_type,
    net_wm_window_type_normal,
    net_wm_bypass_compositor,
    net_frame_extents,
    net_workarea,
    early_atom_count
};
const char* early_atom_names[early_atom_count] = {"WM_PROTOCOLS",
                                                  "WM_DELETE_WINDOW",
                                                  "WM_TAKE_FOCUS",
                                                  "_NET_WM_PING",
                                                  "_NET_WM_PID",
                                                  "_NET_WM_NAME",
                                                  "UTF8_STRING",
                                                  "_NET_WM_WINDOW_TYPE",
                                                  "_NET_WM_WINDOW_TYPE_NORMAL",
                                                  "_NET_WM_BYPASS_COMPOSITOR",
                                                  "_NET_FRAME_EXTENTS",
                                                  "_NET_WORKAREA"};
Atom early_atoms[early_atom_count];

// The display SDL would open, where it would choose X.
::Display* early_connection() {
    if (early.display) return early.display;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* name = std::getenv("DISPLAY");
    if ((driver && *driver && std::strcmp(driver, "x11") != 0) || !name || !*name) return nullptr;
    early.display = XOpenDisplay(nullptr);
    if (early.display)
        XInternAtoms(early.display, const_cast<char**>(early_atom_names), early_atom_count, False, early_atoms);
    return early.display;
}

// The class SDL gives its windows: SDL_VIDEO_X11_WMCLASS, or the program's file name.
std::string window_class() {
    if (const char* chosen = std::getenv("SDL_VIDEO_X11_WMCLASS"); chosen && *chosen) return chosen;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "SDL_App";
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The names, hints, class, type and protocols SDL gives a window it makes.
void describe_early_window(::Display* display, ::Window window, int x, int y, int min_width, int min_height) {
    XSizeHints size{};
    size.flags = USPosition | PMinSize;
    size.x = x;
    size.y = y;
    size.min_width = min_width;
    size.min_height = min_height;
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    std::string name = window_class();
    XClassHint class_hint{name.data(), name.data()};
    XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, &size, &wm, &class_hint);
    const char title[] = "KEGLARIX";
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
    XChangeProperty(display, window, early_atoms[net_wm_name], early_atoms[utf8_string], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
    long pid = getpid(), normal_window = 1;
    XChangeProperty(display, window, early_atoms[net_wm_pid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, window, early_atoms[net_wm_window_type], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&early_atoms[net_wm_window_type_normal]), 1);
    XChangeProperty(display, window, early_atoms[net_wm_bypass_compositor], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&normal_window), 1);
    Atom protocols[] = {early_atoms[wm_delete_window], early_atoms[wm_take_focus], early_atoms[net_wm_ping]};
    XChangeProperty(display, window, early_atoms[wm_protocols], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(protocols), 3);
}

// What the early connection is sent with no event mask comes to it as the
// window's maker: the window manager's messages (close, ping, focus) and
// SDL's own wake-ups from other threads. A thread of ours sends each on to
// the window again, with a mask that only SDL's connection has asked for.
void relay_early_messages(::Display* display, int stop) {
    int connection = ConnectionNumber(display);
    for (;;) {
        pollfd sources[2] = {{connection, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(sources, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (sources[1].revents != 0) return;
        // A connection the server has closed is SDL's to tell of, once.
        char next = 0;
        if (recv(connection, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
        while (XPending(display)) {
            XEvent message;
            XNextEvent(display, &message);
            if (message.type == ClientMessage)
                XSendEvent(display, message.xclient.window, False, KeymapStateMask, &message);
        }
        XFlush(display);
    }
}

}  // namespace

bool x_usable_area(SDL_Rect& area) {
    ::Display* display = early_connection();
    if (!display) return false;
    int screen = DefaultScreen(display);
    area = SDL_Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, RootWindow(display, screen), early_atoms[net_workarea], 0, 4, False,
                                    XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
                 data && format == 32 && count >= 4;
    if (found) {
        const long* values = reinterpret_cast<const long*>(data);
        SDL_Rect usable{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
        if (!SDL_IntersectRect(&area, &usable, &area)) area = SDL_Rect{};
    }
    if (data) XFree(data);
    // Without a work area SDL counts the whole screen usable, and so do we:
    // a window planned smaller would be resized as soon as SDL has it.
    return true;
}

unsigned long map_early_x_window(int width, int height, int min_width, int min_height) {
    ::Display* display = early_connection();
    if (!display) return 0;
    int screen = DefaultScreen(display);
    ::Window root = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    XSetWindowAttributes attributes{};
    // Black, as the PC's screen is, until the game's first picture: with
    // no background the window would show whatever lay under it meanwhile.
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = 0;
    attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
    // In the middle of the screen, as SDL puts a window of its own.
    int x = (DisplayWidth(display, screen) - width) / 2, y = (DisplayHeight(display, screen) - height) / 2;
    early.window = XCreateWindow(display, root, x, y, width, height, 0, DefaultDepth(display, screen), InputOutput,
                                 visual, CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    describe_early_window(display, early.window, x, y, min_width, min_height);
    XMapWindow(display, early.window);
    XFlush(display);
    return early.window;
}

void adopt_early_x_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    // From now on drawn at every present, as SDL's own windows are: no
    // background for the X server to clear a resized window to first.
    XSetWindowBackgroundPixmap(display, xwindow, None);
    // The events SDL asks for on a window it makes; events reach each
    // connection only as that connection asks.
    XSelectInput(display, xwindow,
                 FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask | PropertyChangeMask |
                     StructureNotifyMask | KeymapStateMask);
    // SDL took the window's place within its frame for its place on the
    // screen, and missed the frame's extents: told again as the window
    // manager tells them, so that SDL moves the window nowhere when it
    // changes its size hints.
    ::Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xwindow, &attributes);
    XEvent moved{};
    moved.xconfigure =
        XConfigureEvent{ConfigureNotify,   0, True, display, xwindow, xwindow, x, y, attributes.width,
                        attributes.height, 0, None, False};
    XSendEvent(display, xwindow, False, StructureNotifyMask, &moved);
    XEvent extents{};
    extents.xproperty = XPropertyEvent{PropertyNotify, 0,
                                       True,           display,
                                       xwindow,        early_atoms[net_frame_extents],
                                       CurrentTime,    PropertyNewValue};
    XSendEvent(display, xwindow, False, PropertyChangeMask, &extents);
    // Nor did SDL hear of the focus, if the window had it already.
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    if (focused == xwindow && SDL_GetKeyboardFocus() != window) {
        XEvent focus{};
        focus.xfocus = XFocusChangeEvent{FocusIn, 0, True, display, xwindow, NotifyNormal, NotifyNonlinear};
        XSendEvent(display, xwindow, False, FocusChangeMask, &focus);
    }
    XSync(display, False);
    SDL_PumpEvents();
    early.stop = eventfd(0, EFD_CLOEXEC);
    if (early.stop >= 0) early.relay = new std::thread(relay_early_messages, early.display, early.stop);
}

void destroy_early_x_window() {
    if (early.relay) {
        std::uint64_t one = 1;
        if (write(early.stop, &one, sizeof one) == sizeof one) early.relay->join();
        else early.relay->detach();
        delete std::exchange(early.relay, nullptr);
    }
    if (early.stop >= 0) ::close(std::exchange(early.stop, -1));
    if (!early.display) return;
    // A window taken away, or a connection lost, is not touched again.
    if (!window_gone) {
        if (early.window) XDestroyWindow(early.display, early.window);
        XCloseDisplay(early.display);
    }
    early.window = 0;
    early.display = nullptr;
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

bool x_usable_area(SDL_Rect&) {
    return false;
}

unsigned long map_early_x_window(int, int, int, int) {
    return 0;
}

void adopt_early_x_window(SDL_Window*) {}

void destroy_early_x_window() {}

#endif
