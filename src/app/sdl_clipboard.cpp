/*
 * Moves clipboard text between SDL's C strings and std::string, reading an absent or unavailable
 * text as empty.
 */
#include "app/sdl_clipboard.h"

#include <SDL.h>

namespace dapple {

std::string SdlClipboard::text() {
    if (!SDL_HasClipboardText()) return {};
    char* t = SDL_GetClipboardText();
    if (!t) return {};
    std::string out(t);
    // SDL allocated this text, so SDL must free it, after the copy.
    SDL_free(t);
    return out;
}

void SdlClipboard::setText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

}  // namespace dapple
