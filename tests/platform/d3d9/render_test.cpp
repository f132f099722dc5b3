// Rendering through the device, checked on frames read back with GetRenderTargetData.
#include <cmath>
#include <string>

#include "d3d9/d3d9_test_hooks.h"
#include "d3d9_fixture.h"
#include "shader/shader.h"

namespace d3d9test {
namespace {

class Render : public DeviceTest {
protected:
    // The base SetUp has to come first, as dev is used right after it. Depth 1.0 lets the first
    // quad of any test pass the depth test, and without culling a quad is drawn whatever its
    // winding.
    void SetUp() override {
        DeviceTest::SetUp();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Returns the tokens as DWORD, the type the shader creation calls take; it is a different type
    // from uint32_t on Windows, so the elements are copied into a new vector. EXPECT is used
    // because ASSERT needs a function returning void, so after a failed assembly the test is
    // marked failed but goes on with whatever tokens there are.
    std::vector<DWORD> Assemble(const char* text) {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_TRUE(shader::Assemble(text, tokens, error)) << error;
        return {tokens.begin(), tokens.end()};
    }
};

// The viewport covers columns 8 to 23 and rows 4 to 11. The probes sit on its first and last pixel
// and just outside its left and bottom edges, so an error of one pixel in the clear shows up.
TEST_F(Render, clear_fills_the_viewport_with_the_colour) {
    D3DVIEWPORT9 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0), D3D_OK);
    auto img = Read();
    // X8R8G8B8 reads back opaque; outside the viewport stays black.
    EXPECT_EQ(At(img, 8, 4), 0xFFC08040u);
    // The last pixel inside: 8 + 16 - 1 = 23 and 4 + 8 - 1 = 11.
    EXPECT_EQ(At(img, 23, 11), 0xFFC08040u);
    EXPECT_EQ(At(img, 7, 4), 0xFF000000u);
    EXPECT_EQ(At(img, 8, 12), 0xFF000000u);
    // A rectangle is cut to the viewport.
    const D3DRECT r{0, 0, 12, 6};
    // The rectangle's right and bottom are exclusive, so its common part with the viewport is
    // columns 8 to 11 and rows 4 to 5.
    ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    img = Read();
    EXPECT_EQ(At(img, 8, 4), 0xFF00FF00u);
    EXPECT_EQ(At(img, 11, 5), 0xFF00FF00u);
    EXPECT_EQ(At(img, 12, 5), 0xFFC08040u);
    EXPECT_EQ(At(img, 8, 6), 0xFFC08040u);
    // This pixel lies in the clear's rectangle but outside the viewport, so it must keep the black
    // from SetUp.
    EXPECT_EQ(At(img, 2, 2), 0xFF000000u);
}

// The clear colour is given as 8-bit channels while the target holds one float per texel, so 0xFF
// in red has to arrive as 1.0.
TEST_F(Render, clear_of_an_r32f_target_takes_the_red_channel) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    Own(t);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    Own(s);
    dev->SetRenderTarget(0, s);
    dev->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // GetRenderTargetData copies into a system memory surface of the same size and format as its
    // source, hence a second 4x4 R32F surface.
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    Own(sys);
    ASSERT_EQ(dev->GetRenderTargetData(s, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
    // With four floats to a row and no padding, float 5 is the second texel of the second row, so
    // the check looks past the first row.
    EXPECT_FLOAT_EQ(static_cast<float*>(lr.pBits)[5], 1.0f);
    sys->UnlockRect();
}

// Asking for a depth clear with no depth surface bound fails the call as a whole, while the same
// call with the target flag alone succeeds.
TEST_F(Render, clear_of_z_without_a_depth_surface_fails) {
    dev->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

// The two flags say which of the test's triangles is expected to survive under the cull mode,
// named by the order in which its corners run on screen.
struct CullCase {
    DWORD mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
};

// Both triangles are drawn under each mode, so every mode is checked for what it keeps as well as
// for what it removes.
TEST_F(Render, cull_modes_remove_the_faces_of_their_winding) {
    const CullCase cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const CullCase& c : cases) {
        // Depth is not cleared between the modes. The triangles all lie at 0.5, and the LESSEQUAL
        // test lets an equal depth pass, so what an earlier mode left in the depth buffer hides
        // nothing.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_CULLMODE, c.mode);
        // Left: clockwise on screen (y down); right: counter-clockwise.
        DrawColored({{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}});
        DrawColored({{0, 1, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}});
        auto img = Read();
        // The probes lie close to the right-angled corner of each triangle, well away from the
        // slanted edge. Comparing two booleans checks presence and absence with one line.
        EXPECT_EQ(At(img, 2, 2) == 0xFFFF0000u, c.clockwiseDrawn) << "cull mode " << c.mode;
        EXPECT_EQ(At(img, 18, 2) == 0xFF00FF00u, c.counterClockwiseDrawn) << "cull mode " << c.mode;
    }
}

// Clip x from -1 to 0 and y from 0 to 1 is the top-left 16x16 pixels of the 32x32 target.
TEST_F(Render, rasterisation_covers_pixels_whose_centres_are_inside_with_top_left_edges) {
    // A quad from pixel edge 0 to 16: Direct3D 9 centres sit on integer coordinates, so columns and
    // rows 0..15 are inside (the top and left edges pass through centres and count).
    DrawColored(Quad(0xFFFFFFFF, 0.5f, -1, 0, 0, 1));
    auto img = Read();
    EXPECT_EQ(At(img, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(img, 15, 15), 0xFFFFFFFFu);
    // The centres of column 16 and row 16 lie exactly on the right and bottom edges, which do not
    // count as inside. Two quads sharing such an edge therefore never both cover the pixel.
    EXPECT_EQ(At(img, 16, 0), 0xFF000000u);
    EXPECT_EQ(At(img, 0, 16), 0xFF000000u);
}

// With the shift, pixel x gets u = (x + 0.5) / 32, the centre of texel x. Without it u would be x
// / 32, halfway between two texels, and linear filtering would turn the black and white columns
// grey.
TEST_F(Render, a_half_pixel_shifted_quad_samples_texel_centres_with_linear_filtering) {
    // Columns alternate black and white; a quad shifted by half a pixel, as Direct3D 9 programs draw
    // screen quads, maps each pixel onto one texel centre, so linear filtering blends nothing.
    std::vector<uint32_t> texels(kW * kH);
    // Neighbouring columns are as different as they can be, so even a small sampling offset
    // changes the result visibly.
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) texels[y * kW + x] = (x & 1) ? 0xFFFFFFFF : 0xFF000000;
    IDirect3DTexture9* t = MakeTexture(kW, kH, D3DFMT_A8R8G8B8, texels.data(), kW * 4, kH);
    // Clip space is 2 units wide over kW pixels, so one pixel is 2 / kW and half a pixel is 1 /
    // kW. The quad moves left by dx and up by dy, since clip y points up.
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    const TexVertex v[] = {{-1 - dx, 1 + dy, 0.5f, 0, 0}, {1 - dx, 1 + dy, 0.5f, 1, 0}, {-1 - dx, -1 + dy, 0.5f, 0, 1},
                           {-1 - dx, -1 + dy, 0.5f, 0, 1}, {1 - dx, 1 + dy, 0.5f, 1, 0}, {1 - dx, -1 + dy, 0.5f, 1, 1}};
    IDirect3DVertexBuffer9* vb = Buffer(v, sizeof v);
    dev->SetTexture(0, t);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetVertexDeclaration(texDecl);
    dev->SetStreamSource(0, vb, 0, sizeof(TexVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    auto img = Read();
    // The whole row is compared, because an error in the scale of u could be right at one end and
    // drift towards the other.
    for (UINT x = 0; x < kW; ++x) EXPECT_TRUE(Near(At(img, x, 16), (x & 1) ? 0xFFFFFFFF : 0xFF000000)) << "column " << x;
    EXPECT_TRUE(Near(At(img, 5, 0), 0xFFFFFFFF));  // the top row is covered too
    dev->SetTexture(0, nullptr);
}

// Each quad has its own colour, so the colour at the probe names the last quad that passed. The
// steps build on the depth left by the earlier ones, so their order matters.
TEST_F(Render, depth_test_and_z_write_follow_their_states) {
    DrawColored(Quad(0xFFFF0000, 0.5f));  // z = 0.5 written
    DrawColored(Quad(0xFF00FF00, 0.7f));  // behind: rejected by LESSEQUAL
    EXPECT_EQ(At(Read(), 4, 4), 0xFFFF0000u);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawColored(Quad(0xFF0000FF, 0.3f));  // in front, but leaves z at 0.5
    EXPECT_EQ(At(Read(), 4, 4), 0xFF0000FFu);
    // This shows that the quad before it wrote no depth: 0.4 passes against the stored 0.5, but
    // would be rejected if 0.3 had been written.
    DrawColored(Quad(0xFFFFFF00, 0.4f));
    EXPECT_EQ(At(Read(), 4, 4), 0xFFFFFF00u);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // At 0.9 this quad is behind the stored 0.5, so it can only appear if the depth test is really
    // off.
    DrawColored(Quad(0xFF00FFFF, 0.9f));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF00FFFFu);
    // No depth surface: no test even with ZENABLE on.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetDepthStencilSurface(nullptr);
    DrawColored(Quad(0xFFFF00FF, 0.95f));
    EXPECT_EQ(At(Read(), 4, 4), 0xFFFF00FFu);
}

// A pair of blend factors and the pixel expected when the test's fixed source colour is blended
// over its fixed target colour.
struct BlendCase {
    DWORD src, dst;
    uint32_t want;
};

// Worked for SRCALPHA and INVSRCALPHA: red is 192 * 0.502 + 64 * 0.498 = 128, or 0x80, and green
// is 64 * 0.498 = 32, or 0x20. With ONE and ONE red would be 192 + 64 = 256, which is held at
// 0xFF.
TEST_F(Render, blend_modes_combine_source_and_target) {
    // Target 0x404040, source 0xC00000 with alpha 0x80 (0.502).
    const BlendCase cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFFC00000},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF802020},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFF4040},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFFA04040},
    };
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    for (const BlendCase& c : cases) {
        // Blending reads the target, so each case needs the grey background again; otherwise it
        // would blend over the result of the case before.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        DrawColored(Quad(0x80C00000));
        // The expected alpha is 0xFF although the source alpha is 0x80, because the back buffer
        // has no alpha to read back. Near allows for rounding in the blend.
        EXPECT_TRUE(Near(At(Read(), 4, 4), c.want)) << "blend " << c.src << "/" << c.dst;
    }
}

// The left half has alpha 0 and the right half alpha 1 of 255, the two values on either side of
// the reference. The kept pixel still reads back with alpha 0xFF, as the back buffer is opaque.
TEST_F(Render, alpha_test_drops_alpha_below_the_reference) {
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAREF, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawColored(Quad(0x00FF0000, 0.5f, -1, -1, 0, 1));  // alpha 0: dropped
    DrawColored(Quad(0x0100FF00, 0.5f, 0, -1, 1, 1));   // alpha 1/255: kept
    auto img = Read();
    EXPECT_EQ(At(img, 4, 4), 0xFF000000u);
    EXPECT_EQ(At(img, 20, 4), 0xFF00FF00u);
}

// Red, green and blue all differ, so any swap of channels between the vertex colour, the two texel
// layouts and the readback changes the pixel.
TEST_F(Render, d3dcolor_bytes_arrive_in_their_documented_order) {
    DrawColored(Quad(0xFF102030));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF102030u);
    // The same colour from A8R8G8B8 (bytes B, G, R, A) and A8B8G8R8 (bytes R, G, B, A) texels.
    const uint8_t argb[4] = {0x30, 0x20, 0x10, 0xFF};
    const uint8_t abgr[4] = {0x10, 0x20, 0x30, 0xFF};
    DrawTextured(MakeTexture(1, 1, D3DFMT_A8R8G8B8, argb, 4, 1));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF102030u);
    DrawTextured(MakeTexture(1, 1, D3DFMT_A8B8G8R8, abgr, 4, 1));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF102030u);
}

// One setup of stage 0: its colour operation and arguments, the texture factor and vertex colour
// that feed them, and the pixel that should come out.
struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2;
    D3DCOLOR factor, diffuse;
    uint32_t want;
};

// Worked values: modulate gives 0x80 * 0x80 / 255 = 0x40 in green, modulate 2x doubles 0x40 * 0x80
// / 255 back to 0x40, and add holds 0x40 + 0xE0 at 0xFF in red.
TEST_F(Render, texture_factor_reaches_the_pixel_through_the_stages) {
    const StageCase cases[] = {
        {"select factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF336699, 0xFFFFFFFF, 0xFF336699},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF336699, 0xFF00FF00, 0xFF00FF00},
        {"modulate", D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF808080, 0xFFFF8000, 0xFF804000},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF808080, 0xFF406000, 0xFF406000},
        {"add", D3DTOP_ADD, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF404040, 0xFFE01000, 0xFFFF5040},
    };
    std::vector<ColorVertex> quad;
    for (const StageCase& c : cases) {
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        auto v = Quad(c.diffuse);
        // The test binds the declaration, the stream and the stage states itself instead of
        // calling DrawColored, so that the draw runs with exactly the operation and arguments of
        // the case.
        IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
        dev->SetVertexDeclaration(colorDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        // Alpha comes from the factor, which is opaque in every case, so only the colour operation
        // differs between the cases.
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_TRUE(Near(At(Read(), 4, 4), c.want)) << c.name;
    }
}

// The scissor rectangle (right and bottom exclusive) limits draws and clears while its test is on,
// and nothing while it is off; a new render target resets it to the whole target.
TEST_F(Render, the_scissor_test_limits_draws_and_clears_to_its_rectangle) {
    // Columns 4 to 11 and rows 2 to 9 are inside.
    const RECT box{4, 2, 12, 10};
    // A null rectangle is refused.
    ASSERT_EQ(dev->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->SetScissorRect(&box), D3D_OK);
    RECT got{};
    ASSERT_EQ(dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.left, 4);
    EXPECT_EQ(got.bottom, 10);
    // Off: the rectangle changes nothing.
    DrawColored(Quad(0xFF0000FF));
    EXPECT_EQ(At(Read(), 0, 0), 0xFF0000FFu);
    ASSERT_EQ(dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    DrawColored(Quad(0xFFFF0000));
    // This clear asks for the whole target but paints only the scissor rectangle. It covers the
    // red quad there entirely, so red left anywhere in the image would mean that the draw got past
    // the rectangle.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    const D3DRECT wide{0, 0, 8, 4};
    // Only the part shared with the scissor rectangle turns white: columns 4 to 7 and rows 2 to 3.
    ASSERT_EQ(dev->Clear(1, &wide, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    const auto img = Read();
    // A pixel and the colour expected there, so that one image can be checked on both sides of
    // every edge.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // White pixels come from the second clear, green from the first, and blue from the quad drawn
    // before the test was switched on. (12, 5) and (5, 10) are the first pixels past the right and
    // bottom edges.
    const Probe probes[] = {
        {4, 2, 0xFFFFFFFFu},  {7, 3, 0xFFFFFFFFu},  // the clear's rectangle cut to the scissor's
        {8, 3, 0xFF00FF00u},  {11, 9, 0xFF00FF00u}, {4, 9, 0xFF00FF00u},
        {3, 2, 0xFF0000FFu},  {12, 5, 0xFF0000FFu}, {5, 10, 0xFF0000FFu}, {0, 0, 0xFF0000FFu},
    };
    for (const Probe& p : probes) EXPECT_EQ(At(img, p.x, p.y), p.colour) << p.x << "," << p.y;
    ASSERT_EQ(dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    DrawColored(Quad(0xFFFF0000));
    EXPECT_EQ(At(Read(), 0, 0), 0xFFFF0000u);

    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
    // GetRenderTarget hands out a reference of its own, so the surface goes to Own like the
    // objects the tests create.
    Own(back);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    // Setting the target that is already bound must reset the rectangle too, so the call cannot be
    // skipped as a change that does nothing.
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.right, LONG(desc.Width));
    EXPECT_EQ(got.bottom, LONG(desc.Height));
}

// The new target is 16x8, different from the back buffer in both directions and not square, so a
// kept old size or a swapped width and height would be noticed.
TEST_F(Render, set_render_target_resets_the_viewport_to_the_whole_target) {
    D3DVIEWPORT9 small{2, 2, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&small), D3D_OK);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    Own(t);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    Own(s);
    ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 8u);
    // The depth range is reset together with the position and size.
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

// With the test on, draws and clears reach only the rectangle; off, the rectangle is ignored. A new
// render target resets it to the whole target, and a clear after a draw keeps the draws' rectangle.
TEST_F(Render, the_scissor_rectangle_cuts_draws_and_clears_while_its_test_is_on) {
    // The rectangle is 16 columns by 4 rows, or 64 pixels, which is the count expected inside it
    // below.
    const RECT rect{4, 6, 20, 10};
    ASSERT_EQ(dev->SetScissorRect(&rect), D3D_OK);
    RECT got{};
    ASSERT_EQ(dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.left, 4);
    EXPECT_EQ(got.bottom, 10);
    EXPECT_EQ(dev->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
    // Left is 8 and right is 4, so the rectangle is inverted and must be refused. The valid one
    // set before stays in use for the cases that follow.
    const RECT inverted{8, 0, 4, 4};
    EXPECT_EQ(dev->SetScissorRect(&inverted), D3DERR_INVALIDCALL);
    // All four combinations of the test being on or off and of drawing or clearing.
    struct Case {
        DWORD on;
        bool clear;  // a clear instead of a full-target quad
    } cases[] = {{TRUE, false}, {TRUE, true}, {FALSE, false}, {FALSE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " clear " << c.clear);
        // The test goes off before the background is cleared; otherwise green left outside the
        // rectangle by an earlier case would stay and be counted again.
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, c.on);
        if (c.clear)
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
        else
            DrawColored(Quad(0xFF00FF00));
        const auto img = Read();
        size_t inside = 0, outside = 0;
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                // The edges are compared as the scissor defines them, with left and top inside and
                // right and bottom outside.
                const bool in = LONG(x) >= rect.left && LONG(x) < rect.right && LONG(y) >= rect.top &&
                                LONG(y) < rect.bottom;
                (in ? inside : outside) += At(img, x, y) == 0xFF00FF00u;
            }
        // Counting every pixel catches gaps and stray pixels that single probes could miss. With
        // the test off, the other 32 * 32 - 64 = 960 pixels must be green as well.
        EXPECT_EQ(inside, size_t(16 * 4));
        EXPECT_EQ(outside, c.on ? 0u : size_t(kW * kH - 16 * 4));
    }
    // A clear between two draws leaves the draws' rectangle in place.
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    DrawColored(Quad(0xFFFF0000));
    const RECT corner{0, 0, 2, 2};
    dev->SetScissorRect(&corner);
    // The clear runs with the 2x2 corner as its rectangle, between two draws that use the larger
    // one.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev->SetScissorRect(&rect);
    // If the corner were still applied, this quad would miss (4, 6); if no rectangle were applied,
    // it would also paint (3, 6).
    DrawColored(Quad(0xFF00FF00));
    auto img = Read();
    EXPECT_EQ(At(img, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(At(img, 4, 6), 0xFF00FF00u);
    EXPECT_EQ(At(img, 3, 6), 0xFF000000u);
    // A new target: the rectangle is the whole target again.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    Own(t);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    Own(s);
    ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
    ASSERT_EQ(dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.right, 16);
    EXPECT_EQ(got.bottom, 8);
    // Without a depth surface the quad is not depth tested, so depth values left by the earlier
    // draws have no say in it.
    dev->SetDepthStencilSurface(nullptr);
    DrawColored(Quad(0xFF00FF00));
    img = Read(s);
    EXPECT_EQ(At(img, 15, 7), 0xFF00FF00u);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

// Rendering and sampling must agree on which row is the top. The upper half is painted red, and
// the picture is checked twice, read directly from the texture's surface and after being drawn to
// the back buffer, so a flip can be placed in one step or the other.
TEST_F(Render, a_rendered_texture_samples_the_right_way_up) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    Own(t);
    IDirect3DSurface9* s = nullptr;
    IDirect3DSurface9* back = nullptr;
    t->GetSurfaceLevel(0, &s);
    Own(s);
    dev->GetRenderTarget(0, &back);
    Own(back);
    dev->SetRenderTarget(0, s);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Clip y from 0 to 1 is the upper half, rows 0 to 15.
    DrawColored(Quad(0xFFFF0000, 0.5f, -1, 0, 1, 1));  // top half red
    auto direct = Read(s);
    EXPECT_EQ(At(direct, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(direct, 4, 28), 0xFF0000FFu);
    // The texture must stop being the target before it is sampled, as reading from the surface
    // being drawn to gives no defined result.
    dev->SetRenderTarget(0, back);
    DrawTextured(t);
    auto img = Read();
    EXPECT_EQ(At(img, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(img, 4, 28), 0xFF0000FFu);
    dev->SetTexture(0, nullptr);
}

// Each face is cleared to a colour of its own and then looked up by the axis pointing at it, so a
// swapped or mirrored pair of faces gives the wrong colour.
TEST_F(Render, cube_faces_rendered_as_targets_sample_by_direction) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    Own(cube);
    const D3DCOLOR colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    IDirect3DSurface9* back = nullptr;
    dev->GetRenderTarget(0, &back);
    Own(back);
    // The loop index is used as the face number; the Direct3D order is +X, -X, +Y, -Y, +Z, -Z, and
    // the directions further down follow the same order.
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* face = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, &face), D3D_OK);
        dev->SetRenderTarget(0, face);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, colours[f], 1.0f, 0);
        // GetCubeMapSurface adds a reference on each turn, which is given back here once the face
        // has been cleared.
        face->Release();
    }
    // The back buffer is bound again before the cube is sampled, since the last face would
    // otherwise still be the target.
    dev->SetRenderTarget(0, back);
    // A cube lookup needs three texture coordinates, so this declaration has a FLOAT3 after the 12
    // bytes of the position.
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(decl, &d), D3D_OK);
    Own(d);
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    dev->SetTexture(0, cube);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (int f = 0; f < 6; ++f) {
        struct V { float x, y, z, u, v, w; };
        std::vector<V> q;
        // The six corners form two triangles over the whole target. They all carry the same
        // direction, so every pixel samples the middle of one face and no edge between faces is
        // involved.
        for (auto [x, y] : {std::pair{-1.f, 1.f}, {1.f, 1.f}, {-1.f, -1.f}, {-1.f, -1.f}, {1.f, 1.f}, {1.f, -1.f}})
            q.push_back({x, y, 0.5f, dirs[f][0], dirs[f][1], dirs[f][2]});
        IDirect3DVertexBuffer9* vb = Buffer(q.data(), UINT(q.size() * sizeof(V)));
        dev->SetVertexDeclaration(d);
        dev->SetStreamSource(0, vb, 0, sizeof(V));
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        EXPECT_EQ(At(Read(), 4, 4), colours[f] | 0xFF000000u) << "face " << f;
    }
    dev->SetTexture(0, nullptr);
}

// Two slices of different colours are sampled at w 0.25 and 0.75. These are the slice centres, (0
// + 0.5) / 2 and (1 + 0.5) / 2, so the result does not depend on blending between the slices.
TEST_F(Render, volume_slices_sample_by_w) {
    IDirect3DVolumeTexture9* vol = nullptr;
    ASSERT_EQ(dev->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol, nullptr), D3D_OK);
    Own(vol);
    D3DLOCKED_BOX lb;
    ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                uint32_t c = z == 0 ? 0xFFFF0000 : 0xFF00FF00;
                // Texels are addressed through the pitches returned by LockBox, because rows and
                // slices may be padded beyond their 8 and 16 bytes of texels.
                std::memcpy(static_cast<uint8_t*>(lb.pBits) + z * lb.SlicePitch + y * lb.RowPitch + x * 4, &c, 4);
            }
    vol->UnlockBox(0);
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(decl, &d), D3D_OK);
    Own(d);
    dev->SetTexture(0, vol);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (float w : {0.25f, 0.75f}) {
        struct V { float x, y, z, u, v, w; };
        std::vector<V> q;
        for (auto [x, y] : {std::pair{-1.f, 1.f}, {1.f, 1.f}, {-1.f, -1.f}, {-1.f, -1.f}, {1.f, 1.f}, {1.f, -1.f}})
            q.push_back({x, y, 0.5f, 0.5f, 0.5f, w});
        IDirect3DVertexBuffer9* vb = Buffer(q.data(), UINT(q.size() * sizeof(V)));
        dev->SetVertexDeclaration(d);
        dev->SetStreamSource(0, vb, 0, sizeof(V));
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        EXPECT_EQ(At(Read(), 4, 4), w < 0.5f ? 0xFFFF0000u : 0xFF00FF00u) << "w " << w;
    }
    dev->SetTexture(0, nullptr);
}

// The first case interpolates evenly between its two colours: the third texel is two thirds red
// and one third blue, 0xAA0055, and the fourth is the reverse.
TEST_F(Render, dxt_blocks_decode_to_their_colours_and_alpha) {
    // One 4x4 block each; every row uses indices 0, 1, 2, 3. Red is colour 0, blue colour 1.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // With the colours in this order DXT1 has just one blended colour, the average 0x7F007F, and
    // its last index means transparent black.
    const uint8_t dxt1Transparent[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // c0 < c1: 3 = clear
    // DXT3 stores alpha apart from the colours, so the two middle texels keep their colour
    // although their alpha is 0.
    const uint8_t dxt3[16] = {0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0xF8, 0x1F, 0x00,
                              0xE4, 0xE4, 0xE4, 0xE4};
    struct Case {
        D3DFORMAT format;
        const uint8_t* block;
        UINT bytes;
        uint32_t want[4];
    };
    const Case cases[] = {
        {D3DFMT_DXT1, dxt1, 8, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        {D3DFMT_DXT1, dxt1Transparent, 8, {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        {D3DFMT_DXT3, dxt3, 16, {0xFFFF0000, 0x000000FF, 0x00AA0055, 0xFF5500AA}},
    };
    // The cases expect alpha values of 0, which the back buffer could not show, as it reads back
    // opaque.
    IDirect3DSurface9* s = UseTextureTarget();
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        DrawTextured(MakeTexture(4, 4, c.format, c.block, c.bytes, 1));
        auto img = Read(s);
        // Four texels over 32 pixels make each one 8 pixels wide, so x = 4, 12, 20 and 28 lie in
        // the middle of texels 0 to 3.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(At(img, 4 + 8 * i, 4), c.want[i])) << "format " << c.format << " texel " << i;
    }
    dev->SetTexture(0, nullptr);
}

// The ramp is applied on the way to the screen, so its effect is looked for in the presented image
// and not in the back buffer.
TEST_F(Render, present_applies_the_gamma_ramp) {
    D3DGAMMARAMP ramp;
    // Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535. The inverted entry for
    // 0x20 is 65535 - 32 * 257 = 0xDFDF, shown as 0xDF.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i * 257);
    dev->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    UINT w = 0, h = 0;
    std::vector<uint8_t> shown = btd3d::test::PresentedImage(dev, w, h);
    ASSERT_EQ(w, kW);
    const uint8_t* p = &shown[(5 * w + 5) * 4];  // B, G, R
    EXPECT_NEAR(p[2], 0xDF, 1);
    EXPECT_NEAR(p[1], 0xBF, 1);
    EXPECT_NEAR(p[0], 0x7F, 1);
    D3DGAMMARAMP back;
    // The ramp read back must be the one that was set, at its full 16 bits.
    dev->GetGammaRamp(0, &back);
    EXPECT_EQ(back.green[10], ramp.green[10]);
    DrawColored(Quad(0xFF00FF00));  // the device's own state is intact after the gamma pass
    EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

// The vertex shader puts c0.x into the fog factor and c1 into the colour, so the test controls
// both by constants without changing the shaders.
TEST_F(Render, fog_and_alpha_test_apply_after_the_pixel_shader) {
    std::vector<DWORD> vsTokens = Assemble(
        "vs_2_0\n"
        "dcl_position v0\n"
        "mov oPos, v0\n"
        "mov oFog, c0.x\n"
        "mov oD0, c1\n");
    std::vector<DWORD> psTokens = Assemble(
        "ps_2_0\n"
        "dcl v0\n"
        "mov oC0, v0\n");
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    Own(vs);
    Own(ps);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    const float fog[4] = {0.25f, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    dev->SetVertexShaderConstantF(0, fog, 1);
    dev->SetVertexShaderConstantF(1, white, 1);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    // The vertex colour is 0 because the shader does not read it; the visible colour comes from
    // c1.
    DrawColored(Quad(0));
    // 0.25 of the shader's white, 0.75 of the red fog.
    EXPECT_TRUE(Near(At(Read(), 4, 4), 0xFFFF4040));
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The colour stays white and only alpha drops to 0, so a pixel that slipped through the alpha
    // test would show up as white on black.
    const float clear[4] = {1, 1, 1, 0};
    dev->SetVertexShaderConstantF(1, clear, 1);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAREF, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The fogged quad has to be wiped first, since the rejected draw is recognised by the target
    // staying black.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawColored(Quad(0));
    EXPECT_EQ(At(Read(), 4, 4), 0xFF000000u);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
}

// State calls that repeat the current value must not reach GL. The counters are compared around a
// draw whose whole setup is already in place.
TEST_F(Render, redundant_state_reaches_gl_once) {
    DrawColored(Quad(0xFFFF0000));
    auto v = Quad(0xFFFF0000);
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    // This draw brings the new vertex buffer into use before the counters are read, so that only
    // the repeated states and the second draw fall between the two readings.
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    btd3d::test::GlCallCounts before = btd3d::test::GlCounts(dev);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);  // unchanged values
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    btd3d::test::GlCallCounts after = btd3d::test::GlCounts(dev);
    EXPECT_EQ(after.issued - before.issued, 1u);  // the draw itself
    // The filtered counter must grow, which shows that the repeated calls were noticed and held
    // back.
    EXPECT_GT(after.filtered, before.filtered);
    EXPECT_EQ(after.programsLinked, before.programsLinked);
}

}  // namespace
}  // namespace d3d9test

namespace d3d9test {
namespace {

// Level 0 is red and every smaller level green, so the colour tells whether a mip level was used
// at all.
TEST_F(Render, mip_filter_none_samples_level_zero_of_a_full_chain) {
    IDirect3DTexture9* t = nullptr;
    // A level count of 0 asks for the full chain: 64, 32, 16, 8, 4, 2 and 1 make the seven levels
    // checked next.
    ASSERT_EQ(dev->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    Own(t);
    ASSERT_EQ(t->GetLevelCount(), 7u);
    for (UINT l = 0; l < 7; ++l) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(l, &lr, nullptr, 0), D3D_OK);
        UINT size = 64 >> l;
        uint32_t c = l == 0 ? 0xFFFF0000 : 0xFF00FF00;
        // Rows are placed by the pitch of the locked level, which need not equal its size times
        // four.
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        t->UnlockRect(l);
    }
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    DrawTextured(t);  // 64 texels on 32 pixels: minified
    EXPECT_EQ(At(Read(), 8, 8), 0xFFFF0000u);
    // Two texels fall on one pixel in each direction, which selects level 1, so the same draw now
    // comes out green.
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    DrawTextured(t);
    EXPECT_EQ(At(Read(), 8, 8), 0xFF00FF00u);
    dev->SetTexture(0, nullptr);
}

// No stage state is set here, as the defaults are what is being tested. If the missing texture
// were replaced by the diffuse colour, 0x33 would come out as 51 * 51 / 255 = 10, far outside the
// tolerance of 1.
TEST_F(Render, default_stages_without_a_texture_pass_the_diffuse_colour_on) {
    auto v = Quad(0xFF336699);
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    dev->SetVertexDeclaration(colorDecl);
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);  // MODULATE(TEXTURE, CURRENT), no texture
    // The stage reads a texture it does not have, so it passes the current (diffuse) colour on, not its square.
    EXPECT_TRUE(Near(At(Read(), 4, 4), 0xFF336699u, 1));
}

// The entries of passes stand in the same order as the references in the test, so the two are read
// with one index.
struct AlphaRefCase {
    DWORD func;
    bool passes[3];  // alpha 0x80 against references 0x70, 0x80, 0x90
};

// The vertex alpha 0x80 must get through a stage without a texture unchanged. Every comparison is
// tried with a reference below, equal to and above it; GREATER, for example, passes against 0x70
// alone.
TEST_F(Render, diffuse_alpha_reaches_the_alpha_test_through_an_empty_stage) {
    constexpr AlphaRefCase kCases[] = {
        {D3DCMP_NEVER, {false, false, false}},       {D3DCMP_LESS, {false, false, true}},
        {D3DCMP_EQUAL, {false, true, false}},        {D3DCMP_LESSEQUAL, {false, true, true}},
        {D3DCMP_GREATER, {true, false, false}},      {D3DCMP_NOTEQUAL, {true, false, true}},
        {D3DCMP_GREATEREQUAL, {true, true, false}},  {D3DCMP_ALWAYS, {true, true, true}},
    };
    constexpr DWORD kRefs[] = {0x70, 0x80, 0x90};
    auto v = Quad(0x8000FF00);
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    dev->SetVertexDeclaration(colorDecl);
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);  // stage states stay at their defaults, no texture
    for (const AlphaRefCase& c : kCases)
        for (int r = 0; r < 3; ++r) {
            // Each pass needs a black target, because a rejected quad is recognised by the black
            // left behind.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
            dev->SetRenderState(D3DRS_ALPHAREF, kRefs[r]);
            ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
            // Alpha is masked off, since the back buffer gives 0xFF whether the quad was drawn or
            // not.
            EXPECT_EQ(At(Read(), 4, 4) & 0xFFFFFF, c.passes[r] ? 0x00FF00u : 0u)
                << "function " << c.func << ", reference 0x" << std::hex << kRefs[r];
        }
}

// The colour bytes of ColorVertex are declared as blend indices. They must find register v2 by
// their usage, although they are the second element and not the third.
TEST_F(Render, shader_inputs_take_elements_by_usage_and_d3dcolor_reads_as_rgba) {
    // The skin layout: BLENDINDICES as D3DCOLOR at 12. The shader shows v2 (the indices) as colour.
    std::vector<DWORD> vsTokens = Assemble(
        "vs_2_0\n"
        "dcl_position v0\n"
        "dcl_blendindices v2\n"
        "mov oPos, v0\n"
        "mov oD0, v2\n");
    std::vector<DWORD> psTokens = Assemble("ps_2_0\ndcl v0\nmov oC0, v0\n");
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    Own(vs);
    Own(ps);
    const D3DVERTEXELEMENT9 skin[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(skin, &decl), D3D_OK);
    Own(decl);
    // Index bytes 0x10, 0x20, 0x30, 0x40 in memory order: B, G, R, A.
    auto v = Quad(0x40302010);
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    // The fourth index travels in alpha, so the target has to be one that keeps it.
    IDirect3DSurface9* s = UseTextureTarget();
    ASSERT_NE(s, nullptr);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetVertexDeclaration(decl);
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // (.x, .y, .z, .w) = (byte 2, byte 1, byte 0, byte 3) / 255, written as A R G B = w x y z.
    EXPECT_EQ(At(Read(s), 4, 4), 0x40302010u);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
}

// Constants belong to the device and not to a shader. Two vertex shaders that each read a
// different register take turns, so a value set while one is bound must be there when the other
// comes back.
TEST_F(Render, constant_registers_persist_across_shader_changes) {
    std::vector<DWORD> aTokens = Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c5\n");
    std::vector<DWORD> bTokens = Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c6\n");
    std::vector<DWORD> psTokens = Assemble("ps_2_0\ndcl v0\nmul r0, v0, c2\nmov oC0, r0\n");
    IDirect3DVertexShader9 *a = nullptr, *b = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(aTokens.data(), &a), D3D_OK);
    ASSERT_EQ(dev->CreateVertexShader(bTokens.data(), &b), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    Own(a);
    Own(b);
    Own(ps);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    dev->SetPixelShader(ps);
    dev->SetPixelShaderConstantF(2, white, 1);
    dev->SetVertexShaderConstantF(5, red, 1);
    dev->SetVertexShaderConstantF(6, green, 1);
    // Binds the shader, draws the whole target and returns one pixel. The quad's own colour is 0,
    // because the shaders take their colour from the constants.
    auto drawWith = [&](IDirect3DVertexShader9* vs) {
        dev->SetVertexShader(vs);
        DrawColored(Quad(0));
        return At(Read(), 4, 4);
    };
    EXPECT_EQ(drawWith(a), 0xFFFF0000u);
    EXPECT_EQ(drawWith(b), 0xFF00FF00u);
    dev->SetVertexShaderConstantF(5, blue, 1);  // changed while the other shader is bound
    EXPECT_EQ(drawWith(b), 0xFF00FF00u);
    EXPECT_EQ(drawWith(a), 0xFF0000FFu);
    dev->SetVertexShaderConstantF(6, white, 1);
    // A pixel shader constant changes between draws as well: blue times 0.5 gives 0x80 in blue,
    // and white gives 0x80 in all three channels.
    dev->SetPixelShaderConstantF(2, half, 1);
    EXPECT_TRUE(Near(drawWith(a), 0xFF000080u));
    EXPECT_TRUE(Near(drawWith(b), 0xFF808080u));
    float back[4];
    // Reads back c5 as it was last set, blue, whose third component is 1.
    dev->GetVertexShaderConstantF(5, back, 1);
    EXPECT_EQ(back[2], 1.0f);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
}

// The same three overlapping quads are drawn with each depth format, so each one must both store
// depth and reject by it.
TEST_F(Render, render_target_and_depth_surfaces_of_each_format_work_together) {
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    Own(rt);
    dev->SetRenderTarget(0, rt);
    for (D3DFORMAT format : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}) {
        IDirect3DSurface9* ds = nullptr;
        ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, format, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
        dev->SetDepthStencilSurface(ds);
        ds->Release();  // the binding keeps it
        // The new depth surface is cleared before use, as its first contents are not defined.
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawColored(Quad(0xFFFF0000, 0.5f));
        DrawColored(Quad(0xFF00FF00, 0.7f));  // behind
        DrawColored(Quad(0xFF0000FF, 0.4f, -1, -1, 0, 1));  // in front, left half
        auto img = Read(rt);
        EXPECT_EQ(At(img, 2, 2), 0xFF0000FFu) << "format " << format;
        // In the right half red at 0.5 stays, because green at 0.7 came later and lies behind it.
        EXPECT_EQ(At(img, 12, 2), 0xFFFF0000u) << "format " << format;
    }
    D3DSURFACE_DESC d;
    rt->GetDesc(&d);
    EXPECT_EQ(d.Usage, DWORD(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(d.Width, 16u);
}

// Going back to a combination of states used before must find its program again. The alpha test is
// switched on, off and on, yet only the first switch may link a new one.
TEST_F(Render, programs_are_linked_once_per_combination) {
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRS_ALPHAREF, 0x80);  // a test that can reject (against 0 it is left out)
    DrawColored(Quad(0xFFFF0000));
    // The count is taken after the first draw, so the program without the alpha test is already
    // part of it.
    uint64_t first = btd3d::test::GlCounts(dev).programsLinked;
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);  // changes the generated code
    DrawColored(Quad(0xFFFF0000));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawColored(Quad(0xFFFF0000));
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    DrawColored(Quad(0xFFFF0000));
    EXPECT_EQ(btd3d::test::GlCounts(dev).programsLinked, first + 1);
}

// One texel of a format as it lies in memory, and the colour a shader should get from it.
struct TexelCase {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;  // one texel in memory order
    uint32_t want;               // sampled, as 0xAARRGGBB
};

// Channels a format does not have read as 1: the R16F texel of 0.5 gives 0x80 in red and 0xFF in
// green, blue and alpha. L8 repeats its one value in red, green and blue.
TEST_F(Render, texel_formats_sample_as_direct3d_reads_them) {
    const TexelCase cases[] = {
        {D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030},
        {D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030},  // X8 samples alpha 1
        {D3DFMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x80}, 0x80102030},
        {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000},
        {D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0x0000FF00},
        {D3DFMT_L8, {0x80}, 0xFF808080},
        {D3DFMT_A2R10G10B10, {0x00, 0x02, 0xF0, 0xFF}, 0xFFFF0080},
        {D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFF},  // 0.5, then 1, 1, 1
        {D3DFMT_R32F, {0x00, 0x00, 0x80, 0x3E}, 0xFF40FFFF},  // 0.25
        {D3DFMT_A16B16G16R16F, {0x00, 0x34, 0x00, 0x38, 0x00, 0x3A, 0x00, 0x3C}, 0xFF4080BF},
    };
    // Several cases expect an alpha below 0xFF, which needs a target that stores alpha.
    IDirect3DSurface9* s = UseTextureTarget();
    ASSERT_NE(s, nullptr);
    for (const TexelCase& c : cases) {
        // A 1x1 texture gives the same texel at every coordinate, so filtering and addressing play
        // no part.
        DrawTextured(MakeTexture(1, 1, c.format, c.bytes.data(), UINT(c.bytes.size()), 1));
        EXPECT_TRUE(Near(At(Read(s), 4, 4), c.want)) << "format " << c.format;
    }
    dev->SetTexture(0, nullptr);
}

// Wrap and clamp agree while u is below 1 and part ways beyond it, so the probe in the second
// repeat is the one that separates them.
TEST_F(Render, address_modes_wrap_or_clamp_outside_zero_to_one) {
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};  // red, green
    IDirect3DTexture9* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, texels, 8, 1);
    const TexVertex v[] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 2, 0}, {-1, -1, 0.5f, 0, 1},
                           {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 2, 0}, {1, -1, 0.5f, 2, 1}};
    IDirect3DVertexBuffer9* vb = Buffer(v, sizeof v);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // u runs 0..2 across the target: texels are 8 pixels wide.
    for (DWORD mode : {DWORD(D3DTADDRESS_WRAP), DWORD(D3DTADDRESS_CLAMP)}) {
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
        dev->SetVertexDeclaration(texDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(TexVertex));
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        auto img = Read();
        EXPECT_EQ(At(img, 4, 4), 0xFFFF0000u);
        EXPECT_EQ(At(img, 12, 4), 0xFF00FF00u);
        // Pixel 20 lies at about u = 1.25. Wrapping takes it to 0.25, the red texel, and clamping
        // holds it at the edge, the green one.
        EXPECT_EQ(At(img, 20, 4), mode == D3DTADDRESS_WRAP ? 0xFFFF0000u : 0xFF00FF00u) << "mode " << mode;
    }
    dev->SetTexture(0, nullptr);
}

// Setting an FVF code must also make a matching declaration available, which is checked element by
// element before the draw.
TEST_F(Render, an_fvf_code_draws_like_its_declaration) {
    auto v = Quad(0xFF204060);
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    DWORD fvf = 0;
    dev->GetFVF(&fvf);
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->GetVertexDeclaration(&decl), D3D_OK);
    D3DVERTEXELEMENT9 e[4];
    UINT n = 0;
    decl->GetDeclaration(e, &n);
    // GetVertexDeclaration adds a reference, which is given back once the elements have been
    // copied out.
    decl->Release();
    ASSERT_EQ(n, 3u);  // position, colour, end
    // The colour follows the three floats of the position, 3 * 4 = 12 bytes.
    EXPECT_EQ(e[1].Offset, 12);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_D3DCOLOR);
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(At(Read(), 4, 4), 0xFF204060u);
}

// The viewport starts at (10, 20) with the full target size, so only columns 10 to 31 and rows 20
// to 31 lie on the target.
TEST_F(Render, a_viewport_reaching_past_the_target_is_accepted_and_clipped_to_it) {
    D3DVIEWPORT9 vp{10, 20, kW, kH, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT9 got{};
    dev->GetViewport(&got);
    EXPECT_EQ(got.X, 10u);
    // The viewport is reported as it was set; the clipping is not written back into it.
    EXPECT_EQ(got.Height, kH);
    DrawColored(Quad(0xFFFF0000));
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);  // clipped the same way
    D3DVIEWPORT9 whole{0, 0, kW, kH, 0.0f, 1.0f};
    dev->SetViewport(&whole);
    auto img = Read();
    EXPECT_EQ(At(img, 5, 5), 0xFF000000u);
    // Row 25 is within the viewport but column 5 is to its left, so this pixel stays black only if
    // both the quad and the clear are clipped.
    EXPECT_EQ(At(img, 5, 25), 0xFF000000u);
    EXPECT_EQ(At(img, 12, 22), 0xFF00FF00u);
    EXPECT_EQ(At(img, kW - 1, kH - 1), 0xFF00FF00u);
    // It starts at column kW, one past the last, so it shares no pixel with the target.
    D3DVIEWPORT9 outside{kW, 0, 4, 4, 0.0f, 1.0f};
    EXPECT_EQ(dev->SetViewport(&outside), D3DERR_INVALIDCALL);  // no pixel of it within the target
}

// A quad at 0.5 drawn with DEPTHBIAS b stores 0.5 + b: a quad a little nearer than that covers it,
// one a little farther does not, on every depth format.
TEST_F(Render, depth_bias_moves_depth_by_the_bias_on_every_depth_format) {
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    Own(rt);
    dev->SetRenderTarget(0, rt);
    // A depth format with the number of its depth bits, from which the smallest usable margin is
    // worked out.
    struct Format {
        D3DFORMAT format;
        int bits;
    };
    constexpr Format kFormats[] = {{D3DFMT_D16, 16}, {D3DFMT_D24X8, 24}, {D3DFMT_D24S8, 24}};
    // The biases go both ways and range from large to tiny, so a wrong scale shows up as well as a
    // wrong sign.
    constexpr float kBiases[] = {0.1f, 0.2f, -0.2f, 1e-4f, 5e-5f};
    for (const Format& f : kFormats) {
        IDirect3DSurface9* ds = nullptr;
        ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, f.format, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
        dev->SetDepthStencilSurface(ds);
        ds->Release();  // the binding keeps it
        // For a bias of 0.2 the red quad is stored at 0.7 and the margin is 0.004: green at 0.696
        // must cover it, and blue at 0.704 must not. On D16 a bias of 5e-5 uses 4 / 65536 instead,
        // as 2% of it would be lost in rounding.
        for (float bias : kBiases) {
            // A margin of 2% of the bias, and never under 4 steps of the format.
            const float eps = std::max(0.02f * std::abs(bias), 4.0f / float(1 << f.bits));
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            DWORD bits;
            // The render state takes a DWORD holding the bits of a float, so the bytes are copied;
            // a plain conversion would turn 0.1 into 0.
            std::memcpy(&bits, &bias, 4);
            dev->SetRenderState(D3DRS_DEPTHBIAS, bits);
            DrawColored(Quad(0xFFFF0000, 0.5f));
            // The bias is taken off again, so the two probe quads lie exactly at the depths given
            // to them.
            dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
            DrawColored(Quad(0xFF00FF00, 0.5f + bias - eps, -1, -1, 0, 1));  // left: nearer
            DrawColored(Quad(0xFF0000FF, 0.5f + bias + eps, 0, -1, 1, 1));   // right: farther
            auto img = Read(rt);
            EXPECT_EQ(At(img, 4, 8), 0xFF00FF00u) << "format " << f.format << ", bias " << bias;
            EXPECT_EQ(At(img, 12, 8), 0xFFFF0000u) << "format " << f.format << ", bias " << bias;
        }
    }
}

// ps_1_1 results may go beyond 1 in between, up to the maximum the caps report.
TEST_F(Render, ps_1_x_results_range_as_far_as_the_caps_max_value) {
    D3DCAPS9 caps;
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    // The rest of the test only makes sense if the caps promise a range that holds 2.
    ASSERT_EQ(caps.PixelShader1xMaxValue, 8.0f);
    // 1 + 1 = 2 is kept; times 0.25 it reads 0.5 (a [-1, 1] range would give 0.25).
    std::vector<DWORD> psTokens = Assemble(
        "ps_1_1\n"
        "def c0, 1, 1, 1, 1\n"
        "def c1, 0.25, 0.25, 0.25, 1\n"
        "add r0, c0, c0\n"
        "mul r0, r0, c1\n");
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    Own(ps);
    dev->SetPixelShader(ps);
    DrawColored(Quad(0xFFFFFFFF));
    EXPECT_TRUE(Near(At(Read(), 4, 4), 0xFF808080u));
    dev->SetPixelShader(nullptr);
}

// One fog setup with the share of the quad's own colour that should be left.
struct VertexFogCase {
    const char* name;
    DWORD mode;
    float start, end, density;
    float viewZ;  // VIEW moves the quad this far along z; PROJECTION scales z by 0.25 when set
    float factor;  // expected: 1 keeps the diffuse colour, 0 is all fog colour
};

// A red quad at z 0.5 (model and camera space alike without viewZ) in blue fog, without shaders.
TEST_F(Render, fixed_function_vertex_fog_follows_the_documented_formulas) {
    // Linear fog is (end - depth) / (end - start): reversed, (0 - 0.5) / (0 - 0.75) = 0.667. With
    // start equal to end there is nothing to divide by, so a depth before it is clear and one
    // beyond it is all fog. EXP2 squares the product of depth and density: 0.5 * 0.8 = 0.4, giving
    // exp(-0.16).
    const VertexFogCase kCases[] = {
        {"linear", D3DFOG_LINEAR, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f},
        {"linear, narrower", D3DFOG_LINEAR, 0.25f, 0.75f, 1.0f, 0.0f, 0.5f},
        {"linear, reversed", D3DFOG_LINEAR, 0.75f, 0.0f, 1.0f, 0.0f, 0.5f / 0.75f},
        {"linear, start = end beyond", D3DFOG_LINEAR, 0.6f, 0.6f, 1.0f, 0.0f, 1.0f},
        {"linear, start = end before", D3DFOG_LINEAR, 0.4f, 0.4f, 1.0f, 0.0f, 0.0f},
        {"linear, camera-space depth", D3DFOG_LINEAR, 1.0f, 2.0f, 1.0f, 1.0f, 0.5f},
        {"exp", D3DFOG_EXP, 0.0f, 1.0f, 1.0f, 0.0f, std::exp(-0.5f)},
        {"exp2", D3DFOG_EXP2, 0.0f, 1.0f, 0.8f, 0.0f, std::exp(-0.16f)},
        {"none, no specular", D3DFOG_NONE, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    for (const VertexFogCase& c : kCases) {
        // The fog distances and the density are floats passed as their bits in a DWORD state.
        auto bits = [](float f) {
            DWORD d;
            std::memcpy(&d, &f, 4);
            return d;
        };
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
        dev->SetRenderState(D3DRS_FOGSTART, bits(c.start));
        dev->SetRenderState(D3DRS_FOGEND, bits(c.end));
        dev->SetRenderState(D3DRS_FOGDENSITY, bits(c.density));
        D3DMATRIX view{}, proj{};
        for (int i = 0; i < 4; ++i) view.m[i][i] = proj.m[i][i] = 1.0f;
        // Vectors are multiplied from the left as rows, so the fourth row holds the translation.
        // The case with viewZ 1 moves the quad to a camera depth of 1.5, and fog from 1 to 2 then
        // gives 0.5.
        view.m[3][2] = c.viewZ;
        // The depth 1.5 becomes 0.375 after projection; without the scale it would lie past 1 and
        // be clipped. It also separates the two depths: fog taken from 0.375 would leave the quad
        // clear.
        if (c.viewZ != 0.0f) proj.m[2][2] = 0.25f;  // keeps the moved quad inside the depth range
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        DrawColored(Quad(0xFFFF0000, 0.5f));
        // The quad is pure red and the fog pure blue, so the two channels add up to 255. For EXP
        // the factor 0.607 gives red 155 and blue 100.
        const int red = int(std::lround(255.0f * c.factor));
        const uint32_t want = 0xFF000000u | uint32_t(red) << 16 | uint32_t(255 - red);
        EXPECT_TRUE(Near(At(Read(), 8, 8), want, 3)) << c.name;
    }
}

// The same quad is drawn twice over red at 0.5. At 0.5005 it is hidden, and with the bias of
// -0.001 it lands at 0.4995, just in front.
TEST_F(Render, depth_bias_is_a_float_added_to_the_depth) {
    DrawColored(Quad(0xFFFF0000, 0.5f));
    float bias = -0.001f;
    DWORD bits;
    // The state carries the float's bits, so the value is copied byte by byte into the DWORD.
    std::memcpy(&bits, &bias, 4);
    DrawColored(Quad(0xFF00FF00, 0.5005f));  // behind without bias
    EXPECT_EQ(At(Read(), 4, 4), 0xFFFF0000u);
    dev->SetRenderState(D3DRS_DEPTHBIAS, bits);
    DrawColored(Quad(0xFF00FF00, 0.5005f));  // pulled in front by the bias
    EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

}  // namespace
}  // namespace d3d9test
