// Draw state that cannot change a pixel is left out: an alpha test no alpha of the draw can fail,
// a depth test that passes everything and writes nothing, blending that keeps the source.
#include <cstring>
#include <string>

#include "d3d9/d3d9_test_hooks.h"
#include "d3d9_fixture.h"
#include "shader/shader.h"

namespace d3d9test {
namespace {

// Tests here draw into a 32x32 texture with alpha and no depth surface, with the alpha test on.
// They judge a draw in two ways: by the pixels read back, and by how far the counters from
// `AlphaTests` moved across it. `Twice` runs one draw with the cuts off and then on, over the same
// `Background`, so any difference in the image comes from the cuts.
class AlphaState : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The surface is held by the base class's `owned` list, so tests use it without releasing
        // it. This call also unbinds the depth surface, which the depth test further down has to
        // put back.
        target = UseTextureTarget();
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The scene's state: the test on, greater or equal to 1.
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        // With this reference only an alpha of 0 fails: 0 >= 1 is false, while 1 and above pass.
        dev->SetRenderState(D3DRS_ALPHAREF, 1);
    }

    // The base call comes last because it releases the device that the unbinding calls need.
    void TearDown() override {
        if (dev) {
            dev->SetPixelShader(nullptr);
            for (DWORD s = 0; s < 2; ++s) dev->SetTexture(s, nullptr);
        }
        DeviceTest::TearDown();
    }

    // Assembles the text and creates the shader from the resulting tokens. They are copied into a
    // vector of DWORD because that is the type `CreatePixelShader` reads. The test must not
    // release the result: `Own` takes the reference.
    IDirect3DPixelShader9* Pixel(const char* text) {
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_TRUE(shader::Assemble(text, tokens, error)) << error;
        std::vector<DWORD> words(tokens.begin(), tokens.end());
        IDirect3DPixelShader9* ps = nullptr;
        EXPECT_EQ(dev->CreatePixelShader(words.data(), &ps), D3D_OK);
        return Own(ps);
    }

    // A background of four colours with alpha, so blending and a dropped pixel both show.
    void Background() {
        // The clear gives every pixel alpha 0x40, then the two quads are drawn with shader,
        // texture, blending and alpha test off so their colours land exactly as given. A caller
        // has to bind its shader and turn blending on after this call, not before it.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40102030, 1.0f, 0);
        dev->SetPixelShader(nullptr);
        dev->SetTexture(0, nullptr);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Clip space has y pointing up, so x -1..0 and y 0..1 are pixels 0..15 on both axes. That
        // is why a dropped pixel at (2, 2) reads back as 0x80C04020.
        DrawColored(Quad(0x80C04020, 0.5f, -1, 0, 0, 1));  // the top-left quarter
        DrawColored(Quad(0x20FFFFFF, 0.5f, 0, -1, 1, 0));  // the bottom-right one
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    }

    // A 4x4 texture whose texels are `texel` (in the format's own bits) except the top-left one,
    // which is `first`.
    IDirect3DTexture9* Texture(D3DFORMAT format, uint32_t texel, uint32_t first) {
        // Only the low bytes of each value are copied, which on a little-endian machine are the
        // texel itself: 0x1234 in R5G6B5 is stored as 34 12.
        const UINT bytes = format == D3DFMT_R5G6B5 ? 2 : 4;
        std::vector<uint8_t> texels(16 * bytes);
        for (size_t i = 0; i < 16; ++i) std::memcpy(&texels[i * bytes], i ? &texel : &first, bytes);
        return MakeTexture(4, 4, format, texels.data(), 4 * bytes, 4);
    }

    // Draws `draw` with the proof off and on from the same background; both images, and how many
    // draws left the test out with the proof on.
    template <class F>
    uint64_t Twice(F draw, std::vector<uint32_t>& kept, std::vector<uint32_t>& leftOut) {
        // `draw` runs twice, so it must set all the state it depends on by itself. The cuts are
        // left on afterwards.
        btd3d::test::SetStateCuts(dev, false);
        Background();
        draw();
        kept = Read(target);
        btd3d::test::SetStateCuts(dev, true);
        Background();
        // Sampled after the second `Background`, so only what `draw` does enters the returned
        // difference.
        uint64_t before = btd3d::test::AlphaTests(dev).leftOut;
        draw();
        leftOut = Read(target);
        return btd3d::test::AlphaTests(dev).leftOut - before;
    }

    // Blending by source alpha makes the result depend on the alpha a draw puts out, so a wrong
    // alpha shows in the colours too.
    void Blend() {
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }

    IDirect3DSurface9* target = nullptr;
};

// Hands the sampled texel on unchanged, so the alpha that is tested is the texture's own, or 1 for
// a format without alpha.
constexpr char kSampleShader[] = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";

// One draw whose alpha is known to pass `>= 1` at every pixel, from a shader constant, a texture
// or a fixed-function argument.
struct SameCase {
    const char* name;
    const char* shader;  // null: the fixed-function stages
    D3DFORMAT format;    // of the sampled texture
    // In the bits of `format`; `first` is the top-left texel, as in `Texture`.
    uint32_t texel, first;
    DWORD alphaArg;      // fixed function: the alpha's argument
    uint32_t tfactor;
    // The w of c0. It is set in every case, but only the shader that reads c0 is affected by it.
    float c0w;
};

TEST_F(AlphaState, a_test_no_alpha_can_fail_is_left_out_and_the_pixels_stay_the_same) {
    // The X8R8G8B8 texels have a top byte of 0 on purpose: that byte is not alpha, and a sample
    // returns 1 for it. In the A8R8G8B8 sample case the lowest alpha is 0x02, and 2 >= 1 still
    // passes.
    const SameCase kCases[] = {
        {"defined alpha 1", "ps_2_0\ndef c1, 0.2, 0.6, 0.4, 1\nmov oC0, c1\n", D3DFMT_A8R8G8B8, 0, 0, 0, 0, 0},
        {"constant alpha 1 set at the draw", "ps_2_0\nmov oC0, c0\n", D3DFMT_A8R8G8B8, 0, 0, 0, 0, 1},
        {"a texture without alpha", kSampleShader, D3DFMT_X8R8G8B8, 0x00336699, 0x00FFFFFF, 0, 0, 0},
        {"a 16-bit texture without alpha", kSampleShader, D3DFMT_R5G6B5, 0x1234, 0xFFFF, 0, 0, 0},
        {"a texture whose alpha is all 2/255 or more", kSampleShader, D3DFMT_A8R8G8B8, 0xFF336699, 0x02FFFFFF, 0, 0, 0},
        {"stages: an opaque texture", nullptr, D3DFMT_X8R8G8B8, 0x00336699, 0x00808080, D3DTA_TEXTURE, 0, 0},
        {"stages: the texture factor", nullptr, D3DFMT_A8R8G8B8, 0x00336699, 0x00808080, D3DTA_TFACTOR, 0x80FFFFFF, 0},
    };
    for (const SameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* tex = Texture(c.format, c.texel, c.first);
        IDirect3DPixelShader9* ps = c.shader ? Pixel(c.shader) : nullptr;
        auto draw = [&] {
            // `Background` has just turned blending off, so it is turned on inside the draw.
            Blend();
            dev->SetPixelShader(ps);
            const float c0[4] = {0.9f, 0.1f, 0.5f, c.c0w};
            dev->SetPixelShaderConstantF(0, c0, 1);
            dev->SetRenderState(D3DRS_TEXTUREFACTOR, c.tfactor);
            DrawTextured(tex);
            if (!ps) {
                // `DrawTextured` sets this argument to the texture, so the case's own choice can
                // only go in afterwards, with a second draw from the buffer still bound. For the
                // texture factor, the first draw has alpha 0 everywhere and is rejected; the
                // second takes alpha 0x80 from the factor and passes.
                dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg);
                EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
            }
        };
        std::vector<uint32_t> kept, leftOut;
        // At least one and not exactly one, because a fixed-function case draws twice and both
        // draws may qualify.
        EXPECT_GE(Twice(draw, kept, leftOut), 1u);
        ASSERT_EQ(kept.size(), leftOut.size());
        // Stops at the first differing pixel and names it by column and row: index 70 is pixel 6,
        // 2 on a target 32 wide.
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(leftOut[i], kept[i]) << "pixel " << i % kW << ", " << i / kW;
    }
}

// One shader draw in which at least the top-left texel's pixels must fail the alpha test against
// `ref`.
struct RejectCase {
    const char* name;
    const char* shader;
    D3DFORMAT format;
    uint32_t texel, first;
    float c0w;
    uint32_t ref;
};

TEST_F(AlphaState, a_test_that_can_reject_is_kept_and_still_rejects) {
    // The values sit close to the limit where they can. A constant of 0.5 is 127.5/255, just under
    // 128/255, and a texel alpha of 0x7F is 127 against 128. In the red case the first texel
    // 0x000000FF has red 0 but blue 255, so merging the channels' ranges would give the wrong
    // answer.
    const RejectCase kCases[] = {
        {"a texel of alpha 0", kSampleShader, D3DFMT_A8R8G8B8, 0xFF336699, 0x00FFFFFF, 0, 1},
        {"a set constant of alpha 0", "ps_2_0\nmov oC0, c0\n", D3DFMT_A8R8G8B8, 0, 0, 0, 1},
        {"a constant alpha at the reference", "ps_2_0\nmov oC0, c0\n", D3DFMT_A8R8G8B8, 0, 0, 0.5f, 128},
        {"a texel one step below the reference", kSampleShader, D3DFMT_A8R8G8B8, 0xFF336699, 0x7FFFFFFF, 0, 128},
        // Each channel keeps its own range: red reaches 0 where blue does not.
        {"alpha from a red that reaches 0", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov r0.w, r0.x\nmov oC0, r0\n",
         D3DFMT_X8R8G8B8, 0x00FF8040, 0x000000FF, 0, 1},
    };
    for (const RejectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* tex = Texture(c.format, c.texel, c.first);
        IDirect3DPixelShader9* ps = Pixel(c.shader);
        auto draw = [&] {
            // The reference is part of the draw, and is put back to 1 at its end so the next case
            // starts from the fixture's value.
            dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
            dev->SetPixelShader(ps);
            const float c0[4] = {0.9f, 0.1f, 0.5f, c.c0w};
            dev->SetPixelShaderConstantF(0, c0, 1);
            DrawTextured(tex);
            dev->SetRenderState(D3DRS_ALPHAREF, 1);
        };
        std::vector<uint32_t> kept, leftOut;
        // No draw may lose its test here. The image comparison alone would not show whether the
        // test was kept.
        EXPECT_EQ(Twice(draw, kept, leftOut), 0u);
        EXPECT_EQ(leftOut, kept);
        // The top-left texel covers the 8x8 pixels at the corner: dropped, so the background shows.
        EXPECT_EQ(At(leftOut, 2, 2), 0x80C04020u);
    }
}

TEST_F(AlphaState, a_constant_changed_between_draws_flips_the_variant_and_each_is_linked_once) {
    IDirect3DPixelShader9* ps = Pixel("ps_2_0\nmov oC0, c0\n");
    // The shader never samples this texture; it is there because `DrawTextured` binds one.
    IDirect3DTexture9* tex = Texture(D3DFMT_X8R8G8B8, 0, 0);
    Background();
    dev->SetPixelShader(ps);
    struct Step {
        float alpha;
        bool drawn;
    };
    // `drawn` serves for both checks, since in these steps a draw is visible exactly when its test
    // can be left out. An alpha of 0.5 counts as visible because 127.5 is above the reference of
    // 1.
    const Step kSteps[] = {{1, true}, {0, false}, {1, true}, {0, false}, {0.5f, true}};
    uint64_t linked = 0;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const float c0[4] = {0, 1, 0, kSteps[i].alpha};
        dev->SetPixelShaderConstantF(0, c0, 1);
        // Blue again before every step, so green left by an earlier step cannot pass for a draw of
        // this one.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        auto before = btd3d::test::AlphaTests(dev);
        DrawTextured(tex);
        auto after = btd3d::test::AlphaTests(dev);
        // `tested` rises by one at every step, including those where the test is then left out.
        EXPECT_EQ(after.tested - before.tested, 1u);
        EXPECT_EQ(after.leftOut - before.leftOut, kSteps[i].drawn ? 1u : 0u) << "step " << i;
        uint32_t px = At(Read(target), 16, 16);
        // Alpha is masked off because it differs between the visible steps, 1 and 0.5; the colour
        // alone tells drawn from dropped.
        EXPECT_EQ(px & 0x00FFFFFF, kSteps[i].drawn ? 0x0000FF00u : 0x000000FFu) << "step " << i;
        // Taken after step 1, when alpha 1 and alpha 0 have each been drawn once. Steps 2 to 4
        // only return to those two variants, so the count must stay the same.
        if (i == 1) linked = btd3d::test::GlCounts(dev).programsLinked;
    }
    // The two variants were both made by the second draw; later flips reuse them.
    EXPECT_EQ(btd3d::test::GlCounts(dev).programsLinked, linked);
}

TEST_F(AlphaState, a_lock_that_brings_low_alpha_into_a_texture_brings_the_test_back) {
    IDirect3DPixelShader9* ps = Pixel(kSampleShader);
    // Every texel starts with alpha 0xFF, so the first draw can go without its test.
    IDirect3DTexture9* tex = Texture(D3DFMT_A8R8G8B8, 0xFF00FF00, 0xFF00FF00);
    Background();
    dev->SetPixelShader(ps);
    auto before = btd3d::test::AlphaTests(dev);
    DrawTextured(tex);
    EXPECT_EQ(btd3d::test::AlphaTests(dev).leftOut - before.leftOut, 1u);
    EXPECT_EQ(At(Read(target), 2, 2), 0xFF00FF00u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[0] = 0x00FF0000;  // the top-left texel, transparent red
    tex->UnlockRect(0);
    // Restores the background for the dropped texel to show, and unbinds the shader, which is why
    // it is bound again below.
    Background();
    dev->SetPixelShader(ps);
    before = btd3d::test::AlphaTests(dev);
    DrawTextured(tex);
    EXPECT_EQ(btd3d::test::AlphaTests(dev).leftOut - before.leftOut, 0u);
    auto img = Read(target);
    EXPECT_EQ(At(img, 2, 2), 0x80C04020u);   // dropped
    EXPECT_EQ(At(img, 20, 20), 0xFF00FF00u);  // drawn
}

// The quad's coordinates stay within 0..1 and are point-sampled, so the border is never really
// fetched. The test is kept all the same: the decision rests on what the sampler could return, not
// on the coordinates of the draw.
TEST_F(AlphaState, a_border_colour_counts_among_the_texels_a_sample_may_return) {
    IDirect3DPixelShader9* ps = Pixel(kSampleShader);
    IDirect3DTexture9* tex = Texture(D3DFMT_A8R8G8B8, 0xFF00FF00, 0xFF00FF00);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0x00000000);
    Background();
    dev->SetPixelShader(ps);
    auto before = btd3d::test::AlphaTests(dev);
    DrawTextured(tex);
    EXPECT_EQ(btd3d::test::AlphaTests(dev).leftOut - before.leftOut, 0u);
    // An opaque border removes the only alpha of 0. Nothing but this sampler state has changed
    // since the last draw, so the decision has to follow the sampler as well as the texels.
    dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF000000);
    before = btd3d::test::AlphaTests(dev);
    DrawTextured(tex);
    EXPECT_EQ(btd3d::test::AlphaTests(dev).leftOut - before.leftOut, 1u);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
}

struct DepthCase {
    const char* name;
    DWORD func, write;
    bool secondDrawn;  // a LESS draw at z 0.5 after it, the depth cleared to 0.25: passes where z 0.75 was written
};

// Each case draws red at z 0.75 over a depth of 0.25, then probes with green at z 0.5 and LESS.
// After a depth write, 0.5 < 0.75 passes and green shows; without one, 0.5 < 0.25 fails and red
// stays.
TEST_F(AlphaState, a_depth_test_that_passes_all_leaves_depth_as_its_write_state_says) {
    // The back buffer with its depth surface; the first draw at z 0.75 always passes.
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    Own(bb);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(kW, kH, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    Own(depth);
    // The fixture's texture target has no depth surface, so the test moves to the back buffer with
    // a depth surface of the same size.
    dev->SetRenderTarget(0, bb);
    dev->SetDepthStencilSurface(depth);
    // Leaves the depth state as the only thing that can reject a pixel.
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    const DepthCase kCases[] = {
        {"always, no write", D3DCMP_ALWAYS, FALSE, false},
        {"always, writing", D3DCMP_ALWAYS, TRUE, true},
        {"greater, no write", D3DCMP_GREATER, FALSE, false},
    };
    for (const DepthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Depth is cleared for every case, so a value written by the one before cannot decide the
        // probe.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.25f, 0);
        dev->SetRenderState(D3DRS_ZFUNC, c.func);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, c.write);
        DrawColored(Quad(0xFFFF0000, 0.75f));
        EXPECT_EQ(At(Read(), 4, 4), 0xFFFF0000u);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawColored(Quad(0xFF00FF00, 0.5f));
        EXPECT_EQ(At(Read(), 4, 4), c.secondDrawn ? 0xFF00FF00u : 0xFFFF0000u);
    }
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

TEST_F(AlphaState, blending_one_zero_writes_the_source_as_it_is) {
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Both give the source back: source * 1 + target * 0, and source * 1 - target * 0.
    const DWORD kOps[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT};
    for (DWORD op : kOps) {
        Background();
        // Needed again in the loop, because `Background` ends by turning the alpha test on.
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_BLENDOP, op);
        // The left half of the target, with an alpha of 0x40 to show that alpha neither scales the
        // colour nor gets lost. Pixel (4, 4) held 0x80C04020 before, so anything kept from the
        // target would show.
        DrawColored(Quad(0x40806040, 0.5f, -1, -1, 0, 1));
        auto img = Read(target);
        EXPECT_EQ(At(img, 4, 4), 0x40806040u) << op;
        EXPECT_EQ(At(img, 20, 20), 0x20FFFFFFu) << op;  // the background outside the quad
    }
    dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

}  // namespace
}  // namespace d3d9test
