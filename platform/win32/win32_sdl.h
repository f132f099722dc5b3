// What the Direct3D layer needs of the Win32 layer's windows. Below the API line only.
#pragma once

#include <windef.h>

struct SDL_Window;

namespace btplat {

// The SDL window that shows a window handle's client area (top-level or child, also inside a
// foreign window); null for a handle that names no window of this process.
SDL_Window* SdlWindowFromHwnd(HWND window);

}  // namespace btplat
