// The preview's GDI drawing in a window of its own, read back from the window's pixels.
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <string>
#include <vector>

#include "preview_support.h"
#include "win32/win32_sdl.h"

namespace {

// Draws the preview in a real window, reads the window's SDL surface back pixel by pixel and
// checks the GDI object rules that the drawing depends on. SurfacePixel turns a raw four-byte
// pixel into 0xRRGGBB through the surface's own format, and both the PNG writer and the shared
// pixel probes read through it. The drawing test goes through creation, drawing, probing,
// draining, freeing and destruction once for each way of filling the background.
uint32_t SurfacePixel(SDL_Surface* s, int x, int y) {
    Uint32 raw = 0;
    std::memcpy(&raw, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(raw, s->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Packs the pixels as R, G, B without row padding, so the stride is three bytes times the width:
// 600 for a 200 pixel wide surface.
void WritePng(SDL_Surface* s, const std::string& name) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const uint32_t c = SurfacePixel(s, x, y);
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    stbi_write_png(name.c_str(), s->w, s->h, 3, rgb.data(), s->w * 3);
}

TEST(Preview, draws_white_with_the_two_title_lines_in_dark_text) {
    bttest::RegisterPreviewClass();
    for (bool patBlt : {false, true}) {
        SCOPED_TRACE(patBlt ? "PatBlt WHITENESS" : "FillRect WHITE_BRUSH");
        HWND w = CreateWindowA("MYCLASS", "MYCLASS", 0x000A0000, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(w, nullptr);
        bttest::DrawPreview(w, patBlt);
        SDL_Surface* s = SDL_GetWindowSurface(btplat::SdlWindowFromHwnd(w));
        ASSERT_NE(s, nullptr);
        // SurfacePixel copies four bytes per pixel, so another depth must stop the test before it
        // reads.
        ASSERT_EQ(s->format->BytesPerPixel, 4);
        WritePng(s, patBlt ? "preview_patblt.png" : "preview_fillrect.png");
        bttest::ExpectPreviewPixels([&](int x, int y) { return SurfacePixel(s, x, y); }, s->w, s->h);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        bttest::FreePreview();
        // Runs PreviewProc's WM_DESTROY branch, which posts a WM_QUIT; the drain of the second
        // round takes out the one from the first.
        DestroyWindow(w);
    }
}

TEST(Gdi, objects_behave_as_the_preview_relies_on) {
    HDC mem = CreateCompatibleDC(nullptr);
    ASSERT_NE(mem, nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 16, 8);
    ASSERT_NE(bmp, nullptr);
    // The default bitmap is kept so that it can be selected back, which releases bmp and lets the
    // second delete succeed.
    HGDIOBJ original = SelectObject(mem, bmp);
    EXPECT_NE(original, nullptr) << "a new memory DC holds a default bitmap";
    EXPECT_FALSE(DeleteObject(bmp)) << "a bitmap selected into a DC cannot be deleted";
    EXPECT_EQ(SelectObject(mem, original), static_cast<HGDIOBJ>(bmp));
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "deleting a stock object is harmless";
    EXPECT_TRUE(DeleteDC(mem));
    // The handle died with the first delete, so a second one must report failure.
    EXPECT_FALSE(DeleteDC(mem));
}

}  // namespace
