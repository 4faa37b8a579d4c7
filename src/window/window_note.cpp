// The window's notes: a short line of its own (the volume, a screenshot
// saved, the view changed) drawn over the picture's top-left corner for a
// moment. It is the window's, never the PC's: F12 and the headless picture
// know nothing of it.
#include <algorithm>

#include "window/window.h"

namespace {

// Around the text, in the PC's pixels.
constexpr int margin = 3;
constexpr std::uint32_t note_ink = 0xFFFFFFFF, note_paper = 0xFF000000;

}  // namespace

Picture note_picture(const std::string& text) {
    std::vector<std::uint8_t> characters;
    for (std::size_t at = 0; at < text.size();) {
        std::uint8_t character = unicode_to_cp437(next_code_point(text, at));
        characters.push_back(character ? character : '?');
    }
    Picture note{static_cast<int>(characters.size()) * 8 + 2 * margin, 8 + 2 * margin, {}};
    note.pixels.assign(static_cast<std::size_t>(note.width) * note.height, note_paper);
    for (std::size_t c = 0; c < characters.size(); ++c) {
        const auto& rows = glyph(characters[c]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (rows[y] & (0x80 >> x))
                    note.pixels[static_cast<std::size_t>(margin + y) * note.width + margin + c * 8 + x] = note_ink;
    }
    return note;
}

SDL_Rect note_area(const SDL_Rect& frame, int note_width, int note_height) {
    // A pixel of the note as large as a pixel of the text screen's height,
    // but no larger than lets the note fit the frame.
    int unit = std::max(1, frame.h / 200);
    while (unit > 1 && (note_width + 2 * margin) * unit > frame.w) --unit;
    return SDL_Rect{frame.x + margin * unit, frame.y + margin * unit, note_width * unit, note_height * unit};
}

void Display::show_note(const std::string& text) {
    hide_note();
    Picture note = note_picture(text);
    note_pixels_ = std::move(note.pixels);
    note_ = SDL_CreateRGBSurfaceWithFormatFrom(note_pixels_.data(), note.width, note.height, 32, note.width * 4,
                                               SDL_PIXELFORMAT_ARGB8888);
}

void Display::hide_note() {
    if (note_texture_) SDL_DestroyTexture(note_texture_);
    if (note_) SDL_FreeSurface(note_);
    note_texture_ = nullptr;
    note_ = nullptr;
}

// Puts the note over the picture: on the renderer's target, or on the window's
// surface; where it went, empty when there is none.
SDL_Rect Display::draw_note(const SDL_Rect& frame) {
    if (!note_) return SDL_Rect{0, 0, 0, 0};
    SDL_Rect area = note_area(frame, note_->w, note_->h);
    if (renderer_) {
        if (!note_texture_) note_texture_ = SDL_CreateTextureFromSurface(renderer_, note_);
        if (!note_texture_) return SDL_Rect{0, 0, 0, 0};
        SDL_SetTextureScaleMode(note_texture_, SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, note_texture_, nullptr, &area);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_BlitScaled(note_, nullptr, surface, &area);
    }
    return area;
}
