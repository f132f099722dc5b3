// Window classes and windows: creation over SDL (or inside a foreign X11 window), styles,
// rectangles, showing, painting on demand, destruction and the default window procedure.
#include <windows.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

#include "resource_tables.h"
#include "win32_embed.h"
#include "win32_state.h"

namespace btplat {
namespace {

// Keeps the registered classes and this process's windows in one set of tables, and carries out
// the Win32 window calls on SDL windows. A class must be registered before CreateWindowExA can use
// it; that call builds and embeds a hidden SDL window first, and enters a Window record in the
// table only once this has worked. Later calls get from handle to record through LookupWindow.
// Sizes in the API include a notional frame while SDL sizes are the client area alone, so
// FrameInsets stands between the two throughout. A handler reached through SendMessageA may
// destroy its window, so a Window pointer is good only until the next send.
struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int cbWndExtra = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
};

// Process state: written by RegisterClassA, CreateWindow* and DestroyWindow.
struct WindowTables {
    std::vector<WindowClass> classes;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;  // ordered by handle = creation order
    uintptr_t nextHandle = (uintptr_t{1} << 32) | 0x10;    // above every 32-bit X11 window id
};
// Never destroyed: exit() may run while windows and a device still use them.
WindowTables& Tables() {
    static auto* t = new WindowTables;
    return *t;
}

// Class names compare without regard to case, as in Win32. The result points into the classes
// vector, so a later RegisterClassA may move the entry and leave the pointer dangling.
const WindowClass* FindClass(const char* name) {
    if (!name) return nullptr;
    for (const auto& c : Tables().classes)
        if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

bool videoStarted = false;

// Windows are created with a GL-capable visual because the Direct3D layer presents into them, and
// with the framebuffer config its context asks for (8-bit colour and alpha, 24-bit depth and
// stencil), so the back buffer can be the window's own framebuffer.
SDL_Window* CreateSdlWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    // SDL reads these attributes while it creates the window, so they must be set before the call.
    // If no window with such a visual can be had, the second attempt makes one without OpenGL,
    // which is still enough for GDI drawing.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (SDL_Window* win = SDL_CreateWindow(title, x, y, w, h, flags | SDL_WINDOW_OPENGL)) return win;
    return SDL_CreateWindow(title, x, y, w, h, flags);
}

// Carries a changed style over to the SDL window's frame. WS_CAPTION is two bits, WS_BORDER and
// WS_DLGFRAME, so it is compared whole: a window with only a thin border must not get a title bar.
// Child windows stay borderless.
void ApplyStyleToSdl(Window& w) {
    if (!w.sdl || (w.style & WS_CHILD)) return;
    SDL_SetWindowBordered(w.sdl.get(), (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl.get(), (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

void ApplyIcon(SDL_Window* sdl, HICON icon) {
    // An HICON here is a pointer to an IconImage, as LoadIconA hands it out.
    const auto* image = reinterpret_cast<const btres::IconImage*>(icon);
    if (!sdl || !image) return;
    // The surface borrows the resource's pixels instead of copying them, with four bytes per pixel
    // and no padding between rows. SDL_SetWindowIcon makes its own copy, so the surface can be
    // freed at once; freeing it leaves the pixels alone.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image->pixels), image->width, image->height,
                                           32, image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(sdl, s);
    SDL_FreeSurface(s);
}

// Lets the window procedure state its smallest size. The answer counts the frame but SDL wants the
// client size, so the insets come off: a minimum of 320x240 with a caption and sizing border
// (insets 8, 31, 8, 8) becomes 304x201. Children get the message too, but no SDL limit, and the
// maximum sizes are offered without being applied.
void SendMinMaxInfo(Window& w) {
    MINMAXINFO info{};
    info.ptMaxSize = {16384, 16384};
    info.ptMinTrackSize = {0, 0};
    info.ptMaxTrackSize = {16384, 16384};
    SendMessageA(w.handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!w.sdl || (w.style & WS_CHILD)) return;
    RECT in = FrameInsets(w.style);
    int minW = std::max(1, static_cast<int>(info.ptMinTrackSize.x - in.left - in.right));
    int minH = std::max(1, static_cast<int>(info.ptMinTrackSize.y - in.top - in.bottom));
    SDL_SetWindowMinimumSize(w.sdl.get(), minW, minH);
}

// Sends WM_DESTROY to the window before its children, while its record can still be looked up, and
// removes the record last.
void DestroyTree(HWND handle) {
    Window* w = LookupWindow(handle);
    if (!w) return;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    for (Window* child : AllWindows())
        if (child->parent == handle) DestroyTree(child->handle);
    // The WM_DESTROY handler may itself have destroyed this window, so the earlier pointer can't
    // be used any more.
    w = LookupWindow(handle);
    if (!w) return;
    // Only top-level windows were published. The directory entry, queued messages and GDI state go
    // first because they are found through the record or its handle; erasing the record then
    // destroys the SDL window it owns.
    if (!w->parent && !w->foreignParent) UnpublishTopLevelWindow(*w);
    RemoveMessagesFor(handle);
    ForgetWindowDc(handle);
    Tables().windows.erase(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

bool EnsureSdlVideo() {
    if (videoStarted) return true;
    // GDI drawing goes through the window surface; keep it a plain framebuffer on every driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL would otherwise minimize a full-screen window that loses focus, and post a quit event by
    // itself when the last window closes.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "win32: SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    // Set only after success, so a failed start is tried again on the next call.
    videoStarted = true;
    return true;
}

bool SdlVideoStarted() { return videoStarted; }

// Returns null for the null handle, destroyed windows, X11 ids and the handles FindWindowA makes
// up for other processes. The pointer is borrowed: the table owns the record and frees it on
// destruction.
Window* LookupWindow(HWND handle) {
    auto& map = Tables().windows;
    auto it = map.find(reinterpret_cast<uintptr_t>(handle));
    return it == map.end() ? nullptr : it->second.get();
}

// Windows without an SDL window of their own, such as those straight from CreateInternalWindow,
// can't be found this way. An event that outlived its window gives null.
Window* WindowFromSdlId(Uint32 sdlId) {
    for (auto& [h, w] : Tables().windows)
        if (w->sdl && SDL_GetWindowID(w->sdl.get()) == sdlId) return w.get();
    return nullptr;
}

std::vector<Window*> AllWindows() {
    std::vector<Window*> out;
    for (auto& [h, w] : Tables().windows) out.push_back(w.get());
    return out;
}

// Order is left, top, right, bottom. The widest border wins, so WS_THICKFRAME is tested before
// WS_DLGFRAME and that before WS_BORDER. A caption with a sizing border gives 8, 31, 8, 8; a
// caption alone gives 3, 26, 3, 3, because WS_CAPTION contains WS_DLGFRAME. A child without a
// border has no frame at all.
RECT FrameInsets(DWORD style) {
    if ((style & WS_CHILD) && !(style & WS_BORDER)) return {0, 0, 0, 0};
    const LONG side = (style & WS_THICKFRAME) ? 8 : (style & WS_DLGFRAME) ? 3 : (style & WS_BORDER) ? 1 : 0;
    const LONG caption = ((style & WS_CAPTION) == WS_CAPTION) ? 23 : 0;
    return {side, side + caption, side, side};
}

// Only enters the record: no class is looked up, no message is sent and no SDL window is made.
// CreateWindowExA uses it too and fills in the rest afterwards.
HWND CreateInternalWindow(const char* className, const char* title, DWORD style, HWND parent, int id,
                          WNDPROC proc) {
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(Tables().nextHandle++);
    w->className = className;
    w->title = title ? title : "";
    w->style = style;
    w->parent = parent;
    w->id = id;
    w->proc = proc;
    w->enabled = !(style & WS_DISABLED);
    HWND h = w->handle;
    Tables().windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(w));
    return h;
}

void CheckForeignParents() {
    // Asked at most every 50 ms: it costs a round trip to the X server.
    static Uint32 lastCheck = 0;
    const Uint32 now = SDL_GetTicks();
    // Unsigned subtraction keeps this right when the tick counter wraps: from 0xFFFFFFF0 to 0x20
    // is 48 ms, still too soon.
    if (now - lastCheck < 50) return;
    lastCheck = now;
    for (Window* w : AllWindows()) {
        if (!w->foreignParent || !w->sdl || X11WindowExists(w->sdl.get(), w->foreignParent)) continue;
        // SDL would first hide it and wait for an unmap that a vanished window never sends:
        // the SDL window is left to SDL, which never shows it again.
        (void)w->sdl.release();
        DestroyWindow(w->handle);
    }
}

// SDL reports the position of the client area without the frame, so for a top-level window no
// insets are needed. Others answer from their stored bounds, which for a child are relative to its
// parent.
POINT ClientOrigin(const Window& w) {
    if (w.sdl && !w.parent && !w.foreignParent) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(w.sdl.get(), &x, &y);
        return {x, y};
    }
    return {w.bounds.left, w.bounds.top};
}

}  // namespace btplat

using btplat::LookupWindow;
using btplat::Window;

// Returns 0 for a missing name or procedure and for a name already taken in any letter case. The
// first class gets atom 0xC001. A negative extra size counts as none.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || btplat::FindClass(wc->lpszClassName)) return 0;
    auto& classes = btplat::Tables().classes;
    classes.push_back(
        {wc->lpszClassName, wc->lpfnWndProc, wc->style, std::max(0, wc->cbWndExtra), wc->hIcon, wc->hCursor});
    return static_cast<ATOM>(0xC000 + classes.size());
}

// Builds the SDL window before the record, so each early return frees it through its smart pointer
// and leaves no trace in the table. WM_GETMINMAXINFO is the only message sent from here; the menu,
// instance and creation parameter are ignored.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
    const btplat::WindowClass* cls = btplat::FindClass(className);
    if (!cls) return nullptr;
    Window* parentWindow = parent ? LookupWindow(parent) : nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    if (!btplat::EnsureSdlVideo()) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    // An overlapped window always has a caption, as the real system adds it.
    if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;

    RECT in = btplat::FrameInsets(style);
    const bool defaultPos = x == CW_USEDEFAULT;
    const bool defaultSize = width == CW_USEDEFAULT;
    if (defaultSize) width = 640, height = 480;
    if (defaultPos) x = y = 0;
    // The requested size includes the frame: the default 640x480 with a caption and sizing border
    // leaves a client area of 624x441. SDL needs at least one pixel each way.
    int clientW = std::max(1, static_cast<int>(width - in.left - in.right));
    int clientH = std::max(1, static_cast<int>(height - in.top - in.bottom));

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (child || (style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (!child && (style & WS_THICKFRAME)) flags |= SDL_WINDOW_RESIZABLE;
    // SDL places the client area, so the frame's left and top are added: x 100 with a sizing
    // border becomes 108. A child's coordinates mean nothing before it is inside its parent, so
    // its position is set after embedding.
    const int sdlX = (defaultPos || child) ? SDL_WINDOWPOS_UNDEFINED : x + in.left;
    const int sdlY = (defaultPos || child) ? SDL_WINDOWPOS_UNDEFINED : y + in.top;
    btplat::SdlWindowPtr sdl(
        btplat::CreateSdlWindow(title ? title : "", sdlX, sdlY, clientW, clientH, flags));
    if (!sdl) return nullptr;

    uintptr_t foreign = 0;
    if (parent && !parentWindow) {
        // Not one of ours: an X11 window id from the command line.
        foreign = reinterpret_cast<uintptr_t>(parent);
        int pw = 0, ph = 0;
        // A foreign host accepts only child windows, and failing to embed there fails the whole
        // creation. With a parent of our own, embedding is skipped if that parent has no X11
        // window.
        if (!child || !btplat::EmbedInX11Window(sdl.get(), foreign, &pw, &ph)) return nullptr;
    } else if (parentWindow && parentWindow->sdl) {
        int pw = 0, ph = 0;
        if (uintptr_t xid = btplat::X11WindowOf(parentWindow->sdl.get()))
            btplat::EmbedInX11Window(sdl.get(), xid, &pw, &ph);
    }
    if (child) SDL_SetWindowPosition(sdl.get(), x, y);

    HWND h = btplat::CreateInternalWindow(cls->name.c_str(), title, style, parent, 0, cls->proc);
    Window* w = LookupWindow(h);
    w->exStyle = exStyle;
    w->foreignParent = foreign;
    w->extraBytes.assign(static_cast<size_t>(cls->cbWndExtra), 0);
    w->clientWidth = clientW;
    w->clientHeight = clientH;
    // Computed back from the client size, so it agrees with the SDL window even when the request
    // was too small: width 10 with 8 on both sides gives a client width of 1 and bounds 17 wide.
    w->bounds = {x, y, x + clientW + in.left + in.right, y + clientH + in.top + in.bottom};
    w->sdl = std::move(sdl);
    btplat::ApplyIcon(w->sdl.get(), cls->icon);
    // Publishing also releases the search lock that an unsuccessful FindWindowA left held, so
    // another program waiting to search now finds this window.
    if (!child) btplat::PublishTopLevelWindow(*w);
    btplat::SendMinMaxInfo(*w);
    if (style & WS_VISIBLE) {
        // The WM_GETMINMAXINFO handler may have destroyed the window, so it is looked up again.
        w = LookupWindow(h);
        if (w && w->sdl) SDL_ShowWindow(w->sdl.get());
        if (w) w->needsPaint = true;
    }
    return h;
}

BOOL DestroyWindow(HWND window) {
    if (!LookupWindow(window)) return FALSE;
    btplat::DestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return LookupWindow(window) ? TRUE : FALSE; }

// The fallback for messages a window procedure doesn't handle. After WM_CLOSE the record is gone,
// so that case returns without touching it again.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(window);
    if (!w) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT:
            // Without this, a window that leaves WM_PAINT to the default would be painted again on
            // each UpdateWindow.
            w->needsPaint = false;
            return 0;
        case WM_RBUTTONUP: {
            // The halves are signed: a captured pointer 5 pixels left of the client area arrives
            // as 65531 and must be read as -5. WM_CONTEXTMENU carries screen coordinates, hence
            // the added origin.
            POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            POINT origin = btplat::ClientOrigin(*w);
            SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(pt.x + origin.x, pt.y + origin.y));
            return 0;
        }
        case WM_SETCURSOR: {
            const btplat::WindowClass* cls = btplat::FindClass(w->className.c_str());
            if (LOWORD(lParam) == HTCLIENT && cls && cls->cursor) {
                SetCursor(cls->cursor);
                // TRUE says the cursor has been set. Outside the client area, or for a class
                // without a cursor, FALSE leaves the choice open.
                return TRUE;
            }
            return FALSE;
        }
        case WM_NCHITTEST: {
            POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            ScreenToClient(window, &pt);
            const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < w->clientWidth && pt.y < w->clientHeight;
            return inside ? HTCLIENT : HTNOWHERE;
        }
        default:
            (void)wParam;
            return 0;
    }
}

LONG GetWindowLongA(HWND window, int index) {
    Window* w = LookupWindow(window);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWL_ID:
            return w->id;
        case GWL_USERDATA:
            return static_cast<LONG>(w->userData);
        default:
            // The whole 4-byte value must fit: with 8 extra bytes the offsets 0 to 4 are valid.
            // memcpy is used because an offset need not be aligned.
            if (index >= 0 && static_cast<size_t>(index) + 4 <= w->extraBytes.size()) {
                LONG v;
                std::memcpy(&v, w->extraBytes.data() + index, 4);
                return v;
            }
            return 0;
    }
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    Window* w = LookupWindow(window);
    if (!w) return 0;
    // Read before the switch overwrites it. A result of 0 can mean failure or an old value that
    // was 0.
    LONG old = GetWindowLongA(window, index);
    switch (index) {
        case GWL_STYLE:
            // Changes the record and the SDL frame only; turning WS_VISIBLE on or off here doesn't
            // show or hide the window, which is ShowWindow's work.
            w->style = static_cast<DWORD>(value);
            btplat::ApplyStyleToSdl(*w);
            break;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWL_ID:
            w->id = value;
            break;
        case GWL_USERDATA:
            w->userData = value;
            break;
        default:
            if (index >= 0 && static_cast<size_t>(index) + 4 <= w->extraBytes.size())
                std::memcpy(w->extraBytes.data() + index, &value, 4);
            else
                return 0;
            break;
    }
    return old;
}

// A handle that is not ours may be the preview host's X11 window.
static bool ForeignRect(HWND window, LPRECT rect, bool client) {
    int x, y, width, height;
    if (!rect || !btplat::ForeignX11WindowGeometry(reinterpret_cast<uintptr_t>(window), &x, &y, &width, &height))
        return false;
    *rect = client ? RECT{0, 0, width, height} : RECT{x, y, x + width, y + height};
    return true;
}

// Besides answering, this refreshes the stored client size from SDL; GetWindowRect and
// SetWindowPos rely on that.
BOOL GetClientRect(HWND window, LPRECT rect) {
    Window* w = LookupWindow(window);
    if (!w) return ForeignRect(window, rect, true) ? TRUE : FALSE;
    if (!rect) return FALSE;
    // A full-screen window covers the desktop for the device; its client stays the size it was given.
    if (w->sdl && !w->coversDisplay)
        SDL_GetWindowSize(w->sdl.get(), &w->clientWidth, &w->clientHeight);
    *rect = {0, 0, w->clientWidth, w->clientHeight};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    Window* w = LookupWindow(window);
    if (!w) return ForeignRect(window, rect, false) ? TRUE : FALSE;
    if (!rect) return FALSE;
    // The user may have moved or resized a top-level window, so its bounds are rebuilt from SDL: a
    // 624x441 client at 108,131 with insets 8, 31, 8, 8 gives 100,100 to 740,580. Others return
    // the bounds last stored.
    if (w->sdl && !w->parent && !w->foreignParent) {
        RECT client;
        GetClientRect(window, &client);
        POINT o = btplat::ClientOrigin(*w);
        RECT in = btplat::FrameInsets(w->style);
        w->bounds = {o.x - in.left, o.y - in.top, o.x + client.right + in.right,
                     o.y + client.bottom + in.bottom};
    }
    *rect = w->bounds;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL) {
    if (!rect) return FALSE;
    // Adds the caption that CreateWindowExA gives to overlapped windows, so the two agree. A
    // 640x480 client with a sizing border grows to 656x519, and a window created at that size gets
    // 640x480 back.
    RECT in = btplat::FrameInsets(style & WS_POPUP ? style : (style | WS_CAPTION));
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = LookupWindow(window);
    if (!w) return FALSE;
    RECT in = btplat::FrameInsets(w->style);
    if (w->sdl) {
        // The caller's position and size include the frame, while SDL's are those of the client
        // area.
        if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w->sdl.get(), x + in.left, y + in.top);
        if (!(flags & SWP_NOSIZE))
            SDL_SetWindowSize(w->sdl.get(), std::max(1, static_cast<int>(cx - in.left - in.right)),
                              std::max(1, static_cast<int>(cy - in.top - in.bottom)));
        if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
            SDL_SetWindowAlwaysOnTop(w->sdl.get(), insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    }
    if (!(flags & SWP_NOMOVE)) {
        // Right and bottom must move before left and top are overwritten, since the shift is taken
        // from the old corner: 10 to 110 moved to 50 becomes 50 to 150.
        w->bounds.right += x - w->bounds.left;
        w->bounds.bottom += y - w->bounds.top;
        w->bounds.left = x;
        w->bounds.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Kept before GetClientRect overwrites the stored size; otherwise no change would be
        // noticed and WM_SIZE never sent.
        const int oldW = w->clientWidth, oldH = w->clientHeight;
        w->bounds.right = w->bounds.left + cx;
        w->bounds.bottom = w->bounds.top + cy;
        RECT client;
        GetClientRect(window, &client);
        if (!w->sdl) w->clientWidth = cx - in.left - in.right, w->clientHeight = cy - in.top - in.bottom;
        if (w->clientWidth != oldW || w->clientHeight != oldH) {
            // A size the program set itself arrives at once, never as a user's size/move loop.
            SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientWidth, w->clientHeight));
        }
    }
    // Goes by handle, because the WM_SIZE handler may have destroyed the window; ShowWindow then
    // finds nothing.
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    return TRUE;
}

// The WS_VISIBLE bit is the record of visibility, and the result is its state before the call, not
// success. Each command other than SW_HIDE shows the window and marks it for painting; minimizing,
// maximizing or restoring follows once it is shown.
BOOL ShowWindow(HWND window, int command) {
    Window* w = LookupWindow(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (command == SW_HIDE) {
        w->style &= ~WS_VISIBLE;
        if (w->sdl) SDL_HideWindow(w->sdl.get());
    } else {
        w->style |= WS_VISIBLE;
        w->needsPaint = true;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl.get());
            switch (command) {
                case SW_MINIMIZE:
                case SW_SHOWMINIMIZED:
                case SW_SHOWMINNOACTIVE:
                    SDL_MinimizeWindow(w->sdl.get());
                    break;
                case SW_MAXIMIZE:
                    SDL_MaximizeWindow(w->sdl.get());
                    break;
                case SW_RESTORE:
                    SDL_RestoreWindow(w->sdl.get());
                    break;
                default:
                    break;
            }
        }
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    Window* w = LookupWindow(window);
    if (!w) return FALSE;
    // Sent directly, without going through the queue. The flag is left for the WM_PAINT handling
    // to clear.
    if (w->needsPaint && (w->style & WS_VISIBLE)) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

// Returns whether the window was disabled before. The flag and the style bit are set together, and
// the revision goes up even when nothing changed, so a view of the control refreshes.
BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = LookupWindow(window);
    if (!w) return FALSE;
    const BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    w->enabled = enable != FALSE;
    if (w->enabled)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    w->control.revision++;
    return wasDisabled;
}

// Looks at this process's top-level windows in creation order, leaving out dialogs in their modal
// loop, then at other processes' published ones. A null class or title matches anything. After a
// miss the directory stays locked, so a program that searches and then creates its window can't be
// overtaken by a second copy doing the same.
HWND FindWindowA(LPCSTR className, LPCSTR title) {
    for (Window* w : btplat::AllWindows()) {
        if (w->parent || w->foreignParent || (w->style & WS_CHILD) || w->dialog) continue;
        if (className && strcasecmp(w->className.c_str(), className) != 0) continue;
        if (title && strcasecmp(w->title.c_str(), title) != 0) continue;
        return w->handle;
    }
    uintptr_t pid = 0;
    // Process 1234 yields 0x2000004D2. Such a handle only tells the caller that a window exists;
    // it isn't in this process's table, so IsWindow says FALSE for it.
    if (btplat::FindPublishedWindow(className, title, &pid))
        return reinterpret_cast<HWND>((uintptr_t{2} << 32) | pid);  // stands for the other process's window
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // The program's own module; other modules do not exist here.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(uintptr_t{0x400000});
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // Only the program's own icons with a numeric id can be loaded; a null instance, which asks
    // for a system icon, gives null.
    if (!instance || !IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HICON>(const_cast<btres::IconImage*>(btres::FindIcon(LOWORD(name))));
}

HMENU LoadMenuA(HINSTANCE, LPCSTR) { return nullptr; }
HMENU GetMenu(HWND) { return nullptr; }
BOOL DestroyMenu(HMENU menu) { return menu ? TRUE : FALSE; }

// Null counts as an empty string, and the order is by byte value, without locale rules.
int lstrcmpA(LPCSTR a, LPCSTR b) { return std::strcmp(a ? a : "", b ? b : ""); }
