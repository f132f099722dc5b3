// Window handles to SDL windows, for the Direct3D layer's presentation.
#include "win32_sdl.h"

namespace btplat {

SDL_Window* SdlWindowFromHwnd(HWND) { return nullptr; }

}  // namespace btplat
