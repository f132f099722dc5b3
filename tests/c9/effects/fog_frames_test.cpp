// Frames of the fogs drawn by the real device through the world's own passes and read back: the
// water fog seen from under the sea surface, and light shafts under the clouds near the sun.
// Each frame is compared with the same frame at density 0, where the composite adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "C4BlendTexture.h"
#include "C8Cloud.h"
#include "C8Clouds.h"
#include "C8NormalGenerator.h"
#include "Z9Sand.h"
#include "Z9Seabox.h"
#include "Z9VolumeLight.h"
#include "Z9VolumeLights.h"
#include "Z9WaveFace.h"
#include "fog_fixture.h"
#include "sea_frames.h"

namespace {

class FogFrameTest : public FogTest {
   protected:
    struct Pixel {
        int x, y;
    };
    Pixel Project(const D3DXVECTOR3& p) const {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &aimed.view, &aimed.projection);
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &vp);
        return {int((ndc.x + 1) * 0.5f * kSize), int((1 - ndc.y) * 0.5f * kSize)};
    }
    static int R(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int G(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int B(uint32_t c) { return int(c & 0xFF); }
    static int Lum(uint32_t c) { return R(c) + G(c) + B(c); }
    std::vector<uint32_t> Keep(const std::vector<uint32_t>& px, const char* name) {
        seatest::KeepFrame(root, name, px, kSize, kSize);
        return px;
    }
};

// The UnderWater camera's eye, looking out to sea and a little down: the water between the eye
// and the sea box's far walls and floor fogs the picture with the ramp's water colour, more where
// the eye ray runs longer through the water.
TEST_F(FogFrameTest, under_water_the_scene_fog_tints_the_view_through_the_water) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Make<Z9Sand>();
    CurrentSceneFog = Make<Z9VolumeFog>();
    CurrentSceneFog->useRampImage = 1;
    Z9Seabox* box = Make<Z9Seabox>();
    CurrentSceneFog->AddFogVolume(box);
    CurrentSea = Make<Z9WaveFace>();
    Bring();
    // The UnderWater camera's height, farther out: at its own eye the generated sea floor stands
    // above the eye.
    aimed.Look(D3DXVECTOR3(3.74f, -2.79f, -15.0f), D3DXVECTOR3(0, -4, -60));
    WorldFrame(1.0f);
    Advance(1.02f);
    CurrentSceneFog->density = 0;
    const std::vector<uint32_t> clear = Keep(Draw(), "under_water_without_fog.png");
    CurrentSceneFog->density = 1;
    const std::vector<uint32_t> fogged = Keep(Draw(), "under_water_fog.png");

    // The whole view lies in the water: most of it changes, toward blue-green.
    int changed = 0, bluer = 0;
    for (size_t i = 0; i < fogged.size(); ++i) {
        changed += std::abs(Lum(fogged[i]) - Lum(clear[i])) > 6 || B(fogged[i]) != B(clear[i]);
        bluer += B(fogged[i]) - R(fogged[i]) > B(clear[i]) - R(clear[i]);
    }
    EXPECT_GT(changed, int(fogged.size()) * 6 / 10);
    EXPECT_GT(bluer, int(fogged.size()) / 2);
    // The floor close below the eye is fogged less than the water far out toward the horizon.
    auto shift = [&](Pixel p) {
        const uint32_t a = At(fogged, p.x, p.y), b = At(clear, p.x, p.y);
        return std::abs(R(a) - R(b)) + std::abs(G(a) - G(b)) + std::abs(B(a) - B(b));
    };
    const D3DXVECTOR3 eye(3.74f, -2.79f, -15.0f), ahead = D3DXVECTOR3(0, -4, -60) - eye;
    const Pixel nearFloor{kSize / 2, kSize - 4}, farWater = Project(eye + ahead * 6.0f);
    EXPECT_LT(shift(nearFloor), shift(farWater)) << std::hex << At(fogged, nearFloor.x, nearFloor.y) << " "
                                                 << At(fogged, farWater.x, farWater.y);
    CurrentSea = nullptr;
}

// Two clouds near the sun, on its side of the eye: four shafts hang under them, and the shafts'
// fog brightens the picture along them and nowhere else.
TEST_F(FogFrameTest, light_shafts_brighten_the_view_under_the_clouds_near_the_sun) {
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    lights->clouds = clouds;
    for (int i = 0; i < C8Clouds::kCloudCount; ++i) clouds->clouds[i]->position = D3DXVECTOR3(5000, 80, 5000);
    clouds->clouds[0]->position = D3DXVECTOR3(0, 80, -300);
    clouds->clouds[1]->position = D3DXVECTOR3(-60, 70, -250);
    Bring();
    aimed.Look(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(-20, 30, -250));
    WorldFrame(1.0f);
    Advance(1.02f);
    lights->fog->density = 0;
    const std::vector<uint32_t> plain = Keep(Draw(), "light_shafts_off.png");
    lights->fog->density = 0.7f;
    const std::vector<uint32_t> shafts = Keep(Draw(), "light_shafts.png");
    for (int i = 0; i < 4; ++i) ASSERT_EQ(lights->lights[i]->active, 1) << i;
    for (int i = 4; i < 30; ++i) ASSERT_EQ(lights->lights[i]->active, 0) << i;

    // Halfway down each shaft the picture is brighter, and by grey: the ramp adds equal channels
    // (the clear colour's green and blue are already full).
    for (int i = 0; i < 4; ++i) {
        const Z9VolumeLight* s = lights->lights[i];
        D3DXVECTOR3 bottom;
        const D3DXVECTOR3 local(0, -1, 0);
        D3DXVec3TransformCoord(&bottom, &local, &s->world);
        const Pixel p = Project((s->position + bottom) * 0.5f);
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < kSize && p.y < kSize) << i;
        const uint32_t a = At(shafts, p.x, p.y), b = At(plain, p.x, p.y);
        // About 50 units of shaft at the fog's range of 1200 and density 0.7: some 6 levels.
        EXPECT_GE(R(a) - R(b), 4) << i << std::hex << " " << a << " " << b;
        for (int (*channel)(uint32_t) : {G, B})
            if (channel(b) < 250) {
                EXPECT_NEAR(channel(a) - channel(b), R(a) - R(b), 1) << i;
            }
    }
    // Away from the shafts (the right-hand edge, far from the clouds) nothing changed.
    int changedRight = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = kSize - 6; x < kSize; ++x) changedRight += At(shafts, x, y) != At(plain, x, y);
    EXPECT_EQ(changedRight, 0);
}

// The passes limited to the members' screen rectangles (clears of the area an earlier pass drew
// in, the composite scissored to where the sums are not 0, the alpha and depth tests off where
// they drop nothing) against the sequence over the whole screen: the same sums in both targets,
// the same picture within rounding. Each view runs two frames with the cuts, the members moved
// between them, so the second frame's clear has to cover what the first one drew; then the same
// world state is drawn again over the whole screen.
class FogCutTest : public FogFrameTest {
   protected:
    void TearDown() override {
        Z9VolumeFog::plainPath = false;
        FogFrameTest::TearDown();
    }
    struct Drawn {
        std::vector<uint32_t> picture, sums[2][2];
    };
    Drawn DrawAll(Z9VolumeFog* a, Z9VolumeFog* b) {
        Drawn d;
        d.picture = Draw();
        Z9VolumeFog* fogs[2] = {a, b};
        for (int f = 0; f < 2; ++f)
            for (int t = 0; t < 2; ++t)
                if (fogs[f]) d.sums[f][t] = Read(fogs[f]->targetSurfaces[1 + t]);
        return d;
    }
    void ExpectSame(const Drawn& cut, const Drawn& plain, const char* view) {
        for (int f = 0; f < 2; ++f)
            for (int t = 0; t < 2; ++t) {
                ASSERT_EQ(cut.sums[f][t].size(), plain.sums[f][t].size());
                int differ = 0;
                for (size_t i = 0; i < cut.sums[f][t].size(); ++i)
                    differ += (cut.sums[f][t][i] & 0xFFFFFF) != (plain.sums[f][t][i] & 0xFFFFFF);
                EXPECT_EQ(differ, 0) << view << ": fog " << f << ", target " << 1 + t;
            }
        int worst = 0;
        for (size_t i = 0; i < cut.picture.size(); ++i)
            for (int (*channel)(uint32_t) : {R, G, B})
                worst = std::max(worst, std::abs(channel(cut.picture[i]) - channel(plain.picture[i])));
        EXPECT_LE(worst, 2) << view;
    }
};

TEST_F(FogCutTest, the_limited_passes_and_composites_match_the_whole_screen_sequence) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Make<Z9Sand>();
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    lights->clouds = clouds;
    for (int i = 0; i < C8Clouds::kCloudCount; ++i) clouds->clouds[i]->position = D3DXVECTOR3(5000, 80, 5000);
    CurrentSceneFog = Make<Z9VolumeFog>();
    CurrentSceneFog->useRampImage = 1;
    CurrentSceneFog->AddFogVolume(Make<Z9Seabox>());
    CurrentSea = Make<Z9WaveFace>();
    Bring();
    struct View {
        const char* name;
        D3DXVECTOR3 eye, at;
        D3DXVECTOR3 cloud[2];  // the clouds near the sun in the first frame; the second moves them
    };
    const View views[] = {
        // Inside the sea box: the scene fog covers the whole picture.
        {"under the water", {3.74f, -2.79f, -15.0f}, {0, -4, -60}, {{0, 80, -300}, {-60, 70, -250}}},
        // Above the water, looking along the shore: the box below the horizon, shafts in the sky.
        {"above the water", {0, 2, 0}, {-20, 30, -250}, {{0, 80, -300}, {-60, 70, -250}}},
        // Looking up and away from the sea: the box's corners lie behind the eye, one cloud in view.
        {"at the sky", {10, 3, 10}, {-40, 60, -200}, {{-90, 90, -280}, {5000, 80, 5000}}},
    };
    float now = 1.0f;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        aimed.Look(v.eye, v.at);
        clouds->clouds[0]->position = v.cloud[0];
        clouds->clouds[1]->position = v.cloud[1];
        WorldFrame(now += 0.02f);
        // The next frame: the shafts hang elsewhere, the eye turned a little.
        clouds->clouds[0]->position = v.cloud[0] + D3DXVECTOR3(40, 0, 30);
        clouds->clouds[1]->position = D3DXVECTOR3(5000, 80, 5000);
        aimed.Look(v.eye, v.at + D3DXVECTOR3(8, 3, 0));
        Advance(now += 0.02f);
        const Drawn cut = DrawAll(CurrentSceneFog, lights->fog);
        Z9VolumeFog::plainPath = true;
        const Drawn plain = DrawAll(CurrentSceneFog, lights->fog);
        Z9VolumeFog::plainPath = false;
        ExpectSame(cut, plain, v.name);
    }
    // The cut has something to cut: above the water the sky holds no scene fog, so the scene
    // fog's rectangle leaves out the picture's top rows.
    EXPECT_LT(CurrentSceneFog->passDirtyRect[0].bottom - CurrentSceneFog->passDirtyRect[0].top, kSize + 1);
    CurrentSea = nullptr;
}

}  // namespace
