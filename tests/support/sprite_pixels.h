// A sprite as put_sprite draws it, read back: its size in pixels and one of
// its pixels, from its words.
#pragma once

#include "control/game_state.h"

int sprite_width(const Sprite& sprite);
int sprite_height(const Sprite& sprite);
int sprite_pixel(const Sprite& sprite, int column, int row);
