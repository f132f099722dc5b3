// The GDI subset of the preview: window and memory DCs over SDL surfaces, stock brushes, fills,
// text in the default system font (black on opaque white, DejaVu through SDL2_ttf) and SRCCOPY blits.
#include <windows.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <variant>

#include "win32_state.h"

namespace btplat {
namespace {

// Keeps every drawing object in one table under a number that serves as its handle. A drawing call
// resolves its DC with Target to an SDL surface, either the window's own or that of the selected
// bitmap, draws on it, and calls Present, which updates the screen for window DCs only. Erasing a
// table entry frees what it owns, so the delete functions check for stock objects and bitmaps
// still in use first. The font is loaded on the first text call and kept.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

struct Brush {
    COLORREF color;
};
// Owns its pixels: erasing the table entry frees the surface.
struct Bitmap {
    SurfacePtr surface;
};
// Either the window or the bitmap is set: GetDC makes the first sort, CreateCompatibleDC the
// second.
struct DeviceContext {
    HWND window = nullptr;        // a window DC draws into the window's surface
    uintptr_t bitmap = 0;         // a memory DC draws into its selected bitmap
    uintptr_t defaultBitmap = 0;  // the 1x1 bitmap a new memory DC starts with
};
using GdiObject = std::variant<Brush, Bitmap, DeviceContext>;

// Process state: every GDI object by handle. Stock brushes are created on first use and never freed.
struct GdiTables {
    // A map leaves its entries in place while others come and go, so a pointer from Get holds
    // until its own entry is erased.
    std::map<uintptr_t, GdiObject> objects;
    // Only counts up, so the handle of a deleted object finds nothing rather than a newer object.
    uintptr_t next = 0x6D10001;
    // Zero marks a brush not created yet.
    uintptr_t stock[NULL_BRUSH + 1] = {};
    std::unique_ptr<TTF_Font, FontDeleter> font;
    // Remembers a failed search too, so the font files are tried, and the failure logged, only
    // once.
    bool fontTried = false;
};
// Never destroyed, like the window tables, so exit() finds every handle still valid.
GdiTables& Gdi() {
    static auto* t = new GdiTables;
    return *t;
}

uintptr_t Add(GdiObject object) {
    const uintptr_t h = Gdi().next++;
    Gdi().objects.emplace(h, std::move(object));
    return h;
}

// Null both for an unknown handle and for an object of another kind, so a brush passed as a DC is
// refused like a stale handle.
template <typename T>
T* Get(uintptr_t h) {
    auto it = Gdi().objects.find(h);
    return it == Gdi().objects.end() ? nullptr : std::get_if<T>(&it->second);
}

// Starts all black and at least 1x1. The handle is written only on success.
Bitmap* NewBitmap(int w, int h, uintptr_t* handle) {
    SurfacePtr s(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) return nullptr;
    SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    *handle = Add(Bitmap{std::move(s)});
    return Get<Bitmap>(*handle);
}

// The surface a DC draws into, or null.
SDL_Surface* Target(HDC dc) {
    DeviceContext* ctx = Get<DeviceContext>(reinterpret_cast<uintptr_t>(dc));
    if (!ctx) return nullptr;
    if (ctx->window) {
        Window* w = LookupWindow(ctx->window);
        // Asked for on each call, because SDL replaces the surface when the window changes size.
        return (w && w->sdl) ? SDL_GetWindowSurface(w->sdl.get()) : nullptr;
    }
    Bitmap* b = Get<Bitmap>(ctx->bitmap);
    return b ? b->surface.get() : nullptr;
}

// A window DC shows what was drawn at once.
void Present(HDC dc) {
    DeviceContext* ctx = Get<DeviceContext>(reinterpret_cast<uintptr_t>(dc));
    if (!ctx || !ctx->window) return;
    if (Window* w = LookupWindow(ctx->window); w && w->sdl) SDL_UpdateWindowSurface(w->sdl.get());
}

TTF_Font* SystemFont() {
    auto& g = Gdi();
    if (g.fontTried) return g.font.get();
    g.fontTried = true;
    // The library may be running already; it is started only if it isn't.
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    // The system font is a bold face with a 16-pixel cell; DejaVu Sans Bold at 11 points comes close.
    static constexpr const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* path : kFonts) {
        g.font.reset(TTF_OpenFont(path, 11));
        if (g.font) break;
    }
    if (!g.font) std::fprintf(stderr, "win32: no DejaVu font for TextOutA: %s\n", TTF_GetError());
    return g.font.get();
}

}  // namespace

// Drops the window's DCs, so a handle the program still holds draws nowhere. Memory DCs have no
// window and stay.
void ForgetWindowDc(HWND hwnd) {
    std::erase_if(Gdi().objects, [hwnd](const auto& entry) {
        const auto* dc = std::get_if<DeviceContext>(&entry.second);
        return dc && dc->window == hwnd;
    });
}

}  // namespace btplat

using btplat::Gdi;

// Each call adds a table entry, which stays until ReleaseDC or ForgetWindowDc removes it.
HDC GetDC(HWND window) {
    if (!btplat::LookupWindow(window)) return nullptr;
    return reinterpret_cast<HDC>(btplat::Add(btplat::DeviceContext{window, 0, 0}));
}

// Refuses memory DCs, which DeleteDC frees together with their default bitmap.
int ReleaseDC(HWND, HDC dc) {
    auto* ctx = btplat::Get<btplat::DeviceContext>(reinterpret_cast<uintptr_t>(dc));
    if (!ctx || !ctx->window) return 0;
    Gdi().objects.erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    btplat::Window* w = btplat::LookupWindow(window);
    if (!w || !paint) return nullptr;
    std::memset(paint, 0, sizeof(*paint));
    // The whole client area is given as the paint rectangle; no smaller update region is tracked
    // here.
    GetClientRect(window, &paint->rcPaint);
    // Cleared before the program draws, so an invalidation during painting asks for another paint.
    w->needsPaint = false;  // validates the update region
    paint->hdc = GetDC(window);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

// The new DC can draw on a single pixel only, until the program selects a bitmap of its own.
HDC CreateCompatibleDC(HDC) {
    uintptr_t bitmap = 0;
    if (!btplat::NewBitmap(1, 1, &bitmap)) return nullptr;
    return reinterpret_cast<HDC>(btplat::Add(btplat::DeviceContext{nullptr, bitmap, bitmap}));
}

// The DC is only checked to exist: bitmaps have one 32-bit format whatever it draws on. Sizes
// below 1 are refused here, before NewBitmap would raise them to 1.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!btplat::Get<btplat::DeviceContext>(reinterpret_cast<uintptr_t>(dc)) || width <= 0 || height <= 0)
        return nullptr;
    uintptr_t h = 0;
    return btplat::NewBitmap(width, height, &h) ? reinterpret_cast<HBITMAP>(h) : nullptr;
}

// Answers the bitmap selected before. The program needs it to put the old one back, since
// DeleteObject refuses a bitmap that is still selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto* ctx = btplat::Get<btplat::DeviceContext>(reinterpret_cast<uintptr_t>(dc));
    const uintptr_t h = reinterpret_cast<uintptr_t>(object);
    if (!ctx) return nullptr;
    if (btplat::Get<btplat::Bitmap>(h)) {
        if (ctx->window) return nullptr;  // only memory DCs hold bitmaps
        const uintptr_t previous = ctx->bitmap;
        ctx->bitmap = h;
        return reinterpret_cast<HGDIOBJ>(previous);
    }
    // Brushes are passed to FillRect directly here; selecting one only answers the previous brush.
    if (btplat::Get<btplat::Brush>(h)) return GetStockObject(WHITE_BRUSH);
    return nullptr;
}

// Stock brushes answer TRUE but stay, because GetStockObject hands the same handle out again. DCs
// are refused, as they go through DeleteDC.
BOOL DeleteObject(HGDIOBJ object) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(object);
    auto& g = Gdi();
    for (uintptr_t stock : g.stock)
        if (stock == h) return TRUE;
    if (btplat::Get<btplat::DeviceContext>(h)) return FALSE;
    for (auto& [key, obj] : g.objects)
        if (auto* dc = std::get_if<btplat::DeviceContext>(&obj); dc && dc->bitmap == h)
            return FALSE;  // still selected
    return g.objects.erase(h) ? TRUE : FALSE;
}

BOOL DeleteDC(HDC dc) {
    auto* ctx = btplat::Get<btplat::DeviceContext>(reinterpret_cast<uintptr_t>(dc));
    if (!ctx) return FALSE;
    // Copied first, because erasing the DC leaves ctx dangling. A bitmap the program selected is
    // not freed; only the DC's own 1x1 one is.
    const uintptr_t defaultBitmap = ctx->defaultBitmap;
    Gdi().objects.erase(reinterpret_cast<uintptr_t>(dc));
    Gdi().objects.erase(defaultBitmap);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    static constexpr COLORREF kBrushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                                RGB(64, 64, 64), RGB(0, 0, 0)};
    // The five solid brushes are indices 0 to 4 and index the color table directly; NULL_BRUSH and
    // the other stock objects answer null.
    if (index < WHITE_BRUSH || index > BLACK_BRUSH) return nullptr;
    auto& g = Gdi();
    if (!g.stock[index]) g.stock[index] = btplat::Add(btplat::Brush{kBrushColors[index]});
    return reinterpret_cast<HGDIOBJ>(g.stock[index]);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    SDL_Surface* s = btplat::Target(dc);
    auto* b = btplat::Get<btplat::Brush>(reinterpret_cast<uintptr_t>(brush));
    if (!s || !rect || !b) return 0;
    // The right and bottom edges are outside: {10, 10, 30, 20} fills 20 by 10 pixels. SDL clips
    // what leaves the surface.
    SDL_Rect r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, GetRValue(b->color), GetGValue(b->color), GetBValue(b->color)));
    btplat::Present(dc);
    return 1;
}

// Needs no brush, as the two accepted operations name their own color.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    SDL_Surface* s = btplat::Target(dc);
    if (!s || (rop != WHITENESS && rop != BLACKNESS)) return FALSE;
    SDL_Rect r{x, y, width, height};
    const Uint8 v = rop == WHITENESS ? 255 : 0;
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, v, v, v));
    btplat::Present(dc);
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    SDL_Surface* s = btplat::Target(dc);
    TTF_Font* font = btplat::SystemFont();
    if (!s || !text || length < 0) return FALSE;
    // Nothing to draw counts as success, even if no font was found.
    if (length == 0) return TRUE;
    if (!font) return FALSE;
    // The text need not end in a zero, but SDL_ttf wants one, so exactly length bytes are copied.
    std::string line(text, static_cast<size_t>(length));
    btplat::SurfacePtr glyphs(
        TTF_RenderText_Shaded(font, line.c_str(), SDL_Color{0, 0, 0, 255}, SDL_Color{255, 255, 255, 255}));
    if (!glyphs) return FALSE;
    // The shaded rendering includes its white box, so new text covers older text beneath it.
    SDL_Rect at{x, y, glyphs->w, glyphs->h};
    SDL_BlitSurface(glyphs.get(), nullptr, s, &at);
    btplat::Present(dc);
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    SDL_Surface* to = btplat::Target(dst);
    SDL_Surface* from = btplat::Target(src);
    if (!to || !from || rop != SRCCOPY) return FALSE;
    SDL_Rect srcRect{sx, sy, width, height};
    SDL_Rect dstRect{x, y, width, height};
    // Surfaces with alpha blend by default. Blending is off for the copy, so pixels replace the
    // target's as SRCCOPY demands, and the source's own mode is put back afterwards.
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(from, &mode);
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(from, &srcRect, to, &dstRect);
    SDL_SetSurfaceBlendMode(from, mode);
    // A picture composed in a memory DC reaches the screen here in one step.
    btplat::Present(dst);
    return TRUE;
}
