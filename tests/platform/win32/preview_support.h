// The preview's drawing sequence as the saver performs it, and pixel probes of the result.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

namespace bttest {

// Memory bitmap of the preview: drawn once, copied to the window on every WM_PAINT.
struct PreviewImage {
    // Has the bitmap selected into it from DrawPreview until FreePreview, and is the source of the
    // blit in PreviewProc.
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    // Client size in pixels at the time of drawing; the blit copies exactly this area.
    int width = 0, height = 0;
};
// One object shared by the functions here: DrawPreview fills it, PreviewProc reads it and
// FreePreview resets it. It holds one preview at a time, so free the first before drawing a
// second.
inline PreviewImage& Preview() {
    static PreviewImage p;
    return p;
}

// Painting copies the finished bitmap and draws nothing anew. Destruction posts WM_QUIT, which is
// how a message loop learns that the preview has ended.
inline LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        BitBlt(dc, 0, 0, Preview().width, Preview().height, Preview().memory, 0, 0, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The result of the registration is dropped, so several tests in one process can call this: a
// repeated name fails and the first class stays in force.
inline void RegisterPreviewClass() {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewProc;
    wc.cbWndExtra = 4;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A black background cannot satisfy the white pixel probes, so a pass there shows that the
    // bitmap reached the window.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "MYCLASS";
    RegisterClassA(&wc);
}

// Fills white (one of the two ways), writes the two title lines, shows and updates the window.
inline void DrawPreview(HWND window, bool withPatBlt) {
    RECT rc;
    GetClientRect(window, &rc);
    auto& p = Preview();
    // A client rectangle starts at (0, 0), so right and bottom are the width and height.
    p.width = rc.right;
    p.height = rc.bottom;
    HDC dc = GetDC(window);
    p.memory = CreateCompatibleDC(dc);
    p.bitmap = CreateCompatibleBitmap(dc, p.width, p.height);
    SelectObject(p.memory, p.bitmap);
    ReleaseDC(window, dc);
    if (withPatBlt)
        PatBlt(p.memory, 0, 0, p.width, p.height, WHITENESS);
    else
        FillRect(p.memory, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The counts are the text lengths without the terminating zero, 9 and 12, and must change with
    // the texts.
    ASSERT_TRUE(TextOutA(p.memory, 10, 5, "Z9 ENGINE", 9));
    ASSERT_TRUE(TextOutA(p.memory, 10, p.height / 5 + 5, "BRINE TIDE 1", 12));
    // The bitmap has to be complete by now, because UpdateWindow runs PreviewProc's WM_PAINT
    // before it returns.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

// The DC goes first, since a bitmap still selected into a DC cannot be deleted. Call this after
// the last paint.
inline void FreePreview() {
    DeleteDC(Preview().memory);
    DeleteObject(Preview().bitmap);
    Preview() = {};
}

// Checks an image of the client area given as a pixel reader returning 0xRRGGBB.
inline void ExpectPreviewPixels(const std::function<uint32_t(int, int)>& pixel, int width, int height) {
    auto dark = [&](int x, int y) {
        const uint32_t c = pixel(x, y);
        return ((c >> 16) & 0xFF) < 96 && ((c >> 8) & 0xFF) < 96 && (c & 0xFF) < 96;
    };
    auto white = [&](int x, int y) { return (pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    // Same formula as in DrawPreview. With a height of 180 the second line starts at 41, its band
    // covers rows 41 to 60, and the probe between the lines reads row (25 + 41) / 2 = 33.
    const int second = height / 5 + 5;
    int darkFirst = 0, darkSecond = 0, strayDark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) continue;
            const bool inFirst = y >= 5 && y < 5 + 20 && x >= 10 && x < 10 + 120;
            const bool inSecond = y >= second && y < second + 20 && x >= 10 && x < 10 + 140;
            darkFirst += inFirst;
            darkSecond += inSecond;
            strayDark += !inFirst && !inSecond;
        }
    EXPECT_GT(darkFirst, 30) << "\"Z9 ENGINE\" at (10, 5)";
    EXPECT_GT(darkSecond, 30) << "\"BRINE TIDE 1\" at (10, h/5 + 5)";
    EXPECT_EQ(strayDark, 0) << "nothing dark outside the two lines";
    EXPECT_TRUE(white(0, 0));
    EXPECT_TRUE(white(width - 1, height - 1));
    EXPECT_TRUE(white(5, 10)) << "left of the text is the white fill";
    EXPECT_TRUE(white(width / 2, (5 + 20 + second) / 2)) << "between the lines";
}

}  // namespace bttest
