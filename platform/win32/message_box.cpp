// MessageBoxA as an SDL message box; headless runs print the box and return at once.
#include <windows.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "win32_hooks.h"
#include "win32_state.h"

namespace {
std::function<int(HWND, const char*, const char*, UINT)>& MessageBoxHook() {
    static std::function<int(HWND, const char*, const char*, UINT)> hook;
    return hook;
}
}  // namespace

void btplat::SetMessageBoxHook(std::function<int(HWND, const char*, const char*, UINT)> hook) {
    MessageBoxHook() = std::move(hook);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    btplat::ReleaseWindowSearchLock();  // a start that failed must not hold others back
    if (auto& hook = MessageBoxHook()) return hook(owner, text, caption, type);
    const char* body = text ? text : "";
    const char* title = caption ? caption : "Error";
    if (const char* headless = std::getenv("BRINETIDE_HEADLESS"); headless && *headless) {
        std::fprintf(stderr, "[MessageBox] %s: %s\n", title, body);
        std::fflush(stderr);
        return IDOK;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & 0xF0u) {
        case MB_ICONERROR:
            flags = SDL_MESSAGEBOX_ERROR;
            break;
        case MB_ICONWARNING:
            flags = SDL_MESSAGEBOX_WARNING;
            break;
        default:
            break;
    }
    // A full-screen window would cover the box: it steps aside first.
    for (btplat::Window* w : btplat::AllWindows())
        if (w->sdl && (SDL_GetWindowFlags(w->sdl.get()) & SDL_WINDOW_FULLSCREEN))
            SDL_MinimizeWindow(w->sdl.get());
    if (SDL_ShowSimpleMessageBox(flags, title, body, nullptr) != 0) {
        // No display to show it on: the text must still reach the user.
        std::fprintf(stderr, "%s: %s\n", title, body);
    }
    return IDOK;
}
