// What the Direct3D layer needs of the Win32 layer's windows. Below the API line only.
#pragma once

#include <windef.h>

struct SDL_Window;

namespace btplat {

// The SDL window that shows a window handle's client area; null for none (or a foreign window).
SDL_Window* SdlWindowFromHwnd(HWND window);

}  // namespace btplat
