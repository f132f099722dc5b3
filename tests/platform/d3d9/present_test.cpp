// Present to a real window of the Win32 layer, windowed and full screen.
#include <windows.h>

#include <SDL.h>

#include "win32/win32_sdl.h"

#include "d3d9/d3d9_test_hooks.h"
#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class WindowPresent : public DeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BtD3d9PresentTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "BtD3d9PresentTest", "present", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 48, 40,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        DeviceTest::SetUp();
    }
    void TearDown() override {
        DeviceTest::TearDown();
        DestroyWindow(window);
    }
    void Adjust(D3DPRESENT_PARAMETERS& pp) override {
        pp.hDeviceWindow = window;
        pp.Windowed = GetParam() ? FALSE : TRUE;
    }
    HWND window = nullptr;
};

TEST_P(WindowPresent, present_blits_through_the_gamma_ramp_to_the_window) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF408020, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    UINT w = 0, h = 0;
    std::vector<uint8_t> shown = btd3d::test::PresentedImage(dev, w, h);
    ASSERT_EQ(w, kW);
    EXPECT_EQ(shown[2], 0x40);
    EXPECT_EQ(shown[1], 0x80);
    EXPECT_EQ(shown[0], 0x20);
    // The device still renders after the context visited the window.
    DrawColored(Quad(0xFF00FF00));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

TEST_P(WindowPresent, a_full_screen_device_covers_the_display_and_a_windowed_one_leaves_the_window) {
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(btplat::SdlWindowFromHwnd(window), &w, &h);
    RECT client{};
    GetClientRect(window, &client);
    if (GetParam()) {
        EXPECT_EQ(w, display.w);
        EXPECT_EQ(h, display.h);
    } else {
        EXPECT_EQ(w, client.right);
        EXPECT_EQ(h, client.bottom);
    }
    EXPECT_LT(client.right, display.w) << "the program's client size stays";
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPresent, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "full_screen" : "windowed"; });

}  // namespace
}  // namespace d3d9test
