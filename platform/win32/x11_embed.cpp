// Child windows inside X11 windows: the preview's host window arrives as an X11 window id.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "win32_embed.h"

namespace btplat {
namespace {

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

XErrorHandler previousHandler = nullptr;

// A host may destroy its window at any moment, and with it our child: requests that name a
// vanished window are expected then. Every other error goes to the handler installed before.
int TolerateVanishedWindows(Display* dpy, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
    return previousHandler ? previousHandler(dpy, e) : 0;
}

// Takes over from handler (the one in place before our own temporary one), keeping the first
// handler that is not ours as the one to pass other errors to.
void InstallTolerantHandler(XErrorHandler handler) {
    if (handler != TolerateVanishedWindows) previousHandler = handler;
    XSetErrorHandler(TolerateVanishedWindows);
}

bool X11Info(SDL_Window* sdl, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(sdl, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

uintptr_t X11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    return X11Info(sdl, &info) ? static_cast<uintptr_t>(info.info.x11.window) : 0;
}

bool EmbedInX11Window(SDL_Window* sdl, uintptr_t parent, int* width, int* height) {
    SDL_SysWMinfo info;
    if (!X11Info(sdl, &info)) return false;
    Display* dpy = info.info.x11.display;
    // A window id that names nothing must fail the creation, not end the process.
    XSync(dpy, False);
    auto old = XSetErrorHandler(IgnoreXErrors);
    XWindowAttributes attrs{};
    const bool ok = XGetWindowAttributes(dpy, static_cast<::Window>(parent), &attrs) != 0;
    if (ok) {
        XReparentWindow(dpy, info.info.x11.window, static_cast<::Window>(parent), 0, 0);
        *width = attrs.width;
        *height = attrs.height;
    }
    XSync(dpy, False);
    if (ok)
        InstallTolerantHandler(old);
    else
        XSetErrorHandler(old);
    return ok;
}

bool ForeignX11WindowGeometry(uintptr_t window, int* x, int* y, int* width, int* height) {
    // X11 ids fit in 29 bits; larger handles are ours or nothing.
    if (window == 0 || window > 0xFFFFFFFFu) return false;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    auto old = XSetErrorHandler(IgnoreXErrors);
    XWindowAttributes attrs{};
    bool ok = XGetWindowAttributes(dpy, static_cast<::Window>(window), &attrs) != 0;
    ::Window child;
    int rootX = 0, rootY = 0;
    if (ok) ok = XTranslateCoordinates(dpy, static_cast<::Window>(window), attrs.root, 0, 0, &rootX, &rootY, &child);
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    if (!ok) return false;
    *x = rootX;
    *y = rootY;
    *width = attrs.width;
    *height = attrs.height;
    return true;
}

bool X11WindowExists(SDL_Window* sdl, uintptr_t window) {
    SDL_SysWMinfo info;
    if (!X11Info(sdl, &info)) return false;
    Display* dpy = info.info.x11.display;
    XSync(dpy, False);
    auto old = XSetErrorHandler(IgnoreXErrors);
    XWindowAttributes attrs{};
    const bool exists = XGetWindowAttributes(dpy, static_cast<::Window>(window), &attrs) != 0;
    XSetErrorHandler(old);
    return exists;
}

}  // namespace btplat
