// The frame-indexed matrix sampler: the index over a track's keys, sampling on keys, between
// them, across left-out frames and past the last key, the constant and keyless tracks, and the
// blend of two poses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MotionTrack.h"
#include "saver_fixture.h"
#include "track_node.h"

namespace {

using tracks::ExpectMatrixEq;
using tracks::ExpectValueMatrix;
using tracks::kTicksPerFrame;
using tracks::TrackNode;

// Keys at frames 0, 1, 2, 5 and 9: frames 3, 4, 6, 7 and 8 are left out.
const std::vector<uint32_t> kGapFrames = {0, 1, 2, 5, 9};
const std::vector<float> kGapValues = {0.0f, 4.0f, 2.0f, 8.0f, -1.0f};

class TrackSamplerTest : public SaverTest {};

TEST_F(TrackSamplerTest, the_index_names_the_keys_around_every_frame_and_is_logged) {
    TrackNode t;
    t.SetValueTrack(kGapFrames, kGapValues);
    BuildKeyIndex(&t.node);
    ASSERT_EQ(t.node.trackFrames, 9u);
    ASSERT_NE(t.node.keyBefore, nullptr);
    ASSERT_NE(t.node.keyAfter, nullptr);
    // Frame i: the first key later than i x 160 and the one ahead of it.
    const int after[9] = {1, 2, 3, 3, 3, 4, 4, 4, 4};
    const int before[9] = {0, 1, 2, 2, 2, 3, 3, 3, 3};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.node.keyAfter[i], after[i]) << "frame " << i;
        EXPECT_EQ(t.node.keyBefore[i], before[i]) << "frame " << i;
    }
    EXPECT_NE(Log().find("-9\n"), std::string::npos) << Log();
}

// The index against the plain definition (scan from the first key for each frame), on tracks
// whose keys do not sit on frame boundaries, that start late, and one whose keys are not in order.
TEST_F(TrackSamplerTest, the_index_matches_a_scan_from_the_first_key_for_every_frame) {
    const std::vector<std::vector<uint32_t>> tracks = {
        {0, 100, 250, 320, 330, 1000, 1600},
        {480, 500, 800, 3200},
        {0, 160, 320, 480, 640, 800, 960, 1120, 1280, 1440, 1600},
        {0, 900, 300, 1200, 700, 2000},
    };
    for (const auto& times : tracks) {
        SCOPED_TRACE(::testing::PrintToString(times));
        TrackNode t;
        std::vector<MatrixKey> keys;
        for (uint32_t time : times) keys.push_back(tracks::ValueKey(time, 1.0f));
        t.SetMatrixKeys(keys);
        BuildKeyIndex(&t.node);
        ASSERT_EQ(t.node.trackFrames, times.back() / kTicksPerFrame);
        for (uint32_t i = 0; i < t.node.trackFrames; ++i) {
            int j = 0;
            while (j < static_cast<int>(times.size()) && times[static_cast<size_t>(j)] <= i * kTicksPerFrame) ++j;
            ASSERT_LT(j, static_cast<int>(times.size()));
            EXPECT_EQ(t.node.keyAfter[i], j) << "frame " << i;
            EXPECT_EQ(t.node.keyBefore[i], j > 0 ? j - 1 : 0) << "frame " << i;
        }
    }
}

TEST_F(TrackSamplerTest, samples_are_the_linear_blend_of_the_indexed_keys) {
    struct Case {
        float frame;
        double value;  // the expected blend of the key values
        bool exact;    // on a key: that key's matrix, bit for bit
    };
    const Case cases[] = {
        {0.0f, 0.0, true},
        {1.0f, 4.0, true},
        {1.5f, 3.0, false},  // halfway between keys one frame apart: their mean
        {2.0f, 2.0, true},
        {3.0f, 2.0 + 6.0 / 3.0, false},  // left-out frames blend across the gap 2..5
        {4.5f, 2.0 + 6.0 * 2.5 / 3.0, false},
        {5.0f, 8.0, true},
        {7.0f, 8.0 - 9.0 * 2.0 / 4.0, false},
        {8.75f, 8.0 - 9.0 * 3.75 / 4.0, false},
        {9.0f, -1.0, false},                 // the last key, through the last frame's entry
        {11.0f, 8.0 - 9.0 * 6.0 / 4.0, false},  // past the last key the blend extrapolates
        {-0.5f, -2.0, false},                 // before the first frame: frame 0's entry, extrapolated
    };
    TrackNode t;
    t.SetValueTrack(kGapFrames, kGapValues);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        D3DXMATRIX out;
        EXPECT_EQ(SampleTrack(&out, c.frame, &t.node), &out);
        if (c.exact) {
            ExpectMatrixEq(out, tracks::ValueKey(0, static_cast<float>(c.value)).m);
        } else {
            ExpectValueMatrix(out, c.value);
        }
    }
}

TEST_F(TrackSamplerTest, the_index_is_built_on_first_use_and_kept) {
    TrackNode t;
    t.SetValueTrack(kGapFrames, kGapValues);
    D3DXMATRIX out;
    SampleTrack(&out, 3.0f, &t.node);
    const int32_t* before = t.node.keyBefore;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(t.node.trackFrames, 9u);
    ClearLog();
    SampleTrack(&out, 4.0f, &t.node);
    EXPECT_EQ(t.node.keyBefore, before);
    EXPECT_EQ(Log(), "") << "the index is logged once, when it is built";
}

// A frame beyond the range of the index (and of a 32-bit frame number) uses the last entry.
TEST_F(TrackSamplerTest, frames_far_past_the_track_use_the_last_entry) {
    TrackNode t;
    t.SetValueTrack({0, 2}, {1.0f, 3.0f});
    for (float frame : {2.0f, 4.0f, 1.0e6f, 5.0e9f}) {
        SCOPED_TRACE(frame);
        D3DXMATRIX out;
        SampleTrack(&out, frame, &t.node);
        const double d = static_cast<double>(frame) / 2.0;
        ExpectValueMatrix(out, 1.0 + 2.0 * d, 1e-5);
    }
}

// Tracks whose last key lies below one frame have no frame to index: they hold their first key.
TEST_F(TrackSamplerTest, a_track_shorter_than_one_frame_holds_its_first_key) {
    const std::vector<std::vector<uint32_t>> tracks = {{0}, {0, 100}, {96}, {0, 159}};
    for (const auto& times : tracks) {
        SCOPED_TRACE(::testing::PrintToString(times));
        TrackNode t;
        std::vector<MatrixKey> keys;
        for (size_t i = 0; i < times.size(); ++i) keys.push_back(tracks::ValueKey(times[i], 2.0f + i));
        t.SetMatrixKeys(keys);
        for (float frame : {0.0f, 0.5f, 3.0f, 2001.0f}) {
            SCOPED_TRACE(frame);
            D3DXMATRIX out;
            SampleTrack(&out, frame, &t.node);
            ExpectMatrixEq(out, keys[0].m);
        }
        EXPECT_EQ(t.node.trackFrames, 0u);
        EXPECT_NE(t.node.keyBefore, nullptr) << "built once, not on every sample";
    }
}

TEST_F(TrackSamplerTest, a_node_without_matrix_keys_samples_its_own_tracks_by_time) {
    TrackNode t;
    t.SetPositionKeys({{0, 0.0f, 0.0f, 0.0f}, {4 * kTicksPerFrame, 8.0f, -4.0f, 2.0f}});
    D3DXMATRIX out;
    SampleTrack(&out, 1.0f, &t.node);
    D3DXMATRIX expected;
    D3DXMatrixTranslation(&expected, 2.0f, -1.0f, 0.5f);
    tracks::ExpectMatrixNear(out, expected);
    EXPECT_EQ(t.node.keyBefore, nullptr) << "no matrix track, no index";
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(t.target.localTransform == identity) << "sampling leaves the target to the caller";
}

TEST_F(TrackSamplerTest, a_node_without_any_keys_gives_its_target_as_it_stands) {
    TrackNode t;
    D3DXMatrixTranslation(&t.target.localTransform, 1.0f, 2.0f, 3.0f);
    D3DXMATRIX out;
    SampleTrack(&out, 10.0f, &t.node);
    EXPECT_TRUE(out == t.target.localTransform);
    t.node.targetFrame = nullptr;
    SampleTrack(&out, 10.0f, &t.node);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(out == identity);
}

TEST_F(TrackSamplerTest, a_pose_blends_two_samples_by_its_weight) {
    struct Case {
        PoseBlend pose;
        double value;
    };
    // Track values: frame 0 -> 0, frame 4 -> 8, frame 6 -> 2.
    const Case cases[] = {
        {{1.0f, 5.0f, 0.0f}, 2.0},                      // weight 0: frameA alone
        {{1.0f, 1.0e9f, 0.0f}, 2.0},                    // ... whatever frameB is
        {{1.0f, 5.0f, 1.0f}, 5.0},                      // weight 1: frameB alone
        {{1.0f, 5.0f, 0.25f}, 0.75 * 2.0 + 0.25 * 5.0},  // both fractional samples
        {{2.5f, 6.0f, 0.5f}, 0.5 * 5.0 + 0.5 * 2.0},
    };
    TrackNode t;
    t.SetValueTrack({0, 4, 6}, {0.0f, 8.0f, 2.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pose.frameA << " " << c.pose.frameB << " " << c.pose.weight);
        D3DXMATRIX out;
        EXPECT_EQ(SamplePose(&c.pose, &out, &t.node), &out);
        ExpectValueMatrix(out, c.value);
    }
}

}  // namespace
