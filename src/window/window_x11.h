// The window's X connection, kept apart from window.h: Xlib's names (Display,
// Window) would clash with the window's own.
#pragma once

#include <vector>

// On X, catches the errors that tell of the window destroyed by another
// client (window_taken_away then says so) and of the connection lost (one
// line on stderr, status 1). Call before the window opens. A window taken
// away is not closed again: SDL would wait for it to be unmapped, forever.
void watch_x_connection();
bool window_taken_away();
// Whether a window event of the system's own tells of the window destroyed.
struct SDL_SysWMmsg;
bool window_destroyed(const SDL_SysWMmsg* message);
// Asks the X server whether the window is still there: one destroyed while
// nothing is drawn on it (hidden under another) sends the program no word.
// Nothing is waited for: the server answers only when the window has gone,
// with an error that comes in as events do and that the handler notes.
struct SDL_Window;
void ask_whether_window_is_there(SDL_Window* window);
// On X, sends the parts of the window's surface to the server without
// waiting for it to take them (SDL's own update waits for a reply every
// time, which wakes the program once more); false where that cannot be, and
// SDL sends them.
struct SDL_Rect;
struct SDL_Surface;
bool put_x_window_rects(SDL_Window* window, SDL_Surface* surface, const SDL_Rect* rects, int count);
// Before SDL starts, the usable area of the X screen as SDL reckons it (the
// screen within _NET_WORKAREA, the whole screen where the window manager
// gives no work area); false where there is no X display to use.
bool x_usable_area(SDL_Rect& area);
// A window of our own mapped on X before SDL starts, so that it shows while
// SDL starts (its X connections and atoms, D-Bus, the input method's Compose
// table) rather than after; SDL takes it over with SDL_CreateWindowFrom. 0
// where no X display opens or SDL would not use X.
unsigned long map_early_x_window(int width, int height, int min_width, int min_height);
// What SDL does for a window it makes and not for one it is given, done for
// the early window it has taken: its connection's events, and what it knows
// of the window's place, frame and focus.
void adopt_early_x_window(SDL_Window* window);
// Destroys the early window: once SDL has let it go, or when SDL did not take it.
void destroy_early_x_window();
// On X, gives the window the icon's sizes as _NET_WM_ICON's cardinals (width,
// height and pixels of each); false elsewhere.
bool set_x_window_icon(SDL_Window* window, const std::vector<unsigned long>& cardinals);
