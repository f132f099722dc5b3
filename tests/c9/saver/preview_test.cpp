// The preview: a white window with the two title lines, inside a parent or on its own, and the
// message loop that ends when the window goes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

#include "Preview.h"
#include "saver_fixture.h"
#include "win32/win32_sdl.h"

namespace {

constexpr UINT kProbe = WM_USER + 7;

// What the window shows: rows of the client area that hold dark (text) pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<bool> darkRow;
    bool white = true;  // every pixel outside the text rows is white
    int firstDarkColumn = -1;
};

Picture ReadBack(HWND window) {
    Picture p;
    SDL_Window* sdl = btplat::SdlWindowFromHwnd(window);
    if (!sdl) return p;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    if (!surface) return p;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    p.width = rgb->w;
    p.height = rgb->h;
    p.darkRow.assign(static_cast<size_t>(rgb->h), false);
    for (int y = 0; y < rgb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
        for (int x = 0; x < rgb->w; ++x) {
            const uint32_t c = row[x] & 0xFFFFFF;
            const int luma = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
            if (luma < 3 * 128) {
                p.darkRow[static_cast<size_t>(y)] = true;
                if (p.firstDarkColumn < 0 || x < p.firstDarkColumn) p.firstDarkColumn = x;
            } else if (c != 0xFFFFFF) {
                // anti-aliased text edges are grey; anything else must be white
                if (luma < 3 * 200) p.darkRow[static_cast<size_t>(y)] = true;
            }
        }
    }
    SDL_FreeSurface(rgb);
    return p;
}

// The host: a window whose procedure looks at the preview once its loop runs, then closes it.
std::function<void()> onProbe;
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe && onProbe) {
        onProbe();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class PreviewTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "PreviewHost";
        RegisterClassA(&wc);
    }
    void TearDown() override {
        onProbe = nullptr;
        SaverTest::TearDown();
    }
    // Runs the preview in parent; the probe sees it from inside its loop and closes it.
    Picture RunAndLook(HWND parent, HWND poster) {
        Picture seen;
        onProbe = [&] {
            ASSERT_NE(Preview.window, nullptr);
            UpdateWindow(Preview.window);
            seen = ReadBack(Preview.window);
            SendMessageA(Preview.window, WM_CLOSE, 0, 0);
        };
        PostMessageA(poster, kProbe, 0, 0);
        EXPECT_EQ(RunPreview(nullptr, parent), 0);
        EXPECT_EQ(Preview.window, nullptr) << "the window is forgotten when it goes";
        return seen;
    }
    static void ExpectTitleLines(const Picture& p) {
        ASSERT_GT(p.height, 0);
        const int second = p.height / 5 + 5;
        auto anyDark = [&](int from, int to) {
            for (int y = from; y < to && y < p.height; ++y)
                if (p.darkRow[static_cast<size_t>(y)]) return true;
            return false;
        };
        EXPECT_FALSE(anyDark(0, 5)) << "white above the first line";
        EXPECT_TRUE(anyDark(5, 20)) << "\"Z9 ENGINE\" at y 5";
        EXPECT_FALSE(anyDark(22, second)) << "white between the lines";
        EXPECT_TRUE(anyDark(second, second + 15)) << "\"BRINE TIDE 1\" at y h/5 + 5";
        EXPECT_FALSE(anyDark(second + 18, p.height)) << "white below";
        EXPECT_GE(p.firstDarkColumn, 10);
        EXPECT_LE(p.firstDarkColumn, 13);
    }
};

TEST_F(PreviewTest, draws_two_title_lines_on_white_inside_the_host_window) {
    HWND host = CreateWindowA("PreviewHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const Picture p = RunAndLook(host, host);
    EXPECT_EQ(Preview.width, 320);
    EXPECT_EQ(Preview.height, 240);
    EXPECT_EQ(p.width, 320);
    ExpectTitleLines(p);
    EXPECT_NE(Log().find("create window in window"), std::string::npos);
    DestroyWindow(host);
}

TEST_F(PreviewTest, without_a_host_opens_a_window_of_its_own) {
    HWND poster = CreateWindowA("PreviewHost", "poster", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const Picture p = RunAndLook(nullptr, poster);
    ExpectTitleLines(p);
    EXPECT_NE(Log().find("create New window"), std::string::npos);
    DestroyWindow(poster);
}

TEST_F(PreviewTest, a_host_that_names_no_window_only_logs) {
    EXPECT_EQ(RunPreview(nullptr, reinterpret_cast<HWND>(uintptr_t{4711})), 0);
    EXPECT_EQ(Preview.window, nullptr);
    EXPECT_NE(Log().find("Create Window Fail"), std::string::npos);
}

}  // namespace
