// SDL events into window messages: keys with virtual-key codes (Alt combinations and F10 as
// system keys), pointer messages in signed client coordinates, focus, size and exposure.
#include <windows.h>

#include <SDL.h>

#include <algorithm>

#include "win32_state.h"

namespace btplat {
namespace {

struct KeyMapping {
    SDL_Keycode key;
    BYTE vk;
};

// SDL keycodes without a letter or digit value, to virtual keys; letters and digits are mapped by range.
constexpr KeyMapping kKeyTable[] = {
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_0, VK_NUMPAD0},
    {SDLK_KP_1, VK_NUMPAD0 + 1},
    {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3},
    {SDLK_KP_4, VK_NUMPAD0 + 4},
    {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6},
    {SDLK_KP_7, VK_NUMPAD0 + 7},
    {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD0 + 9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_F1, VK_F1},
    {SDLK_F2, VK_F2},
    {SDLK_F3, VK_F3},
    {SDLK_F4, VK_F4},
    {SDLK_F5, VK_F5},
    {SDLK_F6, VK_F6},
    {SDLK_F7, VK_F7},
    {SDLK_F8, VK_F8},
    {SDLK_F9, VK_F9},
    {SDLK_F10, VK_F10},
    {SDLK_F11, VK_F11},
    {SDLK_F12, VK_F12},
};

// Size last reported by WM_SIZE per SDL window, so a resize is reported once.
struct SizeReport {
    Uint32 sdlId;
    int w, h;
};
std::vector<SizeReport>& Reported() {
    static std::vector<SizeReport> r;
    return r;
}

WPARAM MouseKeyFlags(Uint32 buttons, uint16_t mods) {
    WPARAM f = 0;
    if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
    if (mods & KMOD_SHIFT) f |= MK_SHIFT;
    if (mods & KMOD_CTRL) f |= MK_CONTROL;
    return f;
}

LPARAM ClientPoint(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

void TranslateKey(const SDL_KeyboardEvent& e) {
    Window* w = WindowFromSdlId(e.windowID);
    const BYTE vk = VirtualKeyFromSdl(e.keysym.sym);
    if (!w || vk == 0) return;
    const uint16_t mods = e.keysym.mod;
    const bool alt = (mods & KMOD_ALT) != 0;
    // F10 and anything with Alt held are system keys; a bare Alt press is one as well.
    const bool system = alt || vk == VK_F10 || vk == VK_MENU;
    const bool down = e.type == SDL_KEYDOWN;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM l = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
    if (alt) l |= LPARAM{1} << 29;
    if (!down || e.repeat) l |= LPARAM{1} << 30;
    if (!down) l |= LPARAM{1} << 31;
    QueueMessage(w->handle, message, vk, l, mods, true);
}

void TranslateMotion(const SDL_MouseMotionEvent& e) {
    Window* w = WindowFromSdlId(e.windowID);
    if (!w) return;
    QueueMessage(w->handle, WM_MOUSEMOVE, MouseKeyFlags(e.state, SDL_GetModState()), ClientPoint(e.x, e.y),
                 SDL_GetModState(), true);
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
    Window* w = WindowFromSdlId(e.windowID);
    if (!w) return;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    UINT message = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            return;
    }
    // No window class here asks for double clicks, so a second click is another button-down.
    const uint16_t mods = SDL_GetModState();
    QueueMessage(w->handle, message, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), mods),
                 ClientPoint(e.x, e.y), mods, true);
}

// userResize: a size change by dragging the frame; otherwise a minimise, maximise or restore.
void ReportSize(Window& w, WPARAM kind, int cw, int ch, bool userResize) {
    const Uint32 id = SDL_GetWindowID(w.sdl.get());
    auto& reported = Reported();
    auto it =
        std::find_if(reported.begin(), reported.end(), [id](const SizeReport& r) { return r.sdlId == id; });
    if (it == reported.end())
        reported.push_back({id, w.clientWidth, w.clientHeight}), it = reported.end() - 1;
    if (userResize && it->w == cw && it->h == ch) return;
    it->w = cw;
    it->h = ch;
    w.clientWidth = kind == SIZE_MINIMIZED ? w.clientWidth : cw;
    w.clientHeight = kind == SIZE_MINIMIZED ? w.clientHeight : ch;
    const uint16_t mods = SDL_GetModState();
    const LPARAM size = kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(cw, ch);
    if (userResize) {
        // A user's resize is a size/move loop: the pair always encloses the size message.
        QueueMessage(w.handle, WM_ENTERSIZEMOVE, 0, 0, mods, true);
        QueueMessage(w.handle, WM_SIZE, kind, size, mods, true);
        QueueMessage(w.handle, WM_EXITSIZEMOVE, 0, 0, mods, true);
    } else {
        QueueMessage(w.handle, WM_SIZE, kind, size, mods, true);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    Window* w = WindowFromSdlId(e.windowID);
    if (!w) return;
    const uint16_t mods = SDL_GetModState();
    const Uint32 flags = SDL_GetWindowFlags(w->sdl.get());
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            w->needsPaint = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            QueueMessage(w->handle, WM_CLOSE, 0, 0, mods, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            QueueMessage(w->handle, WM_ACTIVATEAPP, TRUE, 0, mods, true);
            QueueMessage(w->handle, WM_ACTIVATE, WA_ACTIVE, 0, mods, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            QueueMessage(w->handle, WM_ACTIVATE, WA_INACTIVE, 0, mods, true);
            QueueMessage(w->handle, WM_ACTIVATEAPP, FALSE, 0, mods, true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            ReportSize(*w, SIZE_MINIMIZED, 0, 0, false);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            int cw, ch;
            SDL_GetWindowSize(w->sdl.get(), &cw, &ch);
            ReportSize(*w, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED, cw, ch,
                       false);
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Covering the desktop for a full-screen device is no resize of the window.
            if (!(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) && !w->coversDisplay)
                ReportSize(*w, SIZE_RESTORED, e.data1, e.data2, true);
            w->needsPaint = true;
            break;
        default:
            break;
    }
}

void Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(e.key);
            break;
        case SDL_MOUSEMOTION:
            TranslateMotion(e.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(e.button);
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(e.window);
            break;
        case SDL_QUIT:
            // The process was asked to end (SIGTERM, SIGINT, the session): close our top-level
            // windows as their close buttons would, and those living in another program's window,
            // which have no close button of ours.
            for (Window* w : AllWindows())
                if (!w->parent || w->foreignParent)
                    QueueMessage(w->handle, WM_CLOSE, 0, 0, SDL_GetModState(), true);
            break;
        default:
            break;
    }
}

}  // namespace

BYTE VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<BYTE>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<BYTE>('0' + (key - SDLK_0));
    for (const auto& m : kKeyTable)
        if (m.key == key) return m.vk;
    return 0;
}

void PumpSdlEvents(int waitMs) {
    ReleaseWindowSearchLock();  // waiting for messages: whatever this process publishes is up
    // SDL may have been started by the Direct3D layer alone (the configure run has no window of
    // ours); its quit event must still be seen.
    if (!SdlVideoStarted() && !SDL_WasInit(SDL_INIT_VIDEO)) {
        if (waitMs > 0) SDL_Delay(static_cast<Uint32>(waitMs));
        return;
    }
    CheckForeignParents();
    PlayInputScript();
    SDL_Event e;
    if (waitMs > 0) {
        if (!SDL_WaitEventTimeout(&e, waitMs)) return;
        Translate(e);
    }
    while (SDL_PollEvent(&e)) Translate(e);
}

}  // namespace btplat
