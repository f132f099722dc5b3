// The pointer: its tracked screen position, client conversion, the arrow cursor, hiding and clipping.
#include <windows.h>

#include <SDL.h>

#include <algorithm>

#include "win32_state.h"

namespace btplat {
namespace {

// Process state: the position the last pointer message reported (or SDL's before the first).
struct CursorState {
    bool tracked = false;
    POINT screen{};
    HCURSOR current = nullptr;
    int showCount = 0;
    SDL_Cursor* arrow = nullptr;
};
CursorState& Cursor() {
    static CursorState c;
    return c;
}

// The one standard cursor the system loads; its handle is this object's address.
int arrowTag = 0;

}  // namespace

void SetTrackedCursor(POINT screen) {
    Cursor().tracked = true;
    Cursor().screen = screen;
}

}  // namespace btplat

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance || name != IDC_ARROW) return nullptr;
    return reinterpret_cast<HCURSOR>(&btplat::arrowTag);
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    auto& c = btplat::Cursor();
    if (!c.tracked) {
        int x = 0, y = 0;
        if (btplat::SdlVideoStarted()) SDL_GetGlobalMouseState(&x, &y);
        *point = {x, y};
        return TRUE;
    }
    *point = c.screen;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    btplat::Window* w = btplat::LookupWindow(window);
    if (!w || !point) return FALSE;
    POINT origin = btplat::ClientOrigin(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    auto& c = btplat::Cursor();
    HCURSOR previous = c.current;
    c.current = cursor;
    if (btplat::SdlVideoStarted()) {
        if (cursor) {
            if (!c.arrow) c.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
            if (c.arrow) SDL_SetCursor(c.arrow);
        }
        SDL_ShowCursor(cursor && c.showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return previous;
}

int ShowCursor(BOOL show) {
    auto& c = btplat::Cursor();
    c.showCount += show ? 1 : -1;
    if (btplat::SdlVideoStarted()) SDL_ShowCursor(c.showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return c.showCount;
}

BOOL ClipCursor(const RECT* rect) {
    if (!btplat::SdlVideoStarted()) return TRUE;
    // SDL confines the pointer to a window; the rectangle is the window's own in every use.
    for (btplat::Window* w : btplat::AllWindows()) {
        if (!w->sdl || w->parent || w->foreignParent) continue;
        if (!rect) {
            SDL_SetWindowMouseRect(w->sdl.get(), nullptr);
            SDL_SetWindowGrab(w->sdl.get(), SDL_FALSE);
            continue;
        }
        RECT wr;
        GetWindowRect(w->handle, &wr);
        if (wr.left != rect->left || wr.top != rect->top || wr.right != rect->right ||
            wr.bottom != rect->bottom)
            continue;
        POINT o = btplat::ClientOrigin(*w);
        SDL_Rect r{std::max(0, static_cast<int>(rect->left - o.x)),
                   std::max(0, static_cast<int>(rect->top - o.y)), static_cast<int>(rect->right - rect->left),
                   static_cast<int>(rect->bottom - rect->top)};
        SDL_SetWindowMouseRect(w->sdl.get(), &r);
    }
    return TRUE;
}
