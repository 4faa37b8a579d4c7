// A note in a shot of the window, compared with the window's own drawing of it.
#include "window_seen.h"

#ifdef KEGLARIX_WINDOW
#include <cstdlib>

#include "window/window.h"

bool shows_note(const Picture& shot, const std::string& text, bool integer_scaling) {
    Picture note = note_picture(text);
    ViewSettings view;
    view.integer_scaling = integer_scaling;
    SDL_Rect area = note_area(picture_frame(shot.width, shot.height, view), note.width, note.height);
    // A note reaching past the shot's right or bottom edge counts as not shown, before the loops
    // index pixels there.
    if (area.x + area.w > shot.width || area.y + area.h > shot.height) return false;
    int unlike = 0;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            // Takes the nearest note pixel: where the note is drawn at twice its size, x of 0 and
            // 1 both read column 0.
            std::uint32_t want =
                note.pixels[std::size_t(y * note.height / area.h) * note.width + x * note.width / area.w] &
                0xFFFFFF;
            std::uint32_t seen = shot.pixels[std::size_t(area.y + y) * shot.width + area.x + x];
            for (int shift : {0, 8, 16})
                if (std::abs(int((want >> shift) & 255) - int((seen >> shift) & 255)) > 24) {
                    ++unlike;
                    // One channel too far off is enough, so a pixel counts once.
                    break;
                }
        }
    // One percent in integers: an area of 200 x 50 passes with 100 unlike pixels but not 101.
    return unlike * 100 <= area.w * area.h;
}

#else

bool shows_note(const Picture&, const std::string&, bool) {
    return false;
}

#endif
