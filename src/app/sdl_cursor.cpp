/*
 * Creates three system cursors once and switches between them on request, ignoring a request for
 * the shape already set.
 */
#include "app/sdl_cursor.h"

#include <SDL.h>

namespace dapple {

SdlCursor::SdlCursor() {
    cursors_[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    cursors_[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    cursors_[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
}

SdlCursor::~SdlCursor() {
    // A cursor that SDL could not create is null and is skipped here and in setShape.
    for (SDL_Cursor* c : cursors_)
        if (c) SDL_FreeCursor(c);
}

void SdlCursor::setShape(eng::CursorShape shape) {
    if (shape == current_) return;  // setting the same cursor every frame would flicker on some systems
    current_ = shape;
    if (shape == eng::CursorShape::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Needed after Hidden, since choosing a cursor does not show it again.
    SDL_ShowCursor(SDL_ENABLE);
    // The indexes must match the order in the constructor; other shapes get the arrow.
    SDL_Cursor* c = cursors_[shape == eng::CursorShape::Hand ? 1 : shape == eng::CursorShape::Crosshair ? 2 : 0];
    if (c) SDL_SetCursor(c);
}

}  // namespace dapple
