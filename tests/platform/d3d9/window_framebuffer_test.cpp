// The back buffer drawn straight into a presentation window of its size: every read gives the
// image the framebuffer-object path gives, and the cases the window cannot hold go back to it.
#include <windows.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/win32_sdl.h"

#include "d3d9/d3d9_test_hooks.h"
#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Wider than tall and not square, so a flip or a transposition moves pixels.
constexpr UINT kBw = 40, kBh = 24;

// What changes between frames of different content: colours, and the scissor rectangle's place.
struct Look {
    D3DCOLOR clear, top, cut;
    LONG cutX;
};
constexpr Look kLooks[] = {
    {0xFF102030, 0xFFFF0000, 0xFF20A0E0, 4},
    {0xFF603010, 0xFF00C040, 0xFFF0F020, 9},
    {0xFF000000, 0xFF4060FF, 0xFFFF60A0, 1},
};

class WindowFramebuffer : public DeviceTest {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BtD3d9WindowFramebufferTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "direct", WS_POPUP | WS_VISIBLE, 0, 0, LONG(kBw), LONG(kBh),
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        DeviceTest::SetUp();
        width = kBw;
    }
    void TearDown() override {
        DeviceTest::TearDown();
        DestroyWindow(window);
    }
    void Adjust(D3DPRESENT_PARAMETERS& pp) override {
        pp.hDeviceWindow = window;
        pp.BackBufferWidth = kBw;
        pp.BackBufferHeight = kBh;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }

    // Pixel positions (D3D screen space) to the fixture's clip-space vertices.
    static float X(float px) { return px / float(kBw) * 2.0f - 1.0f; }
    static float Y(float py) { return 1.0f - py / float(kBh) * 2.0f; }

    void Triangle(std::vector<ColorVertex>& v, float x0, float y0, float x1, float y1, float x2, float y2, float z,
                  D3DCOLOR c) {
        v.push_back({X(x0), Y(y0), z, c});
        v.push_back({X(x1), Y(y1), z, c});
        v.push_back({X(x2), Y(y2), z, c});
    }

    // A frame whose every part sits at its own place: clear rectangles off the centre, a glyph-like
    // texture, triangles touching each edge, a face of each winding under the default culling,
    // quads meeting under the depth test and a draw through an offset viewport.
    // A scissor rectangle cuts a quad off the centre, and under the other culling a face of each
    // winding near the top and bottom edges.
    void DrawScene(const Look& look = kLooks[0]) {
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, look.clear, 1.0f, 0);
        const D3DRECT rects[] = {{1, 1, 9, 4}, {30, 18, 39, 23}};
        dev->Clear(2, rects, D3DCLEAR_TARGET, 0xFFE0C000, 1.0f, 0);

        // An 8x8 "F" in the top-left, point sampled into 16x16 pixels.
        std::vector<uint32_t> glyph(64, 0xFF000000u);
        for (int y = 1; y < 7; ++y) glyph[y * 8 + 2] = 0xFFFFFFFFu;
        for (int x = 2; x < 7; ++x) glyph[1 * 8 + x] = 0xFFFFFFFFu;
        for (int x = 2; x < 5; ++x) glyph[4 * 8 + x] = 0xFFFFFFFFu;
        IDirect3DTexture9* t = MakeTexture(8, 8, D3DFMT_A8R8G8B8, glyph.data(), 32, 8);
        D3DVIEWPORT9 glyphView{2, 5, 16, 16, 0.0f, 1.0f};
        dev->SetViewport(&glyphView);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        DrawTextured(t);
        dev->SetTexture(0, nullptr);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

        D3DVIEWPORT9 whole{0, 0, kBw, kBh, 0.0f, 1.0f};
        dev->SetViewport(&whole);
        std::vector<ColorVertex> v;
        // Clockwise on screen (kept) at the top edge, counter-clockwise (culled) at the bottom.
        Triangle(v, 20, 0, 26, 0, 20, 3, 0.5f, look.top);
        Triangle(v, 20, 24, 26, 24, 20, 21, 0.5f, 0xFF00FF00);
        // Clockwise at the left and the right edges and at the bottom.
        Triangle(v, 0, 10, 3, 13, 0, 16, 0.5f, 0xFF0000FF);
        Triangle(v, 40, 2, 40, 9, 36, 5, 0.5f, 0xFFFF00FF);
        Triangle(v, 22, 24, 22, 20, 29, 24, 0.5f, 0xFF00FFFF);
        // Depth: a far quad, then a nearer one over half of it, then a farther one that loses.
        for (const ColorVertex& q : Quad(0xFF808080, 0.6f, X(21), Y(16), X(33), Y(8))) v.push_back(q);
        for (const ColorVertex& q : Quad(0xFFFFFFFF, 0.3f, X(27), Y(14), X(35), Y(6))) v.push_back(q);
        for (const ColorVertex& q : Quad(0xFF000000, 0.8f, X(19), Y(18), X(37), Y(4))) v.push_back(q);
        DrawColored(v);

        // A quad over the whole of a viewport that sits off the centre and reaches past the bottom.
        D3DVIEWPORT9 offset{31, 12, 6, 20, 0.0f, 1.0f};
        dev->SetViewport(&offset);
        std::vector<ColorVertex> corner;
        Triangle(corner, 0, 0, 40, 0, 0, 24, 0.2f, 0xFF40FF80);
        DrawColored(corner);
        dev->SetViewport(&whole);

        // A whole-target quad cut to a scissor rectangle low on the left, under the depth test.
        const RECT cut{look.cutX, 14, look.cutX + 6, 20};
        dev->SetScissorRect(&cut);
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        DrawColored(Quad(look.cut, 0.1f));
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);

        // Counter-clockwise on screen (kept) at the top edge, clockwise (culled) at the bottom.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        std::vector<ColorVertex> faces;
        Triangle(faces, 10, 0, 10, 3, 15, 0, 0.5f, look.top);
        Triangle(faces, 10, 24, 10, 21, 15, 24, 0.5f, 0xFF00FF00);
        DrawColored(faces);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }

    // The look drawn into a texture target of the back buffer's size with a depth surface of its
    // own, so on framebuffer objects whatever holds the back buffer; the back buffer and the
    // automatic depth surface are put back.
    std::vector<uint32_t> ReferenceOf(const Look& look) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(dev->CreateTexture(kBw, kBh, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex,
                                     nullptr),
                  D3D_OK);
        if (!tex) return {};
        Own(tex);
        IDirect3DSurface9 *surface = nullptr, *depth = nullptr, *back = nullptr, *autoDepth = nullptr;
        tex->GetSurfaceLevel(0, &surface);
        Own(surface);
        EXPECT_EQ(dev->CreateDepthStencilSurface(kBw, kBh, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
                  D3D_OK);
        Own(depth);
        dev->GetRenderTarget(0, &back);
        dev->GetDepthStencilSurface(&autoDepth);
        dev->SetRenderTarget(0, surface);
        dev->SetDepthStencilSurface(depth);
        DrawScene(look);
        std::vector<uint32_t> image = Read(surface);
        dev->SetRenderTarget(0, back);
        dev->SetDepthStencilSurface(autoDepth);
        back->Release();
        autoDepth->Release();
        return image;
    }

    // A B, G, R, A image as 0xAARRGGBB texels.
    static std::vector<uint32_t> Texels(const std::vector<uint8_t>& bytes) {
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    std::vector<uint8_t> Presented() {
        UINT w = 0, h = 0;
        std::vector<uint8_t> out = btd3d::test::PresentedImage(dev, w, h);
        EXPECT_EQ(w, kBw);
        EXPECT_EQ(h, kBh);
        return out;
    }

    std::vector<uint8_t> Window() {
        UINT w = 0, h = 0;
        std::vector<uint8_t> out = btd3d::test::WindowImage(dev, w, h);
        EXPECT_EQ(w, kBw);
        EXPECT_EQ(h, kBh);
        return out;
    }

    // The frame drawn on framebuffer objects (before the first present hands the window over).
    void Reference() {
        ASSERT_FALSE(btd3d::test::BackBufferIsWindow(dev));
        DrawScene();
        reference = Read();
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        presented = Presented();
        shown = Window();
        ASSERT_FALSE(shown.empty());
    }

    static void ExpectSame(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "first difference at (" << i % kBw << ", " << i / kBw << "): " << std::hex << got[i]
                              << " instead of " << want[i];
                return;
            }
    }

    HWND window = nullptr;
    std::vector<uint32_t> reference;
    std::vector<uint8_t> presented, shown;
};

TEST_F(WindowFramebuffer, a_frame_drawn_into_the_window_reads_back_as_on_framebuffer_objects) {
    Reference();
    ASSERT_TRUE(btd3d::test::BackBufferIsWindow(dev)) << "a window of the back buffer's size takes it over";
    // The scene's pieces are where they belong (so the reference itself is upright).
    EXPECT_EQ(At(reference, 21, 1), 0xFFFF0000u);
    EXPECT_EQ(At(reference, 21, 22), 0xFF102030u) << "the counter-clockwise face is culled";
    EXPECT_EQ(At(reference, 30, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(reference, 22, 12), 0xFF808080u);
    EXPECT_EQ(At(reference, 2, 2), 0xFFE0C000u);
    EXPECT_EQ(At(reference, 6, 7), 0xFFFFFFFFu) << "the glyph's top bar";
    EXPECT_EQ(At(reference, 32, 13), 0xFF40FF80u);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        DrawScene();
        ExpectSame(Read(), reference);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_TRUE(btd3d::test::BackBufferIsWindow(dev));
        EXPECT_EQ(Presented(), presented);
        EXPECT_EQ(Window(), shown);
        SCOPED_TRACE("the back buffer keeps the frame after the swap");
        ExpectSame(Read(), reference);
    }
}

// Frames that differ each read back as drawn, before and after their present, and the presented
// image and the window show each: the window's framebuffer must get every frame's clears and draws.
TEST_F(WindowFramebuffer, consecutive_frames_of_different_content_each_read_back_as_drawn) {
    Reference();
    ASSERT_TRUE(btd3d::test::BackBufferIsWindow(dev));
    std::vector<std::vector<uint32_t>> want;
    for (const Look& look : kLooks) want.push_back(ReferenceOf(look));
    {
        SCOPED_TRACE("a texture target draws the look as the back buffer on framebuffer objects did");
        ExpectSame(want[0], reference);
    }
    ASSERT_NE(want[0], want[1]);
    ASSERT_NE(want[1], want[2]);
    ASSERT_NE(want[2], want[0]);
    EXPECT_EQ(At(want[1], 21, 1), kLooks[1].top);
    EXPECT_EQ(At(want[1], 12, 1), kLooks[1].top) << "the counter-clockwise face is kept under D3DCULL_CW";
    EXPECT_EQ(At(want[1], 11, 23), kLooks[1].clear) << "the clockwise face is culled under D3DCULL_CW";
    EXPECT_EQ(At(want[1], 10, 16), kLooks[1].cut) << "inside the scissor rectangle";
    EXPECT_EQ(At(want[1], 3, 16), 0xFF000000u) << "left of it: the glyph's black";
    for (size_t frame = 0; frame < 7; ++frame) {
        const size_t look = (frame + 1) % std::size(kLooks);
        SCOPED_TRACE("frame " + std::to_string(frame) + ", look " + std::to_string(look));
        DrawScene(kLooks[look]);
        {
            SCOPED_TRACE("the back buffer before the present");
            ExpectSame(Read(), want[look]);
        }
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_TRUE(btd3d::test::BackBufferIsWindow(dev));
        {
            SCOPED_TRACE("the presented image");
            ExpectSame(Texels(Presented()), want[look]);
        }
        {
            SCOPED_TRACE("the window");
            ExpectSame(Texels(Window()), want[look]);
        }
        SCOPED_TRACE("the back buffer after the present");
        ExpectSame(Read(), want[look]);
    }
}

// The depth surface carries its depth between the window and a texture target in either order.
TEST_F(WindowFramebuffer, the_automatic_depth_surface_with_another_target_keeps_the_frames_depth) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(kBw, kBh, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
              D3D_OK);
    Own(tex);
    IDirect3DSurface9* texSurface = nullptr;
    tex->GetSurfaceLevel(0, &texSurface);
    Own(texSurface);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    Own(back);
    // The scene into the back buffer, then a quad at 0.4 into the texture against the scene's depth,
    // then one at 0.45 into the back buffer against both.
    auto frame = [&] {
        DrawScene();
        dev->SetRenderTarget(0, texSurface);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawColored(Quad(0xFF2080FF, 0.4f, X(0), Y(24), X(40), Y(0)));
        dev->SetRenderTarget(0, back);
        DrawColored(Quad(0xFFFF8020, 0.45f, X(0), Y(24), X(40), Y(0)));
    };
    frame();
    const std::vector<uint32_t> wantTex = Read(texSurface), wantBack = Read(back);
    EXPECT_EQ(At(wantTex, 30, 12), 0xFF000000u) << "the scene's nearer quad hides the texture's";
    EXPECT_EQ(At(wantTex, 10, 20), 0xFF2080FFu);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    frame();
    ExpectSame(Read(texSurface), wantTex);
    ExpectSame(Read(back), wantBack);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(btd3d::test::BackBufferIsWindow(dev)) << "such a back buffer stays on framebuffer objects";
    frame();
    ExpectSame(Read(back), wantBack);
}

// What each case changes before the second frame; the frame must read back as the first did.
struct FallbackCase {
    const char* name;
    void (*change)(WindowFramebuffer& t, IDirect3DDevice9* dev, HWND window, std::vector<IUnknown*>& owned);
    bool windowAfter;  // whether the back buffer is the window again after that frame's present
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }
};

const FallbackCase kFallbacks[] = {
    {"gamma_ramp",
     [](WindowFramebuffer&, IDirect3DDevice9* dev, HWND, std::vector<IUnknown*>&) {
         D3DGAMMARAMP ramp;
         for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i * 257);
         dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
     },
     false},
    {"window_resized",
     [](WindowFramebuffer&, IDirect3DDevice9*, HWND window, std::vector<IUnknown*>&) {
         SetWindowPos(window, nullptr, 0, 0, LONG(kBw) + 8, LONG(kBh) + 4, SWP_NOMOVE | SWP_NOZORDER);
     },
     false},
    {"foreign_depth_surface",
     [](WindowFramebuffer&, IDirect3DDevice9* dev, HWND, std::vector<IUnknown*>& owned) {
         IDirect3DSurface9* depth = nullptr;
         ASSERT_EQ(dev->CreateDepthStencilSurface(kBw, kBh, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                                  nullptr),
                   D3D_OK);
         owned.push_back(depth);
         dev->SetDepthStencilSurface(depth);
     },
     false},
    {"device_lost_and_reset",
     [](WindowFramebuffer&, IDirect3DDevice9* dev, HWND window, std::vector<IUnknown*>& owned) {
         for (IUnknown* o : owned) o->Release();
         owned.clear();
         btd3d::test::ForceDeviceLoss(dev);
         EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
         btd3d::test::SetFocusOverride(dev, true);  // a display's window may lack the focus
         EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
         D3DPRESENT_PARAMETERS pp = DeviceTest::Params();
         pp.hDeviceWindow = window;
         pp.BackBufferWidth = kBw;
         pp.BackBufferHeight = kBh;
         pp.AutoDepthStencilFormat = D3DFMT_D24S8;
         ASSERT_EQ(dev->Reset(&pp), D3D_OK);
         EXPECT_FALSE(btd3d::test::BackBufferIsWindow(dev));
     },
     true},
};

class WindowFramebufferFallback : public WindowFramebuffer, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(WindowFramebufferFallback, the_frame_reads_back_as_on_framebuffer_objects) {
    Reference();
    ASSERT_TRUE(btd3d::test::BackBufferIsWindow(dev));
    GetParam().change(*this, dev, window, owned);
    DrawScene();
    ExpectSame(Read(), reference);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(btd3d::test::BackBufferIsWindow(dev), GetParam().windowAfter);
    ExpectSame(Read(), reference);
    const std::vector<uint8_t> now = Presented();
    ASSERT_EQ(now.size(), presented.size());
    const bool inverted = std::string(GetParam().name) == "gamma_ramp";
    for (size_t i = 0; i < now.size(); ++i) {
        const uint8_t want = (i % 4 == 3 || !inverted) ? presented[i] : uint8_t(255 - presented[i]);
        if (now[i] != want) {
            ADD_FAILURE() << "presented byte " << i << ": " << int(now[i]) << " instead of " << int(want);
            break;
        }
    }
    // A later frame still draws as the first.
    DrawScene();
    ExpectSame(Read(), reference);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFramebufferFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// A device whose window goes away while the window holds the back buffer keeps working.
TEST_F(WindowFramebuffer, a_destroyed_window_leaves_the_device_drawing_on_framebuffer_objects) {
    Reference();
    ASSERT_TRUE(btd3d::test::BackBufferIsWindow(dev));
    DestroyWindow(window);
    window = nullptr;
    DrawScene();
    EXPECT_FALSE(btd3d::test::BackBufferIsWindow(dev));
    std::vector<uint32_t> img = Read();
    EXPECT_EQ(At(img, 30, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(img, 21, 1), 0xFFFF0000u);
}

}  // namespace
}  // namespace d3d9test
