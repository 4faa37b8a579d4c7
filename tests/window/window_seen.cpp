// The pointer through X's XFixes extension, and the note as the window draws it.
#include "window_seen.h"

#if defined(KEGLARIX_WINDOW) && defined(KEGLARIX_XFIXES)
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

bool pointer_visible(const std::string& display) {
    ::Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    bool visible = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(connection)) {
        for (int i = 0; i < image->width * image->height; ++i) visible = visible || (image->pixels[i] >> 24) != 0;
        XFree(image);
    }
    XCloseDisplay(connection);
    return visible;
}

#else

bool pointer_visible(const std::string&) {
    return false;
}

#endif
