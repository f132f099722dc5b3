// The water textures: the blend's frames and phases, the normal map of a height texture, the
// targets' formats, and the restore's failures, on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "C4BlendTexture.h"
#include "C8NormalGenerator.h"
#include "C8PerturbTex.h"
#include "ImageTables.h"
#include "cache_fixture.h"
#include "sea_frames.h"
#include "sea_settings.h"

namespace {

// BlendPhases is shared by the whole program and moves whenever a blend advances, so the fixture
// writes these values before and after each case. Expected sums such as 0.5 + 0.006 rest on them.
constexpr float kStartPhases[4] = {0.0f, 0.1f, 0.5f, 0.6f};

class WaterTextureTest : public CacheTest {
   protected:
    void SetUp() override {
        CacheTest::SetUp();
        // Drawing goes straight to the real device; a case that needs the trace switches back.
        app->device = recorder.real;
        std::memcpy(BlendPhases, kStartPhases, sizeof BlendPhases);
    }
    void TearDown() override {
        std::memcpy(BlendPhases, kStartPhases, sizeof BlendPhases);
        // The height textures live until here because a generator keeps only a pointer to the
        // texture variable. They are released before the base class takes down its own part.
        for (IDirect3DTexture9* t : owned) t->Release();
        CacheTest::TearDown();
    }
    // A 128 x 128 texture whose red channel is `left` on texels 0-63 of each row and `right` after.
    IDirect3DTexture9* HeightTexture(uint8_t left, uint8_t right) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(recorder.real->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 128; ++y) {
            // Pitch counts bytes and may be larger than the 512 bytes of 128 texels, so each row
            // is found from its byte offset and not by counting texels.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            // The shift binds before the or, so red lands in bits 16 to 23 under an opaque alpha:
            // 51 gives 0xFF330000.
            for (int x = 0; x < 128; ++x) row[x] = 0xFF000000u | uint32_t(x < 64 ? left : right) << 16;
        }
        t->UnlockRect(0);
        owned.push_back(t);
        return t;
    }
    // A render target in video memory can't be locked, so its pixels are first copied to a system
    // memory surface. GetRenderTargetData needs equal size and format, which limits this helper to
    // 128 x 128 targets of A8R8G8B8. If the lock fails the result stays all zero.
    std::vector<uint32_t> ReadTarget(IDirect3DTexture9* target) {
        std::vector<uint32_t> px(128 * 128, 0);
        IDirect3DSurface9 *surface = nullptr, *copy = nullptr;
        EXPECT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
        EXPECT_EQ(recorder.real->CreateOffscreenPlainSurface(128, 128, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                             &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(recorder.real->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT lr;
        if (copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < 128; ++y)
                std::memcpy(&px[y * 128], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 512);
            copy->UnlockRect();
        }
        copy->Release();
        surface->Release();
        return px;
    }
    // GetTexture adds a reference, which is given back at once. The pointer returned is meant for
    // comparison and is valid only while another owner holds the texture.
    IDirect3DTexture9* TextureOfStage(DWORD stage) {
        IDirect3DBaseTexture9* t = nullptr;
        recorder.real->GetTexture(stage, &t);
        if (t) t->Release();
        return static_cast<IDirect3DTexture9*>(t);
    }
    std::vector<IDirect3DTexture9*> owned;
};

TEST_F(WaterTextureTest, the_phases_advance_at_their_own_speeds_and_wrap_past_a_thousand) {
    // The step is 10 - 9.98 = 0.02 s. Phase 2 gains 0.02 * 0.3 = 0.006 and phase 3 gains 0.02 *
    // 0.5 = 0.01, while the speed of phase 0 swings with a sine of the time.
    AdvanceBlendPhases(10, 9.98f);
    EXPECT_NEAR(BlendPhases[2], 0.506f, 1e-5f);
    EXPECT_NEAR(BlendPhases[3], 0.61f, 1e-5f);
    EXPECT_NEAR(BlendPhases[0], 0.02f * (0.5f * std::sin(2.0f) + 0.2f) * 0.2f, 1e-6f);
    EXPECT_NEAR(BlendPhases[0], 0.0026f, 1e-4f);
    // Another 0.02 s at speed 0.5 takes the phase to 1000.005, and the wrap leaves 0.005. The
    // wider tolerance allows for the coarse float steps near 1000.
    BlendPhases[3] = 999.995f;
    AdvanceBlendPhases(1.02f, 1.0f);
    EXPECT_NEAR(BlendPhases[3], 0.005f, 1e-3f);
}

TEST_F(WaterTextureTest, the_four_stages_show_frames_a_quarter_loop_apart_at_twenty_five_a_second) {
    C4BlendTexture blend;
    ASSERT_EQ(blend.textureCount, 32);
    ASSERT_EQ(blend.RestoreDeviceObjects(), 0);
    struct Case {
        float now;
        int frames[4];
    };
    // At 0.1 s the frame is 2.5 cut down to 2. At 1.38 s it is 34.5, cut to 34, and 34 - 32 = 2
    // again. Each further stage is 8 frames on. The later times fall mid-frame, so rounding can't
    // tip them into a neighbour.
    for (const Case& c :
         {Case{0, {0, 8, 16, 24}}, Case{0.1f, {2, 10, 18, 26}}, Case{1.38f, {2, 10, 18, 26}}}) {
        // RenderPass draws without opening a scene itself, so the case supplies one. The stages
        // keep their textures after EndScene and can be read then.
        ASSERT_EQ(recorder.real->BeginScene(), D3D_OK);
        blend.RenderPass(c.now, c.now);
        recorder.real->EndScene();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(TextureOfStage(k), blend.textures[c.frames[k]]) << c.now << " stage " << k;
    }
    blend.InvalidateDeviceObjects();
}

TEST_F(WaterTextureTest, an_update_draws_the_blend_into_its_target_and_puts_the_device_target_back) {
    C4BlendTexture blend;
    ASSERT_EQ(blend.RestoreDeviceObjects(), 0);
    IDirect3DSurface9* before = nullptr;
    // Each GetRenderTarget call adds a reference, so both pointers are released after the
    // comparison, even though they should name the same surface.
    recorder.real->GetRenderTarget(0, &before);
    blend.Update(0.5f, 0.48f);
    IDirect3DSurface9* after = nullptr;
    recorder.real->GetRenderTarget(0, &after);
    EXPECT_EQ(after, before);
    after->Release();
    before->Release();
    const std::vector<uint32_t> px = ReadTarget(blend.GetTexture());
    int lit = 0;
    for (uint32_t c : px) lit += (c & 0xFF0000) != 0;
    EXPECT_GT(lit, 128 * 128 / 2) << "the product of four height frames is dark";
    // The slot is the address of the texture pointer, the same kind of value that a normal
    // generator takes as its source.
    EXPECT_EQ(*blend.GetTextureSlot(), blend.renderTargets[0]);
    blend.InvalidateDeviceObjects();
    EXPECT_EQ(blend.renderTargets[0], nullptr);
    EXPECT_EQ(blend.quadBuffer, nullptr);
    EXPECT_EQ(blend.savedRenderTarget, nullptr);
}

TEST_F(WaterTextureTest, a_flat_height_gives_the_upright_normal_and_a_step_tilts_it_fully) {
    C8NormalGenerator normals(0.1f);
    ASSERT_EQ(normals.RestoreDeviceObjects(), 0);
    IDirect3DTexture9* flat = HeightTexture(100, 100);
    normals.source = &flat;
    normals.Update(0, 0);
    const std::vector<uint32_t> up = ReadTarget(normals.GetTexture());
    // The first, middle and last texels are sampled. An upright normal (0, 0, 1) is stored as n *
    // 0.5 + 0.5, which gives about 128, 128 and 255 in red, green and blue.
    for (int at : {0, 64 * 128 + 64, 128 * 128 - 1}) {
        EXPECT_NEAR(int((up[at] >> 16) & 0xFF), 128, 1) << at;
        EXPECT_NEAR(int((up[at] >> 8) & 0xFF), 128, 1) << at;
        EXPECT_EQ(int(up[at] & 0xFF), 255) << at;
    }
    // A red step of 0.2 from left to right at the strength of the sea: x = -1, z = 0.
    IDirect3DTexture9* step = HeightTexture(0, 51);
    normals.source = &step;
    normals.Update(0, 0);
    const std::vector<uint32_t> tilted = ReadTarget(normals.GetTexture());
    // Columns 63 and 64 touch the step from either side, and both must tilt. A component of -1 is
    // stored as 0 and one of 0 as about 128. Column 20, checked below, has equal neighbours and
    // stays upright in x.
    for (int x : {63, 64}) {
        const uint32_t c = tilted[40 * 128 + x];
        EXPECT_LE(int((c >> 16) & 0xFF), 1) << x;
        EXPECT_NEAR(int((c >> 8) & 0xFF), 128, 1) << x;
        EXPECT_NEAR(int(c & 0xFF), 128, 1) << x;
    }
    EXPECT_NEAR(int((tilted[40 * 128 + 20] >> 16) & 0xFF), 128, 1);
    normals.InvalidateDeviceObjects();
}

TEST_F(WaterTextureTest, without_a_source_texture_the_normal_map_keeps_its_content) {
    C8NormalGenerator normals(0.1f);
    ASSERT_EQ(normals.RestoreDeviceObjects(), 0);
    IDirect3DTexture9* flat = HeightTexture(100, 100);
    normals.source = &flat;
    normals.Update(0, 0);
    // The source itself is set, but the texture pointer it leads to is null; Update has to look
    // through both.
    IDirect3DTexture9* none = nullptr;
    normals.source = &none;
    // Only calls made through the recorder reach the trace, so it stands in as the device for this
    // one update. The trace is cleared first to leave out earlier calls.
    app->device = &recorder;
    recorder.trace.clear();
    normals.Update(1, 0);
    app->device = recorder.real;
    EXPECT_TRUE(recorder.Calls("SetTexture").empty());
    EXPECT_EQ(int(ReadTarget(normals.GetTexture())[500] & 0xFF), 255);
    normals.InvalidateDeviceObjects();
}

TEST_F(WaterTextureTest, the_bump_amount_comes_from_strength_or_the_surfer_settings) {
    C8NormalGenerator n(0.3f);
    // As constructed, the amount follows the strength: 0.3 gives 3.0. Mode 1 reads the reflection
    // setting, where 6 gives 0.6, and mode 2 the refraction setting. The two settings differ so
    // that a mix-up would show.
    EXPECT_FLOAT_EQ(n.BumpAmount(), 3.0f);
    seatest::SetSetting("SurferReflectionBumpy", 6);
    seatest::SetSetting("SurferRefractionBumpy", 0);
    n.mode = 1;
    EXPECT_FLOAT_EQ(n.BumpAmount(), 0.6f);
    n.mode = 2;
    EXPECT_FLOAT_EQ(n.BumpAmount(), 0.0f);
}

TEST_F(WaterTextureTest,
       advanced_mode_makes_half_float_blend_targets_and_the_perturb_target_stays_eight_bit) {
    for (int32_t advanced : {0, 1}) {
        // The mode is set before the objects are made and restored, because the format of the
        // blend's target depends on it.
        app->advancedMode = advanced;
        C4BlendTexture blend;
        C8PerturbTex perturb;
        ASSERT_EQ(blend.RestoreDeviceObjects(), 0);
        ASSERT_EQ(perturb.InitDeviceObjects(), 0);
        ASSERT_EQ(perturb.RestoreDeviceObjects(), 0);
        D3DSURFACE_DESC d;
        ASSERT_EQ(blend.renderTargets[0]->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Format, advanced ? D3DFMT_A16B16G16R16F : D3DFMT_A8R8G8B8);
        EXPECT_EQ(d.Width, 128u);
        ASSERT_EQ(perturb.renderTarget->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(perturb.textureCount, 2);
        perturb.Update(0, 0);
        int lit = 0;
        // Alpha is masked out, since an opaque black texel would otherwise count as lit. The
        // blend's target isn't read here: in advanced mode its format doesn't match the copy
        // surface of ReadTarget.
        for (uint32_t c : ReadTarget(perturb.renderTarget)) lit += (c & 0xFFFFFF) != 0;
        EXPECT_GT(lit, 128 * 128 / 2);
        blend.InvalidateDeviceObjects();
        perturb.InvalidateDeviceObjects();
    }
    app->advancedMode = 0;
}

TEST_F(WaterTextureTest, a_failed_quad_buffer_stops_the_restore_with_its_log_line) {
    app->device = &recorder;
    C4BlendTexture blend;
    // The failure is injected through the recorder, so it must be the app's device at this point.
    // The result goes back to D3D_OK straight after the one call under test.
    recorder.createVertexBufferResult = E_OUTOFMEMORY;
    EXPECT_EQ(blend.RestoreDeviceObjects(), E_OUTOFMEMORY);
    recorder.createVertexBufferResult = D3D_OK;
    EXPECT_NE(LogFile().find("VIRU BT::RD3"), std::string::npos);
    // Invalidate runs here on an object whose restore stopped partway, with no quad buffer made.
    blend.InvalidateDeviceObjects();
}

}  // namespace
