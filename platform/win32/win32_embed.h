// X11 embedding of child windows, kept apart because Xlib's macros clash with Win32 names.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace btplat {

// The X11 window id of an SDL window; 0 when SDL does not run on X11.
uintptr_t X11WindowOf(SDL_Window* sdl);
// Reparents sdl into the X11 window parent at (0, 0) and reports the parent's size; false when
// SDL does not run on X11 or parent names no window.
bool EmbedInX11Window(SDL_Window* sdl, uintptr_t parent, int* width, int* height);

// The size and root position of a foreign X11 window, asked on a connection of its own (the
// window may be named before any window of ours exists); false when it names no window.
bool ForeignX11WindowGeometry(uintptr_t window, int* x, int* y, int* width, int* height);

// Whether an X11 window still exists, asked on sdl's connection.
bool X11WindowExists(SDL_Window* sdl, uintptr_t window);

}  // namespace btplat
