// Window handles to SDL windows, for the Direct3D layer's presentation.
#include "win32_sdl.h"

#include "win32_state.h"

#include <SDL.h>

#include <algorithm>

namespace btplat {

SDL_Window* SdlWindowFromHwnd(HWND window) {
    Window* w = LookupWindow(window);
    return w ? w->sdl.get() : nullptr;
}

void SetWindowCoversDisplay(HWND window, bool cover) {
    Window* w = LookupWindow(window);
    if (!w || !w->sdl || w->parent || w->foreignParent || w->coversDisplay == cover) return;
    SDL_Window* sdl = w->sdl.get();
    if (cover) {
        SDL_GetWindowPosition(sdl, &w->beforeCover.x, &w->beforeCover.y);
        SDL_GetWindowSize(sdl, &w->beforeCover.w, &w->beforeCover.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(sdl), 0), &display) != 0) return;
        w->coversDisplay = true;
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        SDL_SetWindowPosition(sdl, display.x, display.y);
        SDL_SetWindowSize(sdl, display.w, display.h);
        SDL_RaiseWindow(sdl);
    } else {
        w->coversDisplay = false;
        SDL_SetWindowSize(sdl, w->beforeCover.w, w->beforeCover.h);
        SDL_SetWindowPosition(sdl, w->beforeCover.x, w->beforeCover.y);
    }
    // Pointer motion reported before the move is relative to the window's old place; read as
    // client coordinates of the new one it would look like a jump of the pointer (which ends a
    // screen saver). The pointer's next real motion reports it afresh.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
}

}  // namespace btplat
