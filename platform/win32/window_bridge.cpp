// Window handles to SDL windows, for the Direct3D layer's presentation.
#include "win32_sdl.h"

#include "win32_state.h"

namespace btplat {

SDL_Window* SdlWindowFromHwnd(HWND window) {
    Window* w = LookupWindow(window);
    return w ? w->sdl.get() : nullptr;
}

}  // namespace btplat
