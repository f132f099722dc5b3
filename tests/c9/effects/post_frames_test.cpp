// Frames of the real device with the effects in the scene: the glare around the sun over the sky,
// and the glitter path of a low sun on the bumped sea. Kept as PNGs (and in BT_FRAME_DIR).
#include <gtest/gtest.h>

#include <cmath>

#include "C3Skydome.h"
#include "C4BlendTexture.h"
#include "C8NormalGenerator.h"
#include "C8Sun.h"
#include "Z9Resort.h"
#include "Z9WaveSpot.h"
#include "post_fixture.h"

namespace {

class PostFramesTest : public PostTest {
   protected:
    static constexpr UINT kW = 256, kH = 192;
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(ResetDevice(kW, kH), D3D_OK);
        cam.RestoreDeviceObjects();
    }
    void SunTowards(D3DXVECTOR3 toSun) {
        D3DXVec3Normalize(&toSun, &toSun);
        app->world->sunDirection = D3DXVECTOR4(-toSun, 1);
    }
    void Keep(const char* name, const posttest::Image& image) {
        seatest::KeepFrame(root, name, image.px, int(image.width), int(image.height));
    }
    void ScreenOf(const D3DXVECTOR3& p, int* x, int* y) {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &cam.view, &cam.projection);
        D3DXVECTOR3 s;
        D3DXVec3TransformCoord(&s, &p, &vp);
        *x = int((s.x + 1) * 0.5f * kW);
        *y = int((1 - s.y) * 0.5f * kH);
    }
    static int Lum(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }
};

// The sun reaches the picture only through the glare: a bright core at the sun's point whose
// light falls off over tens of pixels; at GlareIntensity 0 the sky shows no sun at all.
TEST_F(PostFramesTest, the_glare_shows_the_sun_with_a_glow_that_falls_off_around_it) {
    C3Skydome* dome = Make<C3Skydome>();
    C8Sun* sun = Make<C8Sun>();
    Z9GlareBuffer* glare = Make<Z9GlareBuffer>();
    glare->AddGlareObject(sun);
    Bring();
    cam.Look(D3DXVECTOR3(0, 2, -30), D3DXVECTOR3(0, 12, 0));
    SunTowards(D3DXVECTOR3(0.1f, 0.35f, 1));
    auto frame = [&](uint32_t intensity) {
        posttest::SetSetting("GlareIntensity", intensity);
        dome->Update(1, 1);
        for (int i = 0; i < 20; ++i) sun->Update(1 + 0.1f * float(i + 1), 1 + 0.1f * float(i));
        glare->Update(3, 2.9f);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dome->Render();
        glare->Render();
        dev->EndScene();
        return ReadBackBuffer();
    };
    const posttest::Image sky = frame(0);
    const posttest::Image glow = frame(10);
    Keep("glare_sun_glare_scene.png", posttest::Read(dev, glare->targetSurfaces[0]));
    Keep("glare_sun.png", glow);
    Keep("glare_sun_off.png", sky);
    ASSERT_GT(sun->fade, 0.99f);
    int x, y;
    ScreenOf(sun->position, &x, &y);
    ASSERT_GT(x, 40);
    ASSERT_LT(x, int(kW) - 40);
    ASSERT_GT(y, 30);
    ASSERT_LT(y, int(kH) - 30);
    // The added light at a distance from the sun's point, on the sun's row.
    auto added = [&](int dx) { return Lum(glow.At(x + dx, y)) - Lum(sky.At(x + dx, y)); };
    EXPECT_GT(added(0), 100) << "a bright core";
    EXPECT_GT(added(0), added(12));
    EXPECT_GT(added(12), added(30));
    EXPECT_GT(added(30), 0) << "the glow reaches well beyond the disc";
    EXPECT_NEAR(added(-12), added(12), 30) << "round";
    EXPECT_LE(std::abs(Lum(glow.At(2, kH - 3)) - Lum(sky.At(2, kH - 3))), 3) << "far from the sun";
}

// The shore buildings draw into the glare target over the sun: with the sun straight behind them
// as seen from the eye, the glare image holds the buildings (their shade, the sun being behind)
// where the sun's disc would be, and the sun shows again once they are no member.
TEST_F(PostFramesTest, the_shore_buildings_stand_in_front_of_the_sun_in_the_glare) {
    C3Skydome* dome = Make<C3Skydome>();
    C8Sun* sun = Make<C8Sun>();
    Z9Resort* resort = Make<Z9Resort>();
    Z9GlareBuffer* glare = Make<Z9GlareBuffer>();
    glare->AddGlareObject(sun);
    glare->AddGlareObject(resort);
    Bring();
    // A point high on the buildings, seen from below so that the sun behind it stands in the sky.
    D3DXVECTOR3 centre = (resort->boundsMin + resort->boundsMax) * 0.5f * resort->scale + resort->position;
    centre.y = resort->boundsMax.y * resort->scale * 0.8f + resort->position.y;
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(6, -centre.y * 0.9f, -8);
    cam.Look(eye, centre);
    SunTowards(centre - eye);
    auto frame = [&](const char* name) {
        dome->Update(1, 1);
        resort->Update(1, 1);
        for (int i = 0; i < 20; ++i) sun->Update(1 + 0.1f * float(i + 1), 1 + 0.1f * float(i));
        glare->Update(3, 2.9f);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dome->Render();
        resort->Render();
        glare->Render();
        dev->EndScene();
        Keep(name, ReadBackBuffer());
        return posttest::Read(dev, glare->targetSurfaces[0]);
    };
    int x, y;
    ScreenOf(centre, &x, &y);
    const posttest::Image behind = frame("glare_sun_behind_buildings.png");
    ASSERT_FALSE(resort->flags & C3Object::culled);
    const uint32_t covered = behind.At(uint32_t(x / 2), uint32_t(y / 2));
    EXPECT_LT(Lum(covered), 3 * 250) << "the buildings hide the sun's disc";
    glare->members.count = 1;
    const posttest::Image open = frame("glare_sun_without_buildings.png");
    EXPECT_GT(Lum(open.At(uint32_t(x / 2), uint32_t(y / 2))), Lum(covered) + 60) << "the sun's disc";
}

// The glare of the real members (the sun, the buildings) with the blur and composite limited to
// the rectangle their hulls give: every texel they light in target 0 lies inside it, and target 2
// and the picture are those of the whole-target path; looking away from both, nothing is lit.
TEST_F(PostFramesTest, the_members_hulls_hold_their_glare_and_the_limited_glare_matches_the_whole) {
    C3Skydome* dome = Make<C3Skydome>();
    C8Sun* sun = Make<C8Sun>();
    Z9Resort* resort = Make<Z9Resort>();
    Z9GlareBuffer* glare = Make<Z9GlareBuffer>();
    glare->AddGlareObject(sun);
    glare->AddGlareObject(resort);
    Bring();
    const D3DXVECTOR3 centre = (resort->boundsMin + resort->boundsMax) * 0.5f * resort->scale + resort->position;
    struct View {
        const char* what;
        D3DXVECTOR3 eye, look, toSun;
        bool lit;
    };
    const View views[] = {
        {"the sun beside the buildings", centre + D3DXVECTOR3(10, 2, -40), centre, D3DXVECTOR3(0.4f, 0.25f, 1), true},
        {"away from both", centre + D3DXVECTOR3(0, 2, -40), centre + D3DXVECTOR3(0, 2, -80), D3DXVECTOR3(0, 0.3f, 1),
         false},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        cam.Look(v.eye, v.look);
        SunTowards(v.toSun);
        posttest::Image glareScene, blurred[2], picture[2];
        for (int limited = 0; limited < 2; ++limited) {
            glare->limitToLitRect = limited != 0;
            dome->Update(1, 1);
            resort->Update(1, 1);
            for (int i = 0; i < 20; ++i) sun->Update(1 + 0.1f * float(i + 1), 1 + 0.1f * float(i));
            glare->Update(3, 2.9f);
            dev->BeginScene();
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            dome->Render();
            if (!(resort->flags & C3Object::culled)) resort->Render();
            glare->Render();
            dev->EndScene();
            picture[limited] = ReadBackBuffer();
            blurred[limited] = posttest::Read(dev, glare->targetSurfaces[2]);
            if (limited) glareScene = posttest::Read(dev, glare->targetSurfaces[0]);
        }
        Keep(v.lit ? "glare_limited_lit.png" : "glare_limited_away.png", picture[1]);
        const GlareRect r = glare->litRect;
        EXPECT_EQ(r.Empty(), !v.lit);
        int litTexels = 0, outside = 0;
        for (uint32_t y = 0; y < glareScene.height; ++y)
            for (uint32_t x = 0; x < glareScene.width; ++x) {
                if ((glareScene.At(x, y) & 0xFFFFFF) == 0) continue;
                ++litTexels;
                outside += int(x) < r.left || int(x) >= r.right || int(y) < r.top || int(y) >= r.bottom;
            }
        EXPECT_EQ(outside, 0) << "lit texels outside the hulls' rectangle";
        EXPECT_EQ(litTexels > 0, v.lit);
        // The limited quads interpolate the same texture coordinates from other corners: a filtered
        // sample may round the other way, so a texel may move by the rounding of the passes.
        auto worst = [](const posttest::Image& a, const posttest::Image& b, int* differing) {
            int most = 0;
            *differing = 0;
            for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) {
                int d = 0;
                for (int shift : {0, 8, 16, 24})
                    d = std::max(d, std::abs(int((a.px[i] >> shift) & 0xFF) - int((b.px[i] >> shift) & 0xFF)));
                most = std::max(most, d);
                *differing += d != 0;
            }
            return most;
        };
        int differing = 0;
        ASSERT_EQ(blurred[0].px.size(), blurred[1].px.size());
        EXPECT_LE(worst(blurred[0], blurred[1], &differing), 2) << "target 2";
        EXPECT_LT(differing, int(blurred[0].px.size()) / 10);
        EXPECT_LE(worst(picture[0], picture[1], &differing), 2) << "the picture";
        EXPECT_LT(differing, int(picture[0].px.size()) / 10);
    }
}

// A low sun over the bumped sea: the glints gather in a path on the water under the sun.
TEST_F(PostFramesTest, a_low_sun_lays_a_glitter_path_on_the_water_below_it) {
    posttest::SetSetting("KiraKiraMap", 1);
    C4BlendTexture* blend = Make<C4BlendTexture>();
    CurrentBlendTexture = blend;
    Z9WaveFace* sea = Make<Z9WaveFace>();
    CurrentSea = sea;
    C8NormalGenerator* seaNormals = Make<C8NormalGenerator>(0.1f);
    seaNormals->source = blend->GetTextureSlot();
    sea->normalGenerator = seaNormals;
    Z9WaveSpot* spot = new Z9WaveSpot;
    app->world->AddChild(spot);
    C8NormalGenerator* normals = new C8NormalGenerator(0.3f);
    app->world->AddChild(normals);
    normals->source = blend->GetTextureSlot();
    spot->normalGenerator = normals;
    Bring();
    cam.Look(D3DXVECTOR3(0, 4, -60), D3DXVECTOR3(0, 0, 40));
    SunTowards(D3DXVECTOR3(-0.2f, 0.08f, 1));
    blend->Update(2, 1.9f);
    seaNormals->Update(2, 1.9f);
    normals->Update(2, 1.9f);
    sea->C4VertexObject::Update(2, 1.9f);
    spot->Update(2, 1.9f);
    const posttest::Image mask = posttest::Read(dev, spot->targetSurfaces[0]);
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102040, 1.0f, 0);
    sea->Render();
    spot->Render();
    dev->EndScene();
    const posttest::Image picture = ReadBackBuffer();
    Keep("glitter_low_sun.png", picture);
    Keep("glitter_mask.png", mask);
    // The sun's direction on the horizon, and the glints' columns against it.
    int sx, sy;
    D3DXVECTOR3 eye;
    cam.GetPosition(&eye);
    const D3DXVECTOR4& l = app->world->sunDirection;
    ScreenOf(eye - 500.0f * D3DXVECTOR3(l.x, 0, l.z), &sx, &sy);
    int glints = 0, nearPath = 0;
    for (uint32_t y = 0; y < mask.height; ++y)
        for (uint32_t x = 0; x < mask.width; ++x) {
            if (mask.Red(x, y) == 0) continue;
            ++glints;
            nearPath += std::abs(int(x) - sx) < int(kW) / 6;
            EXPECT_GE(int(y), sy - 2) << "glints lie on the water, below the horizon";
        }
    EXPECT_GT(glints, 100);
    EXPECT_GT(nearPath, glints * 9 / 10) << "the glints gather under the sun";
    EXPECT_GT(picture.RedEnergy(), mask.RedEnergy() * 0.5) << "the composite adds the glints' stars";
}

}  // namespace
