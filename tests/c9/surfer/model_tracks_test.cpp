// The embedded model's 70 matrix tracks through the samplers: on every key, by frame and by
// time, and halfway through every frame, across the frames a track leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameAnimation.h"
#include "MotionTrack.h"
#include "model_fixture.h"
#include "track_node.h"

namespace {

using modeltest::Node;
using tracks::TrackNode;

// One node a track of the file's animation set, with the keys as the loader stores them.
std::vector<std::unique_ptr<TrackNode>> ModelTracks() {
    std::vector<std::unique_ptr<TrackNode>> out;
    const auto& top = modeltest::TopLevel();
    if (top.size() < 2) return out;
    for (const auto& anim : top[1]->children) {
        if (anim->type != TID_D3DRMAnimation || anim->children.empty()) continue;
        const Node& key = *anim->children[0];
        if (key.type != TID_D3DRMAnimationKey || key.At<uint32_t>(0) != 4) continue;
        const uint32_t count = key.At<uint32_t>(4);
        std::vector<MatrixKey> keys(count);
        for (uint32_t k = 0; k < count; ++k) {
            const size_t at = 8 + size_t(k) * 72;
            keys[k].time = key.At<uint32_t>(at);
            std::memcpy(keys[k].m, key.data.data() + at + 8, 64);
        }
        auto node = std::make_unique<TrackNode>();
        node->SetMatrixKeys(keys);
        out.push_back(std::move(node));
    }
    return out;
}

// The blend at a frame from the keys around it, found by a scan: the first key later than the
// frame's time (limited to the last frame's entry) and the one ahead of it.
D3DXMATRIX Expected(const SkinFrame& node, float frame) {
    const uint32_t last = node.matrixKeys[node.matrixKeyCount - 1].time / 160 - 1;
    const uint32_t i = std::min(static_cast<uint32_t>(frame), last);
    int32_t j = 0;
    while (node.matrixKeys[j].time <= i * 160) ++j;
    const MatrixKey& a = node.matrixKeys[j - 1];
    const MatrixKey& b = node.matrixKeys[j];
    const double d = (frame * 160.0 - a.time) / (double(b.time) - a.time);
    D3DXMATRIX m;
    for (int e = 0; e < 16; ++e) m.m[e / 4][e % 4] = static_cast<float>((1 - d) * a.m[e] + d * b.m[e]);
    return m;
}

int Mismatches(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance) {
    int n = 0;
    for (int e = 0; e < 16; ++e) n += std::abs(actual.m[e / 4][e % 4] - expected.m[e / 4][e % 4]) > tolerance;
    return n;
}

TEST(ModelTracks, every_track_gives_its_keys_on_their_frames_and_blends_between_them) {
    const auto nodes = ModelTracks();
    ASSERT_EQ(nodes.size(), 70u);
    for (size_t n = 0; n < nodes.size(); ++n) {
        SkinFrame& node = nodes[n]->node;
        SCOPED_TRACE(n);
        int onKey = 0, between = 0, byTime = 0;
        for (int32_t k = 0; k < node.matrixKeyCount; ++k) {
            const MatrixKey& key = node.matrixKeys[k];
            const float frame = static_cast<float>(key.time / 160);
            D3DXMATRIX out;
            SampleTrack(&out, frame, &node);
            onKey += Mismatches(out, D3DXMATRIX(key.m), 0.0f);
            // By time the track loops at its last key: that time shows the first key again.
            SampleFrameAnimation(&node, key.time);
            const MatrixKey& looped = k + 1 == node.matrixKeyCount ? node.matrixKeys[0] : key;
            byTime += Mismatches(node.targetFrame->localTransform, D3DXMATRIX(looped.m), 0.0f);
        }
        ASSERT_EQ(node.trackFrames, 2001u);
        for (uint32_t i = 0; i < node.trackFrames; ++i) {
            const float frame = static_cast<float>(i) + 0.5f;
            D3DXMATRIX out;
            SampleTrack(&out, frame, &node);
            between += Mismatches(out, Expected(node, frame), 1e-5f);
        }
        EXPECT_EQ(onKey, 0) << "elements off their key's value";
        EXPECT_EQ(byTime, 0) << "elements off the nearer key by time";
        EXPECT_EQ(between, 0) << "elements off the blend of the surrounding keys";
    }
}

}  // namespace
