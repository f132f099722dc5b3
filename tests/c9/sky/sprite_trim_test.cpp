// The sky's sprites cut down to the part of their images that can change a pixel: the sample
// spans against a brute-force bilinear sampler, the texel box of an image, and frames of the
// clouds and the flare drawn with the cut and without it.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "C3Flare.h"
#include "C3Skydome.h"
#include "C8Cloud.h"
#include "C8Clouds.h"
#include "C8Sun.h"
#include "CParameter.h"
#include "SpriteTrim.h"
#include "sky_fixture.h"

namespace {

// Whether a bilinear sample at coordinate s of a row of `size` texels, wrapped, reads a texel of
// [first, last].
bool ReadsBox(double s, int first, int last, int size) {
    const int i = static_cast<int>(std::floor(s * size - 0.5));
    for (int t : {i, i + 1}) {
        const int wrapped = ((t % size) + size) % size;
        if (wrapped >= first && wrapped <= last) return true;
    }
    return false;
}

TEST(SampleSpan, no_coordinate_outside_the_span_reaches_the_box_with_any_offset) {
    struct Case {
        int first, last, size;
        float reach;
        bool whole;  // the axis cannot be cut
    };
    const Case cases[] = {
        {57, 457, 512, 0.1f, false}, {142, 390, 512, 0.1f, false}, {142, 390, 512, 0.3f, true},
        {29, 98, 128, 0.0f, false},  {4, 123, 128, 0.0f, false},   {2, 125, 128, 0.0f, false},
        {1, 125, 128, 0.0f, true},   {0, 60, 128, 0.0f, true},
        {60, 127, 128, 0.0f, true},  {20, 60, 128, 0.2f, true},     {40, 60, 128, 0.2f, false},
        {64, 64, 128, 0.0f, false},
    };
    for (const Case& c : cases) {
        const sky::Span span = sky::SampleSpan(c.first, c.last, c.size, c.reach);
        ASSERT_LE(span.lo, span.hi);
        EXPECT_EQ(span.lo == 0.0f && span.hi == 1.0f, c.whole) << c.first << ".." << c.last << " reach " << c.reach;
        // Every coordinate of the quad outside the span, with offsets across [0, reach].
        for (int k = 0; k <= 4000; ++k) {
            const double u = k / 4000.0;
            if (u >= span.lo && u <= span.hi) continue;
            for (int j = 0; j <= 20; ++j) {
                const double s = u + c.reach * j / 20.0;
                ASSERT_FALSE(ReadsBox(s, c.first, c.last, c.size))
                    << "u " << u << " offset " << s - u << " box " << c.first << ".." << c.last;
            }
        }
    }
}

TEST(SampleSpan, an_empty_or_sizeless_box_keeps_the_whole_axis) {
    for (const sky::Span s : {sky::SampleSpan(5, 4, 128, 0), sky::SampleSpan(0, 0, 0, 0)}) {
        EXPECT_EQ(s.lo, 0.0f);
        EXPECT_EQ(s.hi, 1.0f);
    }
}

// A 24-bit BMP of w x h texels, black but for the given texels.
struct Texel {
    int x, y;
    uint8_t r, g, b;
};
std::vector<uint8_t> Bmp(int w, int h, const std::vector<Texel>& lit) {
    const int pitch = (w * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + size_t(pitch) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    f[26] = 1, f[28] = 24;
    for (const Texel& t : lit) {
        uint8_t* p = &f[54 + size_t(h - 1 - t.y) * pitch + size_t(t.x) * 3];  // bottom-up rows
        p[0] = t.b, p[1] = t.g, p[2] = t.r;
    }
    return f;
}

class TexelBoxTest : public SkyTest {};

TEST_F(TexelBoxTest, the_box_holds_exactly_the_texels_with_a_channel_of_the_mask) {
    const std::vector<uint8_t> image = Bmp(16, 8, {{3, 2, 200, 0, 0}, {12, 5, 1, 0, 0}, {1, 7, 0, 90, 0}, {15, 0, 0, 0, 5}});
    struct Case {
        uint32_t mask;
        bool found;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {sky::kRed, true, 3, 2, 12, 5},
        {sky::kGreen, true, 1, 7, 1, 7},
        {sky::kRed | sky::kGreen | sky::kBlue, true, 1, 0, 15, 7},
        {sky::kRed | sky::kGreen, true, 1, 2, 12, 7},
    };
    for (const Case& c : cases) {
        sky::TexelBox box;
        ASSERT_EQ(sky::FindTexelBox(app->device, image.data(), uint32_t(image.size()), c.mask, &box), c.found);
        EXPECT_EQ(box.width, 16);
        EXPECT_EQ(box.height, 8);
        EXPECT_EQ(box.left, c.left) << std::hex << c.mask;
        EXPECT_EQ(box.top, c.top) << std::hex << c.mask;
        EXPECT_EQ(box.right, c.right) << std::hex << c.mask;
        EXPECT_EQ(box.bottom, c.bottom) << std::hex << c.mask;
    }
}

TEST_F(TexelBoxTest, a_black_image_or_no_image_has_no_box) {
    const std::vector<uint8_t> black = Bmp(8, 8, {});
    sky::TexelBox box;
    EXPECT_FALSE(sky::FindTexelBox(app->device, black.data(), uint32_t(black.size()), sky::kRed, &box));
    const uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(sky::FindTexelBox(app->device, junk, sizeof junk, sky::kRed, &box));
    EXPECT_FALSE(sky::FindTexelBox(nullptr, black.data(), uint32_t(black.size()), sky::kRed, &box));
}

// Frames of the same fixed case with the cut and without it; every channel within 2 steps.
class CutFillTest : public SkyTest {
   protected:
    void TearDown() override {
        C8Cloud::cutFill = true;
        C3Flare::cutFill = true;
        C8Sun::cutFill = true;
        SkyTest::TearDown();
    }
    // The frame drawn by `draw` without and with the cut, under the scene's device states (linear
    // filtering, the alpha test at 1 and above); both kept as PNGs.
    void Compare(const char* name, const std::function<void()>& draw, int* lit) {
        const auto scene = [&] {
            SetDefaultDeviceStates();
            draw();
        };
        C8Cloud::cutFill = C3Flare::cutFill = C8Sun::cutFill = false;
        const std::vector<uint32_t> whole = Frame((std::string(name) + "_whole.png").c_str(), scene);
        C8Cloud::cutFill = C3Flare::cutFill = C8Sun::cutFill = true;
        const std::vector<uint32_t> cut = Frame((std::string(name) + "_cut.png").c_str(), scene);
        int worst = 0;
        *lit = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(Channel(whole[i], shift) - Channel(cut[i], shift)));
            *lit += Lum(whole[i]) > 0;
        }
        EXPECT_LE(worst, 2) << name;
    }
    // The quad's area in object units, read back from its vertex buffer.
    static float QuadArea(IDirect3DVertexBuffer9* vb, UINT first) {
        void* p = nullptr;
        if (FAILED(vb->Lock(0, 0, &p, D3DLOCK_READONLY))) return 0;
        const float* v = static_cast<const float*>(p) + first * 5;
        const float area = std::fabs((v[5] - v[0]) * (v[11] - v[6]));
        vb->Unlock();
        return area;
    }
};

TEST_F(CutFillTest, cut_cloud_quads_draw_the_same_frame_in_both_passes) {
    srand(3);
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    Bring();
    skytest::SetSetting("CloudSpeed", 0);
    skytest::SetSetting("CloudCount", 3);
    Look(D3DXVECTOR3(0, -10, -30));
    // Backlit, so that the glare pass adds its rim light.
    SunTowards(D3DXVECTOR3(0.1f, 0.35f, 1));
    const D3DXVECTOR3 places[3] = {{-40, 60, 250}, {60, 80, 300}, {0, 55, 200}};
    for (int i = 0; i < 3; ++i) {
        clouds->clouds[i]->variant = i == 1 ? 5 : 0;  // one low cloud
        clouds->clouds[i]->position = places[i];
    }
    dome->Update(1, 1);
    struct Case {
        uint32_t modulation;
        bool glare;
        const char* name;
    };
    const Case cases[] = {{10, false, "clouds_m10"}, {30, false, "clouds_m30"}, {0, false, "clouds_m0"},
                          {10, true, "clouds_glare_m10"}};
    for (const Case& c : cases) {
        skytest::SetSetting("CloudModulation", c.modulation);
        for (int i = 0; i < 3; ++i) clouds->clouds[i]->Update(1, 1);
        int lit = 0;
        Compare(c.name, [&] {
            if (!c.glare) dome->Render();
            for (int i = 0; i < 3; ++i) {
                C8Cloud* cloud = clouds->clouds[i];
                ASSERT_FALSE(cloud->flags & C3Object::culled);
                if (c.glare) cloud->flags |= C3Object::glarePass;
                cloud->Render();
                cloud->flags &= ~C3Object::glarePass;
            }
        }, &lit);
        EXPECT_GT(lit, 1000) << c.name;
        // The cut is real: each quad is smaller than the whole square (4 or 2 units), but for the
        // strongest noise, which reaches the image's box from every border.
        for (int i = 0; i < 3; ++i) {
            C8Cloud* cloud = clouds->clouds[i];
            const float whole = 2 * (1 - cloud->Bottom());
            EXPECT_FLOAT_EQ(cloud->quadReach, c.modulation * 0.01f);
            if (c.modulation < 30)
                EXPECT_LT(QuadArea(cloud->quadBuffer, 0), 0.7f * whole) << c.name << " " << i;
            else
                EXPECT_FLOAT_EQ(QuadArea(cloud->quadBuffer, 0), whole) << c.name << " " << i;
        }
    }
}

TEST_F(CutFillTest, a_device_change_cuts_the_new_cloud_quads_again) {
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    Bring();
    const int32_t objects = app->world->children.count;
    C8Cloud* cloud = clouds->clouds[0];
    const float before = QuadArea(cloud->quadBuffer, 0);
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    ASSERT_NE(cloud->quadBuffer, nullptr);
    EXPECT_FLOAT_EQ(QuadArea(cloud->quadBuffer, 0), before);
    EXPECT_LT(before, 0.7f * 2 * (1 - cloud->Bottom()));
}

TEST_F(CutFillTest, cut_sun_layers_draw_the_same_glare_image_and_follow_a_device_change) {
    C8Sun* sun = new C8Sun;
    app->world->AddChild(sun);
    Bring();
    Look(D3DXVECTOR3(0, 2, -30));
    // The sun a little off the view axis, faded in part and in full.
    SunTowards(D3DXVECTOR3(0.05f, 0.0f, 1));
    for (float fade : {1.0f, 0.4f}) {
        sun->Update(1, 0);
        ASSERT_FALSE(sun->flags & C3Object::culled);
        sun->fade = fade;
        int lit = 0;
        sun->flags |= C3Object::glarePass;
        Compare(fade == 1 ? "sun_full" : "sun_faded", [&] { sun->Render(); }, &lit);
        sun->flags &= ~C3Object::glarePass;
        EXPECT_GT(lit, 2000) << fade;
    }
    ASSERT_NE(sun->trimBuffer, nullptr);
    const int32_t objects = app->world->children.count;
    const float disc = QuadArea(sun->trimBuffer, 4);
    EXPECT_LT(disc, 0.5f) << "the disc is a quarter of its image wide";
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(sun->trimBuffer, nullptr);
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    ASSERT_NE(sun->trimBuffer, nullptr);
    EXPECT_FLOAT_EQ(QuadArea(sun->trimBuffer, 4), disc);
}

class FlareCutTest : public CutFillTest {
   protected:
    void SetUp() override {
        CutFillTest::SetUp();
        gamma = new Z9Gamma;
        CurrentGamma = gamma;
        app->world->AddChild(gamma);
        flare = new C3Flare;
        app->world->AddChild(flare);
        Look(D3DXVECTOR3(0, 2, -30));
    }
    Z9Gamma* gamma = nullptr;
    C3Flare* flare = nullptr;
};

TEST_F(FlareCutTest, cut_flare_sprites_and_left_out_dark_ones_draw_the_same_frame) {
    Bring();
    D3DXVECTOR3 view(0, -2, 30);
    D3DXVec3Normalize(&view, &view);
    struct Case {
        D3DXVECTOR3 towardsSun;
        float intensity;  // below 0: as the update leaves it
        const char* name;
    };
    const Case cases[] = {
        {view + D3DXVECTOR3(0.15f, 0.15f, 0), -1, "flare_intense"},  // every row drawn
        {view + D3DXVECTOR3(-0.2f, 0.1f, 0), 0.4f, "flare_partial"},
        {view + D3DXVECTOR3(0.1f, -0.1f, 0), 0, "flare_faint"},  // only the rows at the sun
    };
    for (const Case& c : cases) {
        SunTowards(c.towardsSun);
        flare->Update(1, 0);
        flare->Update(2, 1);
        ASSERT_FALSE(flare->flags & C3Object::culled) << c.name;
        if (c.intensity >= 0) flare->intensity = c.intensity;
        int lit = 0;
        // The sparkle frame advances with each draw: both frames start from the same one.
        const uint32_t cycle = flare->cycle;
        Compare(c.name, [&] {
            flare->cycle = cycle;
            flare->Render();
        }, &lit);
        EXPECT_GT(lit, 100) << c.name;
    }
    // The sparkle's cut quad is smaller than the whole one.
    ASSERT_NE(flare->trimBuffer, nullptr);
    EXPECT_LT(QuadArea(flare->trimBuffer, 4 * 10), 0.8f);
    EXPECT_FLOAT_EQ(QuadArea(flare->quadBuffer, 0), 1.0f);
}

TEST_F(FlareCutTest, a_device_change_releases_and_rebuilds_the_cut_quads) {
    Bring();
    const int32_t objects = app->world->children.count;
    ASSERT_NE(flare->trimBuffer, nullptr);
    const float sparkle = QuadArea(flare->trimBuffer, 4 * 10);
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(flare->trimBuffer, nullptr);
    EXPECT_EQ(flare->quadBuffer, nullptr);
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    ASSERT_NE(flare->trimBuffer, nullptr);
    EXPECT_FLOAT_EQ(QuadArea(flare->trimBuffer, 4 * 10), sparkle);
}

}  // namespace
