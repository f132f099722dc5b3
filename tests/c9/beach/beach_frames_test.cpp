// Frames of the beach drawn by the real device and read back: the sand meeting the water along
// the foam strip, the foam's slide, the lit shore buildings and the palms cut out by alpha.
// The scene's own cameras do not exist yet: the camera base stands where they would.
#include <gtest/gtest.h>

#include <StaticMeshData.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "C8NormalGenerator.h"
#include "MeshSubsetCuller.h"
#include "Z9Namiuchi.h"
#include "Z9Resort.h"
#include "Z9Sand.h"
#include "Z9WaveFace.h"
#include "Z9Yasi.h"
#include "beach_fixture.h"
#include "sea_frames.h"
#include "sea_settings.h"

namespace {

struct Pixel {
    int x, y;
};

class BeachFrameTest : public BeachTest {
   protected:
    static constexpr int kFrame = 128;
    void SetUp() override {
        BeachTest::SetUp();
        app->device = recorder.real;
        app->backBufferDesc.Width = kFrame;
        app->backBufferDesc.Height = kFrame;
        aimed.RestoreDeviceObjects();
        CurrentSea = nullptr;
    }
    void TearDown() override {
        CurrentSea = nullptr;
        BeachTest::TearDown();
    }
    // Updates the drawn objects at scene time `now`, then draws them in order.
    std::vector<uint32_t> Frame(float now, const char* name, const std::vector<C3Object*>& drawn) {
        for (C3Object* o : drawn) o->Update(now, now - 0.02f);
        const std::vector<uint32_t> px = seatest::DrawFrame(recorder.real, kFrame, [&] {
            for (C3Object* o : drawn)
                if (!(o->flags & C3Object::culled)) o->Render();
        });
        seatest::KeepFrame(root, name, px, kFrame, kFrame);
        return px;
    }
    // Where a world point lands in the frame.
    Pixel Project(const D3DXVECTOR3& p) const {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &aimed.view, &aimed.projection);
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &vp);
        return {int((ndc.x + 1) * 0.5f * kFrame), int((1 - ndc.y) * 0.5f * kFrame)};
    }
    static int R(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int G(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int B(uint32_t c) { return int(c & 0xFF); }
    static int Lum(uint32_t c) { return R(c) + G(c) + B(c); }
    static uint32_t At(const std::vector<uint32_t>& px, Pixel p) { return px[size_t(p.y) * kFrame + p.x]; }
    static bool InFrame(Pixel p) { return p.x >= 2 && p.y >= 2 && p.x < kFrame - 2 && p.y < kFrame - 2; }
    // The strip's vertex at column `column` (0..10) of the row with texture v.
    static D3DXVECTOR3 StripPoint(int column, float v) {
        for (const MeshVertex& m : meshdata::ShoreWaveVertices)
            if (std::fabs(m.v - v) < 1e-3f && std::fabs(m.u - column / 10.0f) < 1e-3f) return m.position;
        ADD_FAILURE() << "no strip vertex " << column << " " << v;
        return D3DXVECTOR3(0, 0, 0);
    }
    // On the beach behind the strip's middle, looking out over it to sea.
    void LookOverTheStrip() {
        const D3DXVECTOR3 middle = StripPoint(5, 0.5f);
        D3DXVECTOR3 land = StripPoint(5, 1) - StripPoint(5, 0);
        D3DXVec3Normalize(&land, &land);
        aimed.Look(middle + land * 14.0f + D3DXVECTOR3(0, 3, 0), middle - land * 10.0f);
    }
};

TEST_F(BeachFrameTest, the_sand_meets_the_water_along_the_foam_strip) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9Sand* sand = Make<Z9Sand>();
    CurrentSea = Make<Z9WaveFace>();
    Z9Namiuchi* foam = Make<Z9Namiuchi>();
    Bring();
    LookOverTheStrip();
    // One step of the water textures the sand shifts and darkens itself with under water.
    CurrentBlendTexture->Update(3, 2.98f);
    sand->normalGenerator->Update(3, 2.98f);
    const std::vector<uint32_t> bare = Frame(3, "beach_without_foam.png", {sand, CurrentSea});
    const std::vector<uint32_t> beach = Frame(3, "beach.png", {sand, CurrentSea, foam});

    // The sand in front of the strip: bright, warm sand colour.
    const Pixel near = Project(StripPoint(5, 1) + (StripPoint(5, 1) - StripPoint(5, 0)) * 0.25f);
    ASSERT_TRUE(InFrame(near));
    const uint32_t sandColour = At(beach, near);
    EXPECT_GT(Lum(sandColour), 250) << std::hex << sandColour;
    EXPECT_GE(R(sandColour), B(sandColour)) << std::hex << sandColour;
    // Beyond the strip, the water: not the sand's colour.
    const Pixel sea = Project(StripPoint(5, 0) - (StripPoint(5, 1) - StripPoint(5, 0)) * 1.5f);
    ASSERT_TRUE(InFrame(sea));
    EXPECT_NE(At(beach, sea), sandColour);
    // The foam only brightens, and only on the strip: the sand before it and the water beyond it
    // keep their colours. (The sea's own wave starts may change a few pixels between the frames.)
    int brighter = 0, darker = 0;
    for (size_t i = 0; i < beach.size(); ++i) {
        brighter += Lum(beach[i]) > Lum(bare[i]) + 20;
        darker += Lum(beach[i]) < Lum(bare[i]) - 20;
    }
    EXPECT_GT(brighter, 300);
    EXPECT_LT(darker, brighter / 20);
    EXPECT_EQ(At(beach, near), At(bare, near)) << "the foam reaches onto the sand";
    EXPECT_EQ(At(beach, sea), At(bare, sea)) << "the foam reaches past the strip";
}

TEST_F(BeachFrameTest, the_moving_caustics_darken_the_sand_below_the_water_line_only) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9Sand* sand = Make<Z9Sand>();
    Bring();
    CurrentBlendTexture->Update(3, 2.98f);
    sand->normalGenerator->Update(3, 2.98f);
    // High over the waterline, looking down at the beach and the sea floor together.
    const D3DXVECTOR3 middle = StripPoint(5, 0.5f);
    D3DXVECTOR3 land = StripPoint(5, 1) - StripPoint(5, 0);
    D3DXVec3Normalize(&land, &land);
    aimed.Look(middle + land * 25.0f + D3DXVECTOR3(0, 30, 0), middle - land * 10.0f);
    const std::vector<uint32_t> lit = Frame(3, "sand_with_caustics.png", {sand});
    // Without the caustic map, only the caustic term goes.
    CurrentBlendTexture = nullptr;
    recorder.real->SetTexture(2, nullptr);
    const std::vector<uint32_t> plain = Frame(3, "sand_without_caustics.png", {sand});
    // Rows on the land side of the strip, and rows seaward of it, in the middle columns.
    const int landRow = Project(StripPoint(5, 1)).y + 3, seaRow = Project(StripPoint(5, 0)).y - 3;
    ASSERT_LT(seaRow, landRow);
    int above = 0, aboveSame = 0, below = 0, belowDarker = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = kFrame / 4; x < kFrame * 3 / 4; ++x) {
            const Pixel p{x, y};
            if (y > landRow) {
                ++above;
                aboveSame += At(lit, p) == At(plain, p);
            } else if (y < seaRow) {
                ++below;
                belowDarker += Lum(At(lit, p)) < Lum(At(plain, p));
            }
        }
    ASSERT_GE(above, 200);
    ASSERT_GE(below, 200);
    EXPECT_EQ(aboveSame, above) << "caustics above the water line";
    EXPECT_GT(belowDarker, below / 2) << "no caustics under the water";
}

TEST_F(BeachFrameTest, the_water_normal_map_shifts_the_sea_floor_and_leaves_the_beach_alone) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9Sand* sand = Make<Z9Sand>();
    Bring();
    // The generator's bump amount follows this setting (19 at start-up).
    seatest::SetSetting("SurferRefractionBumpy", 19);
    CurrentBlendTexture->Update(3, 2.98f);
    sand->normalGenerator->Update(3, 2.98f);
    const D3DXVECTOR3 middle = StripPoint(5, 0.5f);
    D3DXVECTOR3 land = StripPoint(5, 1) - StripPoint(5, 0);
    D3DXVec3Normalize(&land, &land);
    aimed.Look(middle + land * 25.0f + D3DXVECTOR3(0, 30, 0), middle - land * 10.0f);
    // Neither frame has caustics, so only the shift by the normal map differs.
    C4BlendTexture* blend = CurrentBlendTexture;
    CurrentBlendTexture = nullptr;
    recorder.real->SetTexture(2, nullptr);
    const std::vector<uint32_t> shifted = Frame(3, "sand_shifted.png", {sand});
    // A bump amount of 0 makes a flat map, (0.5, 0.5) everywhere: no shift.
    seatest::SetSetting("SurferRefractionBumpy", 0);
    CurrentBlendTexture = blend;
    sand->normalGenerator->Update(3, 2.98f);
    CurrentBlendTexture = nullptr;
    recorder.real->SetTexture(2, nullptr);
    const std::vector<uint32_t> flat = Frame(3, "sand_unshifted.png", {sand});
    const int landRow = Project(StripPoint(5, 1)).y + 3, seaRow = Project(StripPoint(5, 0)).y - 3;
    int above = 0, aboveSame = 0, below = 0, belowMoved = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = kFrame / 4; x < kFrame * 3 / 4; ++x) {
            const Pixel p{x, y};
            if (y > landRow) {
                ++above;
                aboveSame += At(shifted, p) == At(flat, p);
            } else if (y < seaRow) {
                ++below;
                belowMoved += At(shifted, p) != At(flat, p);
            }
        }
    ASSERT_GE(above, 200);
    ASSERT_GE(below, 200);
    EXPECT_EQ(aboveSame, above) << "the beach is shifted";
    EXPECT_GT(belowMoved, below / 4) << "the sea floor is not shifted";
}

TEST_F(BeachFrameTest, the_foam_pattern_slides_across_the_strip_with_the_scene_time) {
    Z9Namiuchi* foam = Make<Z9Namiuchi>();
    Bring();
    LookOverTheStrip();
    const std::vector<uint32_t> first = Frame(0, "foam_at_0s.png", {foam});
    const std::vector<uint32_t> later = Frame(4, "foam_at_4s.png", {foam});
    const std::vector<uint32_t> again = Frame(20, "foam_at_20s.png", {foam});
    int lit = 0, changed = 0, repeated = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        lit += Lum(first[i]) > 30;
        changed += std::abs(Lum(first[i]) - Lum(later[i])) > 30;
        repeated += std::abs(Lum(first[i]) - Lum(again[i])) > 30;
    }
    EXPECT_GT(lit, 300) << "the strip is not in view";
    EXPECT_GT(changed, lit / 10) << "the foam did not move";
    // 20 seconds slide it by one whole texture height: the same pattern again.
    EXPECT_LT(repeated, changed / 4);
}

TEST_F(BeachFrameTest, the_shore_buildings_stand_lit_grey_where_they_are_placed) {
    Z9Resort* resort = Make<Z9Resort>();
    Bring();
    const D3DXVECTOR3 centre =
        (resort->boundsMin + resort->boundsMax) * 0.5f * resort->scale + resort->position;
    aimed.Look(centre + D3DXVECTOR3(7, 3, -7), centre);
    const std::vector<uint32_t> px = Frame(0, "shore_buildings.png", {resort});
    int grey = 0, lit = 0;
    for (uint32_t c : px) {
        if (Lum(c) == 0) continue;
        ++lit;
        grey += std::abs(R(c) - G(c)) <= 2 && std::abs(G(c) - B(c)) <= 2;
    }
    EXPECT_GT(lit, kFrame * kFrame / 20);
    EXPECT_EQ(grey, lit) << "the buildings are plain grey";
    // Faces turned to the sun are brighter than those turned away: several shades.
    int lo = 255 * 3, hi = 0;
    for (uint32_t c : px)
        if (Lum(c)) lo = std::min(lo, Lum(c)), hi = std::max(hi, Lum(c));
    EXPECT_GT(hi - lo, 90);
    EXPECT_NE(Lum(At(px, Project(centre))), 0);
    // Looking away, the object is culled and nothing is drawn.
    aimed.Look(centre + D3DXVECTOR3(7, 3, -7), centre + D3DXVECTOR3(60, 10, -60));
    const std::vector<uint32_t> away = Frame(0, "shore_buildings_behind.png", {resort});
    for (uint32_t c : away) ASSERT_EQ(Lum(c), 0);
}

TEST_F(BeachFrameTest, the_palms_fronds_are_cut_out_by_their_images_alpha) {
    Z9Yasi* palms = Make<Z9Yasi>();
    Bring();
    // The device's default alpha test, as the saver sets it.
    recorder.real->SetRenderState(D3DRS_ALPHAREF, 1);
    recorder.real->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    recorder.real->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Under the crown of one tree, from the side, with the frond subset (ids 1 and 3) in view.
    const uint32_t trunk = 2, frond = 7 + trunk;
    const D3DXVECTOR3 top((PalmSubsets.boxMin[frond].x + PalmSubsets.boxMax[frond].x) * 0.5f,
                          PalmSubsets.boxMax[trunk].y,
                          (PalmSubsets.boxMin[frond].z + PalmSubsets.boxMax[frond].z) * 0.5f);
    aimed.Look(top + D3DXVECTOR3(16, -4, -10), top);
    const std::vector<uint32_t> px = Frame(0, "palm.png", {palms});
    recorder.real->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The palm's pixels: green leaves and brown bark over the black clear colour.
    int green = 0, brown = 0;
    for (uint32_t c : px) {
        green += G(c) > R(c) + 10 && G(c) > B(c) + 10;
        brown += R(c) > G(c) && G(c) > B(c) && R(c) > 40;
    }
    EXPECT_GT(green, 200);
    EXPECT_GT(brown, 20);
    // Inside the crown's outline the gaps between the cut-out leaves show the background.
    int minX = kFrame, maxX = 0, minY = kFrame, maxY = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kFrame; ++x) {
            const uint32_t c = px[size_t(y) * kFrame + x];
            if (!(G(c) > R(c) + 10 && G(c) > B(c) + 10)) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
        }
    int gaps = 0, inside = 0;
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            ++inside;
            gaps += Lum(px[size_t(y) * kFrame + x]) == 0;
        }
    EXPECT_GT(inside, 400);
    EXPECT_GT(gaps, inside / 10) << "the fronds are not cut out";
}

}  // namespace
