// The glare buffer: its kernel, its half-size targets, which members it draws, the blur of a
// single bright pixel (spread and energy), the composite over the picture, and the device state
// it leaves behind.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "C8MenuData.h"
#include "Z9GlareBuffer.h"
#include "post_fixture.h"

namespace {

// A member that lights a square of whatever target is bound and notes how it was drawn.
class Dot : public C3Object {
   public:
    Dot(LONG px, LONG py, LONG width = 1, LONG height = 0) : x(px), y(py), w(width), h(height ? height : width) {
        flags = 0;
    }
    int Render() override {
        ++drawn;
        sawGlarePass = (flags & glarePass) != 0;
        const D3DRECT r{x, y, x + w, y + h};
        CurrentApp->device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        return 0;
    }
    LONG x, y, w, h;
    int drawn = 0;
    bool sawGlarePass = false;
};

// A dot that tells the glare where it lands: its square's corners in clip space (of the target it
// lights), or a hull behind the eye when it draws nothing.
class BoundedDot : public Dot, public Z9GlareBounded {
   public:
    BoundedDot(LONG px, LONG py, LONG width, bool inView) : Dot(px, py, width), inView(inView) {}
    int Render() override { return inView ? Dot::Render() : 0; }
    int GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) override {
        const float tw = float(CurrentGlareBuffer->targetWidth), th = float(CurrentGlareBuffer->targetHeight);
        const float xs[2] = {float(x), float(x + w)}, ys[2] = {float(y), float(y + h)};
        for (int i = 0; i < 4; ++i)
            out[i] = D3DXVECTOR4(2 * xs[i & 1] / tw - 1, 1 - 2 * ys[i >> 1] / th, inView ? 0.5f : -0.5f, 1);
        return 4;
    }
    bool inView;
};

class GlareBufferTest : public PostTest {
   protected:
    Z9GlareBuffer* MakeGlare() {
        glare = Make<Z9GlareBuffer>();
        CurrentGlareBuffer = glare;
        return glare;
    }
    Dot* AddDot(LONG x, LONG y, LONG w = 1, LONG h = 0) {
        Dot* d = new Dot(x, y, w, h);
        app->world->AddChild(d);
        glare->AddGlareObject(d);
        return d;
    }
    void Frame() { glare->Update(1.0f, 0.5f); }
    posttest::Image Target(int i) { return posttest::Read(dev, glare->targetSurfaces[i]); }
    // One pass's factor of every tap weight at a GlareIntensity.
    static float PassFactor(uint32_t intensity) { return float(intensity) * 0.9f * 0.5f * 0.1f; }
    Z9GlareBuffer* glare = nullptr;
};

TEST_F(GlareBufferTest, the_kernel_has_28_taps_from_minus_13_to_13_and_one_empty_tap) {
    GlareKernel k;
    k.Build();
    ASSERT_EQ(k.tapCount, 28);
    double sum = 0;
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(k.taps[i].offset, float(i - 13));
        EXPECT_EQ(k.taps[i].offset2, 0.0f);
        sum += k.taps[i].weight;
    }
    EXPECT_EQ(k.taps[27].offset, 0.0f);
    EXPECT_EQ(k.taps[27].weight, 0.0f);
    struct {
        int offset;
        float weight;
    } const table[] = {{0, 0.17f}, {1, 0.16705f}, {-1, 0.16705f}, {5, 0.11496f}, {-10, 0.06161f}, {13, 0.0513f}, {-13, 0.0513f}};
    for (const auto& row : table) EXPECT_NEAR(k.taps[row.offset + 13].weight, row.weight, 5e-5) << row.offset;
    EXPECT_NEAR(sum, 2.714, 5e-3);
}

// The halving is applied to the back buffer of every restore, once: resets keep the half size,
// a windowed resize gives half of the new size.
TEST_F(GlareBufferTest, targets_are_half_the_back_buffer_once_across_resets_and_resizes) {
    struct {
        UINT w, h, halfW, halfH;
    } const sizes[] = {{1024, 768, 512, 384}, {801, 601, 400, 300}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        ASSERT_EQ(ResetDevice(s.w, s.h), D3D_OK);
        MakeGlare();
        Bring();
        auto expectHalf = [&](UINT w, UINT h) {
            EXPECT_EQ(glare->targetWidth, w);
            EXPECT_EQ(glare->targetHeight, h);
            for (int i = 0; i < 3; ++i) {
                D3DSURFACE_DESC d;
                ASSERT_EQ(glare->targetTextures[i]->GetLevelDesc(0, &d), D3D_OK);
                EXPECT_EQ(d.Width, w);
                EXPECT_EQ(d.Height, h);
            }
            D3DSURFACE_DESC d;
            glare->depthSurface->GetDesc(&d);
            EXPECT_EQ(d.Width, w);
            EXPECT_EQ(d.Height, h);
        };
        expectHalf(s.halfW, s.halfH);
        EXPECT_EQ(glare->targetTextures[3], nullptr);
        Resize(s.w, s.h);
        expectHalf(s.halfW, s.halfH);
        Resize(s.w / 2, s.h / 2);
        expectHalf(s.w / 4, s.h / 4);
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
    }
}

// Which members the glare pass draws: one lit pixel each, checked in target 0.
TEST_F(GlareBufferTest, the_glare_pass_skips_culled_far_debug_only_and_followed_members) {
    MakeGlare();
    struct Case {
        const char* what;
        std::function<void(Dot*)> setup;
        int runMode;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", [](Dot*) {}, 2, true},
        {"culled", [](Dot* d) { d->flags |= C3Object::culled; }, 2, false},
        {"culled but always visible", [](Dot* d) { d->flags |= C3Object::culled | C3Object::alwaysVisible; }, 2, true},
        {"distance culled", [](Dot* d) { d->distanceCulled = 1; }, 2, false},
        {"debug only, saver run", [](Dot* d) { d->flags |= C3Object::debugRunOnly; }, 2, false},
        {"debug only, debug run", [](Dot* d) { d->flags |= C3Object::debugRunOnly; }, 3, true},
        {"followed by the camera", [this](Dot* d) { cam.followed = d; }, 2, false},
    };
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->RunMode = c.runMode;
        cam.followed = nullptr;
        Dot* dot = AddDot(20, 20);
        c.setup(dot);
        Frame();
        EXPECT_EQ(dot->drawn, c.drawn ? 1 : 0);
        EXPECT_EQ(Target(0).Red(20, 20), c.drawn ? 255 : 0);
        if (c.drawn) {
            EXPECT_TRUE(dot->sawGlarePass) << "drawn in its glare look";
        }
        EXPECT_EQ(dot->flags & C3Object::glarePass, 0u) << "the flag is cleared after the draw";
        // Only this case's dot stays a member that draws.
        dot->distanceCulled = 1;
    }
    EXPECT_EQ(Target(0).Red(3, 3), 0) << "cleared to opaque black";
    EXPECT_EQ(Target(0).At(3, 3), 0xFF000000u);
}

TEST_F(GlareBufferTest, the_201st_member_is_refused_with_a_log_line) {
    MakeGlare();
    std::vector<std::unique_ptr<Dot>> dots;
    for (int i = 0; i < 201; ++i) {
        dots.push_back(std::make_unique<Dot>(0, 0));
        glare->AddGlareObject(dots.back().get());
    }
    EXPECT_EQ(glare->members.count, 200);
    EXPECT_EQ(glare->members.items[199], dots[199].get());
    EXPECT_EQ(Occurrences(LogFile(), "VIRU MAX GLARE OBJECT\r\n"), 1u);
}

// One lit texel of target 0 at each intensity: the horizontal pass spreads it along its row to
// the kernel's reach (26 texels each side) and multiplies its light by the kernel's sum times the
// intensity's factor; the vertical pass stays within the reach down those columns, and intensity 0
// leaves the glare black. (A single texel's second pass falls mostly under the 8-bit step of the
// targets; the line case below weighs the second pass.) (The quad's right and top edges sit half a pixel in, so a sample falls up to a
// quarter texel off a texel centre and the linear filter shares it with a neighbour.)
TEST_F(GlareBufferTest, a_single_bright_pixel_spreads_by_the_kernel_with_its_energy_in_each_pass) {
    ASSERT_EQ(ResetDevice(160, 128), D3D_OK);
    MakeGlare();
    AddDot(40, 32);
    Bring();
    ASSERT_EQ(glare->targetWidth, 80u);
    GlareKernel k;
    k.Build();
    double kernelSum = 0;
    for (int i = 0; i < k.tapCount; ++i) kernelSum += k.taps[i].weight;
    for (uint32_t intensity : {0u, 10u, 20u}) {
        SCOPED_TRACE(intensity);
        posttest::SetSetting("GlareIntensity", intensity);
        Frame();
        const float f = PassFactor(intensity);
        const posttest::Image h = Target(1), v = Target(2);
        int reachLeft = 0, reachRight = 0;
        for (uint32_t y = 0; y < h.height; ++y)
            for (uint32_t x = 0; x < h.width; ++x) {
                const int dx = int(x) - 40, dy = int(y) - 32;
                if (h.Red(x, y) == 0) continue;
                ASSERT_TRUE(dy == 0 || dy == 1) << "only the pixel's row: " << x << "," << y;
                ASSERT_LE(std::abs(dx), 27) << x << "," << y;
                reachLeft = std::min(reachLeft, dx);
                reachRight = std::max(reachRight, dx);
            }
        for (uint32_t y = 0; y < v.height; ++y)
            for (uint32_t x = 0; x < v.width; ++x) {
                if (v.Red(x, y) == 0) continue;
                ASSERT_LE(std::abs(int(x) - 40), 27) << x << "," << y;
                ASSERT_LE(std::abs(int(y) - 32), 27) << x << "," << y;
            }
        const double onePass = f * kernelSum;
        // Each written texel rounds to 1/255; the first pass writes about 54 of them.
        EXPECT_NEAR(h.RedEnergy(), onePass, 0.01 + 0.08 * onePass);
        if (intensity == 0) {
            EXPECT_EQ(v.RedEnergy(), 0.0);
        } else {
            EXPECT_LE(reachLeft, -24) << "the kernel's reach";
            EXPECT_GE(reachRight, 24);
            // The centre taps weigh most: the row falls off from the pixel outwards.
            const int centre = h.Red(40, 32) + h.Red(40, 33);
            EXPECT_GT(centre, h.Red(60, 32) + h.Red(60, 33));
            EXPECT_GT(h.Red(60, 32) + h.Red(60, 33), 0);
        }
    }
}

// The blur as groups of four taps a draw added by the blending, the structure the filter is
// given in: the reference the glare's own blur must match within the 8-bit rounding of the
// groups' seven writes.
class GroupedBlur {
   public:
    GroupedBlur(IDirect3DDevice9* device, UINT width, UINT height) : dev(device) {
        vs = Assemble<IDirect3DVertexShader9>(
            "vs_1_1\ndcl_position v0\ndcl_texcoord0 v1\ndef c4, 1.0, 0.0, 0.0, 0.0\nmov oPos.xyz, v0\n"
            "mov oPos.w, c4.x\nadd oT0.xy, v1, c0\nadd oT1.xy, v1, c1\nadd oT2.xy, v1, c2\nadd oT3.xy, v1, c3\n"
            "mov oFog, c4.x\n");
        ps = Assemble<IDirect3DPixelShader9>(
            "ps_2_0\ndcl t0.xy\ndcl t1.xy\ndcl t2.xy\ndcl t3.xy\ndcl_2d s0\ndcl_2d s1\ndcl_2d s2\ndcl_2d s3\n"
            "texld r0, t0, s0\ntexld r1, t1, s1\ntexld r2, t2, s2\ntexld r3, t3, s3\nmul r0, r0, c2\n"
            "mad r0, r1, c3, r0\nmad r0, r2, c1, r0\nmad r0, r3, c0, r0\nmov oC0, r0\n");
        dev->CreateVertexDeclaration(Z9RenderingBuffer::kQuadDeclaration, &decl);
        dev->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                           nullptr);
        if (texture) texture->GetSurfaceLevel(0, &surface);
    }
    ~GroupedBlur() {
        for (IUnknown* u : std::initializer_list<IUnknown*>{vs, ps, decl, surface, texture})
            if (u) u->Release();
    }
    bool Ready() const { return vs && ps && decl && surface; }
    // One direction from source into the reference's own target, (ux, uy) one offset step.
    posttest::Image Pass(Z9GlareBuffer* glare, IDirect3DTexture9* source, float ux, float uy) {
        IDirect3DSurface9 *target = nullptr, *depth = nullptr;
        dev->GetRenderTarget(0, &target);
        dev->GetDepthStencilSurface(&depth);
        dev->SetRenderTarget(0, surface);
        dev->SetDepthStencilSurface(nullptr);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        dev->BeginScene();
        for (DWORD s = 0; s < 4; ++s) {
            dev->SetTexture(s, source);
            dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        }
        for (auto [state, value] : {std::pair{D3DRS_ZENABLE, DWORD(FALSE)}, {D3DRS_ZWRITEENABLE, FALSE},
                                    {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FOGENABLE, FALSE},
                                    {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                                    {D3DRS_DESTBLEND, D3DBLEND_ONE}})
            dev->SetRenderState(state, value);
        dev->SetVertexDeclaration(decl);
        dev->SetVertexShader(vs);
        dev->SetPixelShader(ps);
        dev->SetStreamSource(0, glare->quadVertexBuffer, 0, sizeof(Z9RenderingBuffer::QuadVertex));
        const UINT weightRegister[4] = {2, 3, 1, 0};
        const float factor = float(GetSetting(SettingId::GlareIntensity)) * glare->kernel.gain * glare->blurScale * 0.1f;
        for (int g = 0; g < glare->kernel.tapCount; g += 4) {
            if (g == 4) dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            for (int k = 0; k < 4; ++k) {
                const GlareKernel::Tap& t = glare->kernel.taps[g + k];
                const float w = factor * t.weight;
                const float w4[4] = {w, w, w, w}, offset[4] = {t.offset * ux, t.offset * uy, 0, 0};
                dev->SetPixelShaderConstantF(weightRegister[k], w4, 1);
                dev->SetVertexShaderConstantF(UINT(k), offset, 1);
            }
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        dev->EndScene();
        dev->SetRenderTarget(0, target);
        dev->SetDepthStencilSurface(depth);
        target->Release();
        depth->Release();
        return posttest::Read(dev, surface);
    }

   private:
    template <typename Shader>
    Shader* Assemble(const char* text) {
        LPD3DXBUFFER code = nullptr;
        Shader* shader = nullptr;
        if (FAILED(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr)))
            return nullptr;
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>) dev->CreateVertexShader(tokens, &shader);
        else dev->CreatePixelShader(tokens, &shader);
        code->Release();
        return shader;
    }
    IDirect3DDevice9* dev;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

// Bright texels, a small square and a block wide enough to saturate: each direction of the
// glare's blur gives what the grouped, blended taps give from the same input, to within their
// rounding (seven 8-bit writes against one), at every channel and texel. (The groups lose the
// light of taps below half a step at every write, so the totals differ at low intensity.)
TEST_F(GlareBufferTest, the_blur_matches_the_blended_groups_of_four_taps_within_rounding) {
    ASSERT_EQ(ResetDevice(160, 128), D3D_OK);
    MakeGlare();
    AddDot(8, 8);
    AddDot(70, 5);
    AddDot(30, 30, 3);
    AddDot(45, 44, 30, 12);
    Bring();
    GroupedBlur reference(dev, glare->targetWidth, glare->targetHeight);
    ASSERT_TRUE(reference.Ready());
    const float du = 2.0f / float(glare->targetWidth), dv = 2.0f / float(glare->targetHeight);
    for (uint32_t intensity : {3u, 10u, 20u}) {
        SCOPED_TRACE(intensity);
        posttest::SetSetting("GlareIntensity", intensity);
        Frame();
        struct {
            const char* what;
            IDirect3DTexture9* source;
            float ux, uy;
            int target;
        } const passes[] = {{"horizontal", glare->targetTextures[0], du, 0, 1},
                            {"vertical", glare->targetTextures[1], 0, dv, 2}};
        for (const auto& p : passes) {
            SCOPED_TRACE(p.what);
            const posttest::Image want = reference.Pass(glare, p.source, p.ux, p.uy);
            const posttest::Image got = Target(p.target);
            ASSERT_EQ(got.px.size(), want.px.size());
            int worst = 0;
            double lit = 0;
            for (size_t i = 0; i < got.px.size(); ++i)
                for (int shift : {0, 8, 16, 24}) {
                    const int a = int((got.px[i] >> shift) & 0xFF), b = int((want.px[i] >> shift) & 0xFF);
                    worst = std::max(worst, std::abs(a - b));
                    if (shift == 16) lit += b;
                }
            EXPECT_LE(worst, 3) << "beyond the groups' rounding";
            EXPECT_GT(lit, 0.0);
        }
    }
}

// A lit column of 24 texels: after both passes its light is the column's times the square of one
// pass's factor, and it spreads across the kernel's reach to both sides.
TEST_F(GlareBufferTest, a_bright_column_keeps_its_light_times_both_passes_gains) {
    ASSERT_EQ(ResetDevice(160, 128), D3D_OK);
    MakeGlare();
    AddDot(40, 20, 1, 24);
    Bring();
    GlareKernel k;
    k.Build();
    double kernelSum = 0;
    for (int i = 0; i < k.tapCount; ++i) kernelSum += k.taps[i].weight;
    for (uint32_t intensity : {10u, 20u}) {
        SCOPED_TRACE(intensity);
        posttest::SetSetting("GlareIntensity", intensity);
        Frame();
        const double onePass = PassFactor(intensity) * kernelSum;
        const posttest::Image v = Target(2);
        EXPECT_NEAR(v.RedEnergy(), 24 * onePass * onePass, 0.2 * 24 * onePass * onePass);
        EXPECT_GT(v.Red(40 - 20, 32), 0);
        EXPECT_GT(v.Red(40 + 20, 32), 0);
        EXPECT_GT(v.Red(40, 32), v.Red(40 + 20, 32));
        EXPECT_EQ(v.Red(40 + 30, 32), 0) << "beyond the reach";
    }
}

// The composite adds target 2, stretched over the back buffer, to what is there: a lit square
// brightens the picture around its place at twice the glare's size, and leaves the rest as it was.
TEST_F(GlareBufferTest, the_composite_adds_the_blurred_glare_over_the_picture) {
    ASSERT_EQ(ResetDevice(160, 128), D3D_OK);
    MakeGlare();
    AddDot(34, 26, 12);
    Bring();
    for (uint32_t intensity : {0u, 10u}) {
        SCOPED_TRACE(intensity);
        posttest::SetSetting("GlareIntensity", intensity);
        Frame();
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF303030, 1.0f, 0);
        EXPECT_EQ(glare->Render(), 0);
        dev->EndScene();
        const posttest::Image picture = ReadBackBuffer();
        const posttest::Image blurred = Target(2);
        // The square's centre (40, 32) in the half-size glare is (80, 64) on the screen.
        EXPECT_EQ(picture.Red(3, 3), 0x30) << "far from the glare";
        EXPECT_EQ(picture.Red(157, 3), 0x30);
        for (int d : {0, 20, 40})
            EXPECT_NEAR(picture.Red(80 + d, 64), 0x30 + blurred.Red(40 + d / 2, 32), 3.0) << d;
        if (intensity == 0) {
            EXPECT_EQ(picture.Red(80, 64), 0x30);
        } else {
            EXPECT_GT(picture.Red(80, 64), 0x30 + 40) << "the square's glow";
            EXPECT_GT(picture.Red(80 + 40, 64), 0x30) << "reaches beyond the square";
        }
    }
}

// The glare pass and blur leave target 0, the depth surface and the viewport as they were, the
// samplers wrapping again and the depth test on.
TEST_F(GlareBufferTest, the_passes_put_back_the_targets_viewport_samplers_and_depth_test) {
    MakeGlare();
    AddDot(5, 5);
    Bring();
    ExpectTargetsPutBack([&] { Frame(); }, "glare Update");
    for (DWORD s = 0; s < 4; ++s) {
        DWORD u = 0, v = 0;
        dev->GetSamplerState(s, D3DSAMP_ADDRESSU, &u);
        dev->GetSamplerState(s, D3DSAMP_ADDRESSV, &v);
        EXPECT_EQ(u, DWORD(D3DTADDRESS_WRAP)) << s;
        EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP)) << s;
    }
    DWORD z = 0;
    dev->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, DWORD(TRUE));
}

// A device change and a reset keep the members and the world's list; the glare works after both.
TEST_F(GlareBufferTest, a_device_change_keeps_the_members_and_the_glare_works_after_it) {
    MakeGlare();
    Dot* dot = AddDot(20, 20);
    Bring();
    const int32_t objects = app->world->children.count;
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    Bring();
    Resize(kWidth * 2, kHeight * 2);
    EXPECT_EQ(app->world->children.count, objects);
    ASSERT_EQ(glare->members.count, 1);
    EXPECT_EQ(glare->members.items[0], dot);
    EXPECT_EQ(glare->meshCount, 0);
    EXPECT_EQ(glare->textureCount, 0);
    Frame();
    EXPECT_EQ(Target(0).Red(20, 20), 255);
    EXPECT_GT(Target(2).Red(20, 20), 0);
}

// Where the hull of a member's clip-space points lands in a 100 x 50 target: cut to the near
// plane, a pixel to spare, the whole target when it cannot tell.
TEST_F(GlareBufferTest, the_hull_of_clip_points_bounds_the_pixels_in_front_of_the_eye) {
    using V = D3DXVECTOR4;
    struct Case {
        const char* what;
        std::vector<V> points;
        GlareRect want;
    };
    const Case cases[] = {
        {"a square in front", {V(-0.5f, 0.5f, 0.5f, 1), V(0, 0.5f, 0.5f, 1), V(-0.5f, 0, 0.5f, 1), V(0, 0, 0.5f, 1)},
         {24, 11, 52, 27}},
        {"all behind the eye", {V(-0.5f, 0.5f, -0.5f, 1), V(0.5f, -0.5f, -0.1f, 1)}, {}},
        {"no points", {}, {}},
        // From x = 0 in front to x = 4 behind: the crossing at z = 0 is x = 2 at w = 2, the right edge.
        {"cut at the near plane", {V(0, 0, 1, 2), V(4, 0, -1, 2)}, {49, 24, 100, 27}},
        {"past the edges", {V(-3, 3, 0.5f, 1), V(3, -3, 0.5f, 1)}, {0, 0, 100, 50}},
        {"not a number", {V(NAN, 0, 0.5f, 1)}, {0, 0, 100, 50}},
        {"in front with w below zero", {V(0, 0, 0.5f, -1)}, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GlareRect r = GlareRect::FromHull(c.points.data(), int(c.points.size()), 100, 50);
        EXPECT_EQ(r, c.want) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
}

// The blur and composite limited to what the members can have lit give the targets and the
// picture the whole-target path gives, texel for texel, alpha included: bright squares anywhere
// (at the edges too, where the composite's sampler may wrap or read a border), members out of view,
// and a member that cannot tell its bounds. Nothing lit is checked at every GlareIntensity (the
// cleared parts of the targets carry the alpha the blur would have written).
TEST_F(GlareBufferTest, the_blur_and_composite_limited_to_the_lit_rectangle_match_the_whole_target_path) {
    ASSERT_EQ(ResetDevice(160, 128), D3D_OK);
    MakeGlare();
    struct Square {
        LONG x, y, w;
        bool inView, bounded;
    };
    struct Case {
        const char* what;
        std::vector<Square> squares;
        std::vector<uint32_t> intensities;
        DWORD address;
    };
    std::vector<uint32_t> every;
    for (uint32_t i = 0; i <= 20; ++i) every.push_back(i);
    const Case cases[] = {
        {"one square in the middle", {{38, 30, 4, true, true}}, {3, 10, 20}, D3DTADDRESS_WRAP},
        {"two squares far apart", {{5, 6, 3, true, true}, {60, 50, 6, true, true}}, {10}, D3DTADDRESS_WRAP},
        {"at the right edge, wrapping", {{77, 20, 3, true, true}}, {10, 20}, D3DTADDRESS_WRAP},
        {"at the bottom edge, clamped", {{30, 62, 2, true, true}}, {10}, D3DTADDRESS_CLAMP},
        {"far from the edges, a border colour", {{40, 30, 3, true, true}}, {10}, D3DTADDRESS_BORDER},
        {"out of view", {{38, 30, 4, false, true}}, every, D3DTADDRESS_WRAP},
        {"one member that cannot tell", {{10, 10, 2, true, true}, {50, 40, 2, true, false}}, {10}, D3DTADDRESS_WRAP},
    };
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glare->members.count = 0;
        std::vector<Dot*> dots;
        for (const Square& q : c.squares) {
            Dot* d = q.bounded ? new BoundedDot(q.x, q.y, q.w, q.inView) : new Dot(q.x, q.y, q.w);
            app->world->AddChild(d);
            glare->AddGlareObject(d);
            dots.push_back(d);
        }
        for (uint32_t intensity : c.intensities) {
            SCOPED_TRACE(intensity);
            posttest::SetSetting("GlareIntensity", intensity);
            posttest::Image targets[2][2], pictures[2];
            for (int limited = 0; limited < 2; ++limited) {
                glare->limitToLitRect = limited != 0;
                Frame();
                targets[limited][0] = Target(1);
                targets[limited][1] = Target(2);
                ASSERT_EQ(dev->BeginScene(), D3D_OK);
                dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF303030, 1.0f, 0);
                dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
                dev->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
                dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF4080C0);
                dev->SetRenderState(D3DRS_ZENABLE, TRUE);
                dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
                EXPECT_EQ(glare->Render(), 0);
                dev->EndScene();
                pictures[limited] = ReadBackBuffer();
            }
            auto worst = [](const posttest::Image& a, const posttest::Image& b) {
                int most = 0;
                for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i)
                    for (int shift : {0, 8, 16, 24})
                        most = std::max(most, std::abs(int((a.px[i] >> shift) & 0xFF) - int((b.px[i] >> shift) & 0xFF)));
                return most;
            };
            EXPECT_EQ(worst(targets[0][0], targets[1][0]), 0) << "horizontal pass";
            EXPECT_EQ(worst(targets[0][1], targets[1][1]), 0) << "vertical pass";
            EXPECT_EQ(worst(pictures[0], pictures[1]), 0) << "composite";
            ASSERT_EQ(targets[1][1].px.size(), size_t(80 * 64));
        }
        const bool anyLit = std::any_of(c.squares.begin(), c.squares.end(), [](const Square& q) { return q.inView; });
        EXPECT_EQ(glare->litRect.Empty(), !anyLit);
        for (Dot* d : dots) d->distanceCulled = 1;
    }
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

}  // namespace
