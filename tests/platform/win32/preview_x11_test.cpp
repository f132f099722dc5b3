// The preview as a child inside a foreign X11 window, as the host passes it with "/p <id>".
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "preview_support.h"
#include "win32/win32_sdl.h"

// Xlib's macros (None, Bool) collide with gtest: its headers come last.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

TEST(PreviewX11, draws_inside_a_foreign_window_at_its_size) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    unsetenv("SDL_VIDEODRIVER");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "no X server at DISPLAY";
    ::Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 240, 180, 0, 0, 0);
    XMapWindow(dpy, host);
    XSync(dpy, False);

    bttest::RegisterPreviewClass();
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(host));
    // The preview sizes its child from the host's rectangle.
    RECT parentRect{}, parentClient{};
    ASSERT_TRUE(GetWindowRect(parent, &parentRect));
    EXPECT_EQ(parentRect.right - parentRect.left, 240);
    EXPECT_EQ(parentRect.bottom - parentRect.top, 180);
    ASSERT_TRUE(GetClientRect(parent, &parentClient));
    EXPECT_EQ(parentClient.right, 240);
    EXPECT_EQ(parentClient.bottom, 180);
    parentRect = parentClient;
    HWND child = CreateWindowA("MYCLASS", "", WS_CHILD, 0, 0, parentRect.right, parentRect.bottom, parent,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 180);
    bttest::DrawPreview(child, false);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(btplat::SdlWindowFromHwnd(child), &info));
    // On a busy machine the server shows the painted image some time after the paint: wait (up
    // to 5 s) until the corner is white before looking at the whole image.
    for (int i = 0; i < 500; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        SDL_Delay(10);
        if (i < 20) continue;
        XImage* corner = XGetImage(dpy, info.info.x11.window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        const bool painted = corner && (XGetPixel(corner, 0, 0) & 0xFFFFFF) == 0xFFFFFF;
        if (corner) XDestroyImage(corner);
        if (painted) break;
    }
    ::Window parentOfChild = 0, root = 0, *kids = nullptr;
    unsigned count = 0;
    XQueryTree(dpy, info.info.x11.window, &root, &parentOfChild, &kids, &count);
    if (kids) XFree(kids);
    EXPECT_EQ(parentOfChild, host) << "the child lives inside the host's window";
    XImage* image = XGetImage(dpy, info.info.x11.window, 0, 0, 240, 180, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    bttest::ExpectPreviewPixels(
        [&](int x, int y) { return static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF; }, 240, 180);
    XDestroyImage(image);

    // The host ends the preview by destroying its window: the child gets WM_DESTROY.
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    bool quit = false;
    for (int i = 0; i < 200 && !quit; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                quit = true;
            else
                DispatchMessageA(&msg);
        }
        SDL_Delay(10);
    }
    EXPECT_TRUE(quit) << "the preview's WM_DESTROY posts the quit";
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(CreateWindowA("MYCLASS", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr),
              nullptr)
        << "an id that names no window any more";
    bttest::FreePreview();
    XCloseDisplay(dpy);
}

// A termination signal closes the preview inside a foreign window as it closes a top-level one.
TEST(PreviewX11, a_termination_signal_closes_a_child_of_a_foreign_window) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    unsetenv("SDL_VIDEODRIVER");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "no X server at DISPLAY";
    ::Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 120, 90, 0, 0, 0);
    XMapWindow(dpy, host);
    XSync(dpy, False);
    bttest::RegisterPreviewClass();
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(host));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        HWND child = CreateWindowA("MYCLASS", "", WS_CHILD, 0, 0, 120, 90, parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(child, nullptr);
        bttest::DrawPreview(child, false);
        // SDL turns the signal into its quit event; without its handler the signal would end the test.
        ASSERT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
        raise(signal);
        bool quit = false;
        for (int i = 0; i < 200 && !quit; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    quit = true;
                else
                    DispatchMessageA(&msg);
            }
            SDL_Delay(10);
        }
        EXPECT_TRUE(quit) << "the preview's close and destroy post the quit";
        EXPECT_FALSE(IsWindow(child));
        bttest::FreePreview();
    }
    XDestroyWindow(dpy, host);
    XCloseDisplay(dpy);
}

}  // namespace
