// What the Direct3D layer needs of the Win32 layer's windows. Below the API line only.
#pragma once

#include <windef.h>

struct SDL_Window;

namespace btplat {

// The SDL window that shows a window handle's client area (top-level or child, also inside a
// foreign window); null for a handle that names no window of this process.
SDL_Window* SdlWindowFromHwnd(HWND window);

// A full-screen device's window covers its whole display (the display mode is never changed and
// the picture is scaled onto it); GetClientRect and the size messages keep the client size the
// program gave it. False puts the window back where it was.
void SetWindowCoversDisplay(HWND window, bool cover);

}  // namespace btplat
