// The key sampler by time: the nearer matrix key (ties to the earlier), the scale, squad rotation
// and position path, looping over each track's last key, and tracks of a single key.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FrameAnimation.h"
#include "track_node.h"

namespace {

using tracks::ExpectMatrixEq;
using tracks::ExpectMatrixNear;
using tracks::TrackNode;
using tracks::ValueKey;

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

TEST(FrameAnimation, a_matrix_track_gives_the_nearer_key_and_ties_go_to_the_earlier) {
    struct Case {
        double ticks;
        int key;
    };
    // Keys at 0, 160 and 480; the track loops every 480 ticks.
    const Case cases[] = {
        {0, 0},   {79, 0},  {80, 0},   // halfway: the earlier key
        {81, 1},  {160, 1}, {319, 1},
        {320, 1},                      // halfway between 160 and 480
        {321, 2}, {479, 2},
        {480, 0}, {560, 0}, {580, 1},  // the second loop
        {480.0 * 1000 + 400, 2},
    };
    TrackNode t;
    const std::vector<MatrixKey> keys = {ValueKey(0, 1.0f), ValueKey(160, 2.0f), ValueKey(480, 3.0f)};
    t.SetMatrixKeys(keys);
    // Other tracks on the same node play no part once there are matrix keys.
    t.SetPositionKeys({{0, 5.0f, 5.0f, 5.0f}, {480, 9.0f, 9.0f, 9.0f}});
    D3DXMatrixTranslation(&t.target.restTransform, 7.0f, 8.0f, 9.0f);
    const D3DXMATRIX rest = t.target.restTransform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        SampleFrameAnimation(&t.node, c.ticks);
        ExpectMatrixEq(t.target.localTransform, keys[static_cast<size_t>(c.key)].m);
    }
    EXPECT_TRUE(t.target.restTransform == rest);
    EXPECT_EQ(t.node.keyBefore, nullptr) << "the frame index is not this sampler's";
}

TEST(FrameAnimation, scale_and_position_keys_blend_linearly_each_on_its_own_loop) {
    struct Case {
        double ticks;
        D3DXVECTOR3 scale, position;
    };
    // Scale loops every 480 ticks, position every 960.
    const Case cases[] = {
        {0, {1, 1, 1}, {0, 0, 0}},
        {240, {2, 3, 4}, {2, 1, 0.5f}},
        {480, {1, 1, 1}, {4, 2, 1}},
        {720, {2, 3, 4}, {6, 3, 1.5f}},
        {960 + 120, {1.5f, 2, 2.5f}, {1, 0.5f, 0.25f}},
    };
    TrackNode t;
    t.SetScaleKeys({{0, 1, 1, 1}, {480, 3, 5, 7}});
    t.SetPositionKeys({{0, 0, 0, 0}, {960, 8, 4, 2}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        SampleFrameAnimation(&t.node, c.ticks);
        D3DXMATRIX s, p;
        D3DXMatrixScaling(&s, c.scale.x, c.scale.y, c.scale.z);
        D3DXMatrixTranslation(&p, c.position.x, c.position.y, c.position.z);
        ExpectMatrixNear(t.target.localTransform, s * p);
    }
}

// Rotation keys about one axis (angles 0, 30, 90 and 100 degrees, every 160 ticks) keep squad
// on that axis, where it has a closed form in the half angles: the control angle at key i is
// phi_i - (phi_(i+1) - 2 phi_i + phi_(i-1)) / 4 with the neighbours wrapping around the track,
// and the angle at fraction t is lerp(lerp(phi_1, phi_2, t), lerp(a, b, t), 2t(1 - t)). The
// uneven spacing makes it differ from a plain slerp. The file's quaternions turn the other way,
// so the frame turns by the negated angle.
double SquadAngle(const double* keyAngles, int count, int earlier, double t) {
    auto phi = [&](int i) { return keyAngles[((i % count) + count) % count] / 2; };
    const int later = earlier + 1;
    const double a = phi(earlier) - (phi(later) - 2 * phi(earlier) + phi(earlier - 1)) / 4;
    const double b = phi(later) - (phi(later + 1) - 2 * phi(later) + phi(earlier)) / 4;
    auto lerp = [](double x, double y, double f) { return x + (y - x) * f; };
    return 2 * lerp(lerp(phi(earlier), phi(later), t), lerp(a, b, t), 2 * t * (1 - t));
}

TEST(FrameAnimation, rotation_keys_follow_the_squad_spline_and_keep_the_rest_position) {
    const double angles[] = {0, 30 * kDegree, 90 * kDegree, 100 * kDegree};
    std::vector<RotationKey> keys;
    for (int i = 0; i < 4; ++i) {
        const float h = static_cast<float>(angles[i] / 2);
        keys.push_back({static_cast<uint32_t>(160 * i), 0.0f, std::sin(h), 0.0f, std::cos(h)});
    }
    TrackNode t;
    t.SetRotationKeys(keys);
    D3DXMatrixTranslation(&t.target.restTransform, 1.0f, 2.0f, 3.0f);
    struct Case {
        int earlier;
        double fraction;
    };
    const Case cases[] = {{0, 0.0}, {1, 0.0}, {2, 0.0}, {0, 0.5}, {1, 0.25}, {1, 0.5}, {1, 0.75}, {2, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "segment " << c.earlier << " at " << c.fraction);
        SampleFrameAnimation(&t.node, 160.0 * (c.earlier + c.fraction));
        const double angle = SquadAngle(angles, 4, c.earlier, c.fraction);
        D3DXMATRIX expected, move;
        D3DXMatrixRotationY(&expected, static_cast<float>(-angle));
        D3DXMatrixTranslation(&move, 1.0f, 2.0f, 3.0f);
        ExpectMatrixNear(t.target.localTransform, expected * move, 2e-5f);
        if (c.fraction == 0.5 && c.earlier == 1) {
            const double slerp = (angles[1] + angles[2]) / 2;
            EXPECT_GT(std::abs(angle - slerp), 1 * kDegree) << "the case tells squad from slerp";
        }
    }
}

TEST(FrameAnimation, scale_alone_keeps_the_rest_position_and_no_keys_leave_the_target_alone) {
    TrackNode scaled;
    scaled.SetScaleKeys({{0, 2, 2, 2}, {320, 4, 4, 4}});
    D3DXMatrixTranslation(&scaled.target.restTransform, -1.0f, 0.5f, 6.0f);
    SampleFrameAnimation(&scaled.node, 160);
    D3DXMATRIX s, p;
    D3DXMatrixScaling(&s, 3, 3, 3);
    D3DXMatrixTranslation(&p, -1.0f, 0.5f, 6.0f);
    ExpectMatrixNear(scaled.target.localTransform, s * p);

    TrackNode bare;
    D3DXMatrixRotationX(&bare.target.localTransform, 0.3f);
    const D3DXMATRIX before = bare.target.localTransform;
    SampleFrameAnimation(&bare.node, 1000);
    EXPECT_TRUE(bare.target.localTransform == before);

    // A node that drives no frame is left as it is.
    TrackNode untargeted;
    untargeted.SetMatrixKeys({ValueKey(0, 1.0f), ValueKey(160, 2.0f)});
    untargeted.node.targetFrame = nullptr;
    SampleFrameAnimation(&untargeted.node, 100);
    SampleFrameAnimation(nullptr, 100);
}

// A track of one key has no length to loop over: every time gives that key.
TEST(FrameAnimation, a_single_key_track_gives_its_key_at_every_time) {
    const MatrixKey matrix = ValueKey(0, 3.0f);
    const float h = 40 * kDegree / 2;
    for (double ticks : {0.0, 1000.0, 4800.0 * 7.3}) {
        SCOPED_TRACE(ticks);
        TrackNode m;
        m.SetMatrixKeys({matrix});
        SampleFrameAnimation(&m.node, ticks);
        ExpectMatrixEq(m.target.localTransform, matrix.m);

        TrackNode prs;  // one key on each of the other three tracks, one of them not at 0
        prs.SetScaleKeys({{0, 2, 2, 2}});
        prs.SetRotationKeys({{0, 0.0f, std::sin(h), 0.0f, std::cos(h)}});
        prs.SetPositionKeys({{480, 1, 2, 3}});
        SampleFrameAnimation(&prs.node, ticks);
        D3DXMATRIX s, r, p;
        D3DXMatrixScaling(&s, 2, 2, 2);
        D3DXMatrixRotationY(&r, -40 * kDegree);
        D3DXMatrixTranslation(&p, 1, 2, 3);
        ExpectMatrixNear(prs.target.localTransform, s * r * p);

        TrackNode same;  // two keys at the same time: no length either
        same.SetMatrixKeys({ValueKey(0, 5.0f), ValueKey(0, 6.0f)});
        SampleFrameAnimation(&same.node, ticks);
        ExpectMatrixEq(same.target.localTransform, ValueKey(0, 5.0f).m);
    }
}

}  // namespace
