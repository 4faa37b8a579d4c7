// What the window tests read of a window from outside: whether X shows the
// mouse pointer, and whether a shot of the window holds one of its notes.
#pragma once

#include <string>

#include "screen/pc.h"

// Whether the pointer on the display shows: the cursor X draws now has a
// pixel that is not clear.
bool pointer_visible(const std::string& display);
// Whether a shot of the whole window shows the note with the text over the
// picture's corner, as the window draws it (near enough: a pixel in a
// hundred may differ), the picture shown integer scaled or not.
bool shows_note(const Picture& shot, const std::string& text, bool integer_scaling = false);
