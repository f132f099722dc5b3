// The palms' per-subset culling: the boxes of the palm mesh's ranges, their test against the
// current camera's side planes, and the draw of only the ranges that passed it.
#include <gtest/gtest.h>

#include <StaticMeshData.h>

#include <string>
#include <vector>

#include "ImageTables.h"
#include "MeshSubsetCuller.h"
#include "StaticMeshes.h"
#include "Z9Yasi.h"
#include "beach_fixture.h"

namespace {

// Exercises the global PalmSubsets culler at two levels: by asking IsSubsetVisible directly, and
// by letting a Z9Yasi's Update store the answers in the culled flags and comparing the device
// calls its Render then makes. The camera `aimed` is the shared input, so a test turns it with
// Look before it asks for visibility, and calls Update before Render. The fixture builds the boxes
// and clears the flags ahead of each test, and clears them again afterwards because they outlive
// it. Its helpers work out the plane test separately, which gives the edge test an expectation
// that does not come from the culler.
class PalmCullingTest : public BeachTest {
   protected:
    void SetUp() override {
        BeachTest::SetUp();
        for (int32_t& c : PalmSubsets.culled) c = 0;
        PalmSubsets.BuildBoxes();
    }
    void TearDown() override {
        for (int32_t& c : PalmSubsets.culled) c = 0;
        BeachTest::TearDown();
    }
    static D3DXVECTOR3 Centre(uint32_t j) { return (PalmSubsets.boxMin[j] + PalmSubsets.boxMax[j]) * 0.5f; }
    // Strictly inside the four side planes of the current camera.
    bool Inside(const D3DXVECTOR3& p) const {
        // The planes are tested relative to the eye, so they pass through it and need only a
        // normal. Look has to run first, since both position and sidePlanes are read from `aimed`.
        const D3DXVECTOR3 d = p - aimed.position;
        for (const D3DXVECTOR3& n : aimed.sidePlanes)
            if (!(D3DXVec3Dot(&d, &n) < 0)) return false;
        return true;
    }
    // The low three bits of c pick high or low per axis, so 0 to 7 visits each corner once: c = 5
    // is (hi.x, lo.y, hi.z).
    bool AnyCornerInside(uint32_t j) const {
        const D3DXVECTOR3 &lo = PalmSubsets.boxMin[j], &hi = PalmSubsets.boxMax[j];
        for (int c = 0; c < 8; ++c)
            if (Inside(D3DXVECTOR3((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z)))
                return true;
        return false;
    }
};

TEST_F(PalmCullingTest, the_culler_holds_the_palm_meshs_arrays_and_a_box_around_each_ranges_faces) {
    EXPECT_EQ(PalmSubsets.rangeCount, 28u);
    EXPECT_EQ(PalmSubsets.ranges, meshdata::PalmRanges);
    EXPECT_EQ(PalmSubsets.vertices, static_cast<const void*>(meshdata::PalmVertices));
    EXPECT_EQ(PalmSubsets.textureCount, 4u);
    EXPECT_EQ(PalmSubsets.stride, 32u);
    for (uint32_t j = 0; j < 28; ++j) {
        const D3DXATTRIBUTERANGE& r = meshdata::PalmRanges[j];
        // The 28 ranges come in runs of seven per texture, so range 9 must carry attribute 1.
        EXPECT_EQ(r.AttribId, j / 7) << j;
        // Samples every seventh index to save time. As 7 is no multiple of 3, the samples rotate
        // through a face's corners: k = 0, 7, 14 are corner 0 of face 0, corner 1 of face 2 and
        // corner 2 of face 4.
        for (uint32_t k = 0; k < 3 * r.FaceCount; k += 7) {
            const D3DXVECTOR3& p =
                meshdata::PalmVertices[meshdata::PalmIndices[3 * r.FaceStart + k]].position;
            for (int c = 0; c < 3; ++c) {
                EXPECT_LE(PalmSubsets.boxMin[j][c], p[c]);
                EXPECT_GE(PalmSubsets.boxMax[j][c], p[c]);
            }
        }
        EXPECT_LT(PalmSubsets.boxMin[j].y, PalmSubsets.boxMax[j].y) << j;
    }
    // Each box is logged with its range number.
    EXPECT_NE(LogFile().find("27 : "), std::string::npos);
}

TEST_F(PalmCullingTest, a_subset_behind_the_eye_is_culled_and_one_ahead_is_not) {
    const uint32_t j = 0;
    const D3DXVECTOR3 c = Centre(j);
    // The offset of 30 has to put the eye outside the box's footprint, because a subset under the
    // eye is drawn whatever the view direction.
    const D3DXVECTOR3 eye = c + D3DXVECTOR3(30, 0, 0);
    aimed.Look(eye, c);
    EXPECT_EQ(PalmSubsets.IsSubsetVisible(j), 1);
    aimed.Look(eye, eye + D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(PalmSubsets.IsSubsetVisible(j), 0);
}

TEST_F(PalmCullingTest, a_subset_straddling_the_view_edge_is_drawn_and_one_past_it_is_not) {
    // Turn the view step by step away from the box: while only a corner stays inside, the subset
    // still counts as visible; once no corner and not the centre is inside, it is culled.
    const uint32_t j = 3;
    const D3DXVECTOR3 c = Centre(j);
    const D3DXVECTOR3 eye = c + D3DXVECTOR3(25, 2, 0);
    bool straddled = false, past = false;
    // With the eye 25 units away along x, a shift of 40 turns the view by about 58 degrees, and a
    // step of 0.25 by little more than half a degree at most, fine enough to stop while only
    // corners are inside.
    for (float turn = 0; turn < 40 && !past; turn += 0.25f) {
        aimed.Look(eye, c + D3DXVECTOR3(0, 0, turn));
        const bool centre = Inside(c), corner = AnyCornerInside(j);
        if (!centre && corner) {
            straddled = true;
            EXPECT_EQ(PalmSubsets.IsSubsetVisible(j), 1) << "turn " << turn;
        }
        if (!centre && !corner) {
            past = true;
            EXPECT_EQ(PalmSubsets.IsSubsetVisible(j), 0) << "turn " << turn;
        }
    }
    // Both stages must have been met, otherwise the loop could pass without checking anything.
    EXPECT_TRUE(straddled);
    EXPECT_TRUE(past);
}

TEST_F(PalmCullingTest, an_eye_over_a_subsets_footprint_always_draws_it_whatever_it_looks_at) {
    const uint32_t j = 0;  // a trunk: its box stands around the eye placed at its centre
    const D3DXVECTOR3 c = Centre(j);
    const D3DXVECTOR3 eye(c.x, PalmSubsets.boxMax[j].y + 20, c.z);
    // None of these directions looks down at the box, so a plane test alone would not account for
    // the result. The 0.01 keeps the last one from being exactly vertical.
    for (const D3DXVECTOR3& look :
         {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(-1, 0.5f, 0), D3DXVECTOR3(0, 1, 0.01f)}) {
        aimed.Look(eye, eye + look);
        EXPECT_EQ(PalmSubsets.IsSubsetVisible(j), 1);
    }
}

TEST_F(PalmCullingTest, update_sets_the_flags_and_render_draws_only_the_subsets_in_view) {
    Z9Yasi* palms = Make<Z9Yasi>();
    Bring();
    // Stand on the beach looking at one tree: the trees to either side fall out of view.
    const uint32_t j = 2;
    const D3DXVECTOR3 c = Centre(j);
    aimed.Look(c + D3DXVECTOR3(12, 3, -4), c);
    palms->Update(1, 0);
    int visible = 0;
    std::vector<std::string> expected;
    for (uint32_t k = 0; k < 28; ++k) {
        // The flag is the inverse of the visibility answer: 1 means skipped.
        EXPECT_EQ(PalmSubsets.culled[k], PalmSubsets.IsSubsetVisible(k) ? 0 : 1) << k;
        if (PalmSubsets.culled[k]) continue;
        ++visible;
        const D3DXATTRIBUTERANGE& r = PalmSubsets.ranges[k];
        // The arguments are a triangle list (4), base vertex 0, lowest index 0, 7735 vertices,
        // first index and face count. A range starting at face 100 would begin at index 300.
        expected.push_back("DrawIndexedPrimitive 4 0 0 7735 " + std::to_string(3 * r.FaceStart) + " " +
                           std::to_string(r.FaceCount));
    }
    EXPECT_EQ(PalmSubsets.culled[j], 0);
    EXPECT_GT(visible, 0);
    // Together with the check above, this rules out a view that sees everything or nothing, where
    // the comparison of draws would prove little.
    EXPECT_LT(visible, 28) << "some subsets must fall outside this view";
    recorder.trace.clear();
    ASSERT_EQ(palms->Render(), 0);
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"), expected);
    // One texture is set per drawn range, even when neighbouring ranges share it.
    EXPECT_EQ(recorder.Calls("SetTexture").size(), expected.size());
}

TEST_F(PalmCullingTest, an_empty_subset_is_neither_tested_nor_drawn) {
    Z9Yasi* palms = Make<Z9Yasi>();
    Bring();
    // A copy of the ranges with range 0 emptied and its flag left as it was.
    std::vector<D3DXATTRIBUTERANGE> ranges(meshdata::PalmRanges, meshdata::PalmRanges + 28);
    // A FaceStart of -1 alone marks the range as empty; its FaceCount stays as it was.
    ranges[0].FaceStart = DWORD(-1);
    // The culler is global and is about to point into a local vector, so its state is kept to be
    // put back before that vector goes away.
    MeshSubsetCuller saved = PalmSubsets;
    PalmSubsets.ranges = ranges.data();
    // With nothing in view a tested range would be flagged 1, so a flag still 0 after Update shows
    // that range 0 was skipped. Render must then leave it out by its emptiness, as the flag would
    // let it through.
    PalmSubsets.culled[0] = 0;
    aimed.Look(D3DXVECTOR3(500, 50, 500), D3DXVECTOR3(600, 50, 600));  // nothing in view
    palms->Update(1, 0);
    EXPECT_EQ(PalmSubsets.culled[0], 0);
    for (uint32_t k = 1; k < 28; ++k) EXPECT_EQ(PalmSubsets.culled[k], 1) << k;
    recorder.trace.clear();
    ASSERT_EQ(palms->Render(), 0);
    EXPECT_TRUE(recorder.Calls("DrawIndexedPrimitive").empty());
    PalmSubsets = saved;
}

TEST_F(PalmCullingTest, far_from_the_origin_the_world_draws_no_palm_but_the_flags_still_follow_the_camera) {
    Z9Yasi* palms = Make<Z9Yasi>();
    Bring();
    // Near the trees the world's pass draws them.
    aimed.Look(Centre(2) + D3DXVECTOR3(20, 5, 0), Centre(2));
    palms->Update(1, 0);
    ASSERT_EQ(palms->distanceCulled, 0);
    recorder.trace.clear();
    app->world->Render();
    EXPECT_FALSE(recorder.Calls("DrawIndexedPrimitive").empty());
    // About 150 units out, beyond the cull distance of 100, yet looking straight at subset 0.
    aimed.Look(D3DXVECTOR3(150, 10, 0), Centre(0));
    palms->Update(1, 0);
    EXPECT_EQ(palms->distanceCulled, 1);
    // Subset 0 is not culled by its flag, so the empty trace below must come from the distance
    // check.
    EXPECT_EQ(PalmSubsets.culled[0], 0);
    recorder.trace.clear();
    app->world->Render();
    EXPECT_TRUE(recorder.Calls("DrawIndexedPrimitive").empty());
}

TEST_F(PalmCullingTest, repeated_inits_leave_four_textures_one_record_and_the_same_boxes) {
    Z9Yasi* palms = Make<Z9Yasi>();
    Bring();
    // Copies, not references, so that the comparison at the end is with the values from before the
    // device changes.
    const D3DXVECTOR3 lo = PalmSubsets.boxMin[9], hi = PalmSubsets.boxMax[9];
    DeviceChange();
    DeviceChange();
    // Inits that appended instead of starting over would leave more than four textures and one
    // mesh record here.
    EXPECT_EQ(palms->textureCount, 4);
    EXPECT_EQ(palms->meshCount, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(palms->textureSources[i], PalmTextureTable.entries[i].data);
        EXPECT_NE(palms->textures[i], nullptr);
    }
    EXPECT_EQ(PalmSubsets.boxMin[9], lo);
    EXPECT_EQ(PalmSubsets.boxMax[9], hi);
    EXPECT_STREQ(palms->name, "Z9Yasi");
    EXPECT_EQ(palms->cullDistance, 100.0f);
}

}  // namespace
