// Present to a real window of the Win32 layer, windowed and full screen.
#include <windows.h>

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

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

// The words of a ramp: red inverted, green as it is, blue one constant; and ramps that change
// nothing, exactly and after rounding to 8 bits.
struct RampCase {
    const char* name;
    WORD (*entry)(int channel, int i);
    uint8_t (*expect)(int channel, uint8_t v);
};
const RampCase kRamps[] = {
    {"identity", [](int, int i) { return WORD(i * 257); }, [](int, uint8_t v) { return v; }},
    {"mixed",
     [](int ch, int i) { return WORD(ch == 0 ? 65535 - i * 257 : ch == 1 ? i * 257 : 0x8000); },
     [](int ch, uint8_t v) { return uint8_t(ch == 0 ? 255 - v : ch == 1 ? v : 128); }},
    {"identity after rounding", [](int, int i) { return WORD(i ? i * 257 - 100 : 0); },
     [](int, uint8_t v) { return v; }},
    {"inverted", [](int, int i) { return WORD(65535 - i * 257); }, [](int, uint8_t v) { return uint8_t(255 - v); }},
};

constexpr D3DCOLOR kBottom = 0xFF408020, kTopLeft = 0xFF10C0F0;

// B, G, R, A bytes of a colour through a ramp case, opaque.
std::array<uint8_t, 4> Through(const RampCase& r, D3DCOLOR c) {
    return {r.expect(2, uint8_t(c)), r.expect(1, uint8_t(c >> 8)), r.expect(0, uint8_t(c >> 16)), 255};
}

std::array<uint8_t, 4> PixelAt(const std::vector<uint8_t>& img, UINT w, UINT x, UINT y) {
    const uint8_t* p = &img[(size_t(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The back buffer: kBottom everywhere but its top-left quarter, kTopLeft there.
void DrawCorner(IDirect3DDevice9* dev, UINT w, UINT h) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBottom, 1.0f, 0);
    const D3DRECT corner{0, 0, LONG(w / 2), LONG(h / 2)};
    dev->Clear(1, &corner, D3DCLEAR_TARGET, kTopLeft, 1.0f, 0);
}

// A window whose client area is the back buffer's size or larger, so Present copies or scales.
struct ClientSize {
    const char* name;
    LONG width, height;
};
class WindowImagePresent : public DeviceTest, public ::testing::WithParamInterface<ClientSize> {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BtD3d9WindowImageTest";
        RegisterClassA(&wc);
        RECT outer{0, 0, GetParam().width, GetParam().height};
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowExA(0, wc.lpszClassName, "present", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        DeviceTest::SetUp();
    }
    void TearDown() override {
        DeviceTest::TearDown();
        DestroyWindow(window);
    }
    void Adjust(D3DPRESENT_PARAMETERS& pp) override { pp.hDeviceWindow = window; }
    HWND window = nullptr;
};

TEST_P(WindowImagePresent, the_window_and_the_presented_image_show_the_frame_upright_through_each_ramp) {
    // One device through every case: a ramp that changes between presents is the one applied.
    for (const RampCase& r : kRamps) {
        SCOPED_TRACE(r.name);
        D3DGAMMARAMP ramp;
        for (int i = 0; i < 256; ++i) ramp.red[i] = r.entry(0, i), ramp.green[i] = r.entry(1, i), ramp.blue[i] = r.entry(2, i);
        dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
        DrawCorner(dev, kW, kH);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

        UINT w = 0, h = 0;
        const std::vector<uint8_t> shown = btd3d::test::PresentedImage(dev, w, h);
        ASSERT_EQ(w, kW);
        EXPECT_EQ(PixelAt(shown, w, 2, 2), Through(r, kTopLeft));
        EXPECT_EQ(PixelAt(shown, w, w - 3, h - 3), Through(r, kBottom));

        // The window, sampled away from the corner's edge where scaling blends the two colours.
        UINT ww = 0, wh = 0;
        const std::vector<uint8_t> window = btd3d::test::WindowImage(dev, ww, wh);
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(ww, UINT(GetParam().width));
        ASSERT_EQ(wh, UINT(GetParam().height));
        auto rgb = [](std::array<uint8_t, 4> p) { return std::array<uint8_t, 3>{p[0], p[1], p[2]}; };
        EXPECT_EQ(rgb(PixelAt(window, ww, ww / 8, wh / 8)), rgb(Through(r, kTopLeft)));
        EXPECT_EQ(rgb(PixelAt(window, ww, ww * 7 / 8, wh * 7 / 8)), rgb(Through(r, kBottom)));
        EXPECT_EQ(rgb(PixelAt(window, ww, ww * 7 / 8, wh / 8)), rgb(Through(r, kBottom)));
    }
}

// A present's own passes leave the application's sampling as it was: a point-sampled, wrapped
// texture drawn after a scaled (linear, clamped) window pass still gives its texels exactly.
TEST_P(WindowImagePresent, a_draw_after_the_present_samples_with_the_applications_sampler_states) {
    // A 4x4 texture of distinct texels, drawn twice over across the target: wrapping repeats it.
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 16u) << 16 | (255u - i * 16u) << 8 | (i & 3u) * 80u;
    IDirect3DTexture9* t = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels.data(), 16, 4);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    const TexVertex v[] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 2, 0}, {-1, -1, 0.5f, 0, 2},
                           {-1, -1, 0.5f, 0, 2}, {1, 1, 0.5f, 2, 0}, {1, -1, 0.5f, 2, 2}};
    IDirect3DVertexBuffer9* vb = Buffer(v, sizeof v);
    auto draw = [&] {
        dev->SetVertexDeclaration(texDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(TexVertex));
        dev->SetTexture(0, t);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    };
    draw();
    const std::vector<uint32_t> before = Read();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    draw();
    const std::vector<uint32_t> after = Read();
    EXPECT_EQ(after, before);
    // Each 4x4 block of the 32x32 target is one texel, and the right half repeats the left.
    EXPECT_EQ(At(after, 1, 1), texels[0] | 0xFF000000u);
    EXPECT_EQ(At(after, 17, 5), texels[4] | 0xFF000000u);
    EXPECT_EQ(At(after, 30, 30), texels[15] | 0xFF000000u);
}

// A back buffer with alpha: what it holds there never reaches the presented image.
class AlphaWindowPresent : public WindowPresent {
protected:
    void Adjust(D3DPRESENT_PARAMETERS& pp) override {
        WindowPresent::Adjust(pp);
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    }
};

TEST_P(AlphaWindowPresent, the_presented_image_is_opaque_whatever_the_back_buffer_alpha) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40112233, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    UINT w = 0, h = 0;
    const std::vector<uint8_t> shown = btd3d::test::PresentedImage(dev, w, h);
    ASSERT_EQ(w, kW);
    EXPECT_EQ(PixelAt(shown, w, 4, 4), (std::array<uint8_t, 4>{0x33, 0x22, 0x11, 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPresent, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "full_screen" : "windowed"; });
INSTANTIATE_TEST_SUITE_P(Sizes, WindowImagePresent,
                         ::testing::Values(ClientSize{"same", LONG(DeviceTest::kW), LONG(DeviceTest::kH)},
                                           ClientSize{"scaled", 2 * LONG(DeviceTest::kW), 3 * LONG(DeviceTest::kH) / 2}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Modes, AlphaWindowPresent, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "full_screen" : "windowed"; });

}  // namespace
}  // namespace d3d9test
