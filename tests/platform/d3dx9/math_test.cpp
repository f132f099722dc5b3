// D3DX math against the documented formulas: row vectors, left-handed, "A then B" products.
#include <d3dx9math.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTol = 1e-5f;

D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = kTol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "at " << r << "," << c;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

struct RotationCase {
    const char* name;
    D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
    D3DXVECTOR3 in;
    float angle;
    D3DXVECTOR3 expected;
};

TEST(D3DXRotation, axis_rotations_turn_points_the_documented_way) {
    const float q = D3DX_PI / 2;
    const RotationCase cases[] = {
        {"X turns y to z", D3DXMatrixRotationX, {0, 1, 0}, q, {0, 0, 1}},
        {"Y turns z to x", D3DXMatrixRotationY, {0, 0, 1}, q, {1, 0, 0}},
        {"Y turns x to -z", D3DXMatrixRotationY, {1, 0, 0}, q, {0, 0, -1}},
        {"Z turns x to y", D3DXMatrixRotationZ, {1, 0, 0}, q, {0, 1, 0}},
        {"Z by 30 degrees", D3DXMatrixRotationZ, {1, 0, 0}, D3DX_PI / 6, {std::cos(D3DX_PI / 6), 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        c.rotate(&m, c.angle);
        ExpectNear(Transform(c.in, m), c.expected);
    }
}

TEST(D3DXRotation, axis_and_quaternion_agree_with_the_plain_rotations_for_unnormalised_axes) {
    D3DXMATRIX rz, ra, rq;
    D3DXMatrixRotationZ(&rz, 0.7f);
    D3DXVECTOR3 axis(0, 0, 5);
    D3DXMatrixRotationAxis(&ra, &axis, 0.7f);
    ExpectNear(ra, rz);
    D3DXQUATERNION quat;
    D3DXQuaternionRotationAxis(&quat, &axis, 0.7f);
    EXPECT_NEAR(quat.z, std::sin(0.35f), kTol);
    EXPECT_NEAR(quat.w, std::cos(0.35f), kTol);
    D3DXMatrixRotationQuaternion(&rq, &quat);
    ExpectNear(rq, rz);

    D3DXVECTOR3 tilted(1, 2, -3);
    D3DXMatrixRotationAxis(&ra, &tilted, 1.1f);
    D3DXQuaternionRotationAxis(&quat, &tilted, 1.1f);
    D3DXMatrixRotationQuaternion(&rq, &quat);
    ExpectNear(ra, rq);
    // The axis itself stays put.
    ExpectNear(Transform(tilted, ra), tilted);
}

TEST(D3DXMatrix, multiply_applies_the_left_matrix_first) {
    D3DXMATRIX s, t, st;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixTranslation(&t, 10, 20, 30);
    D3DXMatrixMultiply(&st, &s, &t);
    ExpectNear(Transform({1, 1, 1}, st), {12, 23, 34});
    ExpectNear(Transform({1, 1, 1}, t * s), {22, 63, 124});
    // Output may alias an input.
    D3DXMatrixMultiply(&s, &s, &t);
    ExpectNear(s, st);
}

TEST(D3DXMatrix, transpose_swaps_rows_and_columns) {
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), t;
    D3DXMatrixTranspose(&t, &m);
    EXPECT_EQ(t._12, 5);
    EXPECT_EQ(t._41, 4);
    EXPECT_EQ(t._44, 16);
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, m);
}

TEST(D3DXMatrix, inverse_undoes_and_singular_gives_null) {
    D3DXMATRIX r, t, s, m, inv;
    D3DXVECTOR3 axis(0.3f, -1, 0.5f);
    D3DXMatrixRotationAxis(&r, &axis, 0.9f);
    D3DXMatrixTranslation(&t, 4, -2, 7);
    D3DXMatrixScaling(&s, 2, 0.5f, 3);
    m = s * r * t;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, 3.0f, 1e-4f);
    ExpectNear(m * inv, Identity(), 1e-5f);
    ExpectNear(inv * m, Identity(), 1e-5f);

    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched = Identity();
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    EXPECT_EQ(untouched, Identity());
}

TEST(D3DXMatrix, perspective_fov_maps_near_and_far_to_zero_and_one) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, 1.0471976f, 4.0f / 3.0f, 0.1f, 600.0f);
    EXPECT_NEAR(p._22, 1.0f / std::tan(0.5235988f), kTol);
    EXPECT_NEAR(p._11, p._22 * 0.75f, kTol);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    EXPECT_NEAR(Transform({0, 0, 0.1f}, p).z, 0.0f, kTol);
    EXPECT_NEAR(Transform({0, 0, 600.0f}, p).z, 1.0f, kTol);
    // The top edge of the view at distance 1 lands on y = 1.
    EXPECT_NEAR(Transform({0, std::tan(0.5235988f), 1}, p).y, 1.0f, kTol);
}

TEST(D3DXMatrix, ortho_maps_the_box_to_the_unit_cube) {
    D3DXMATRIX o;
    D3DXMatrixOrthoLH(&o, 3, 3, 0, 3);
    ExpectNear(Transform({1.5f, -1.5f, 3}, o), {1, -1, 1});
    ExpectNear(Transform({0, 0, 0}, o), {0, 0, 0});
}

TEST(D3DXMatrix, look_at_puts_the_target_on_plus_z_and_up_on_plus_y) {
    D3DXVECTOR3 eye(1, 2, 3), at(1, 2, 13), up(0, 1, 0);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    ExpectNear(Transform(at, v), {0, 0, 10});
    ExpectNear(Transform({1, 5, 3}, v), {0, 3, 0});
    ExpectNear(Transform({2, 2, 3}, v), {1, 0, 0});  // left-handed: +x to the right
}

TEST(D3DXVector, normalize_cross_dot_length) {
    D3DXVECTOR3 v(3, 0, 4), n;
    EXPECT_EQ(D3DXVec3Length(&v), 5.0f);
    D3DXVec3Normalize(&n, &v);
    ExpectNear(n, {0.6f, 0, 0.8f});
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&n, &zero);
    EXPECT_EQ(n, zero);
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), c;
    D3DXVec3Cross(&c, &x, &y);
    EXPECT_EQ(c, D3DXVECTOR3(0, 0, 1));
    D3DXVec3Cross(&x, &x, &y);  // aliasing
    EXPECT_EQ(x, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(D3DXVec3Dot(&v, &v), 25.0f);
}

TEST(D3DXVector, transform_coord_divides_by_w) {
    D3DXMATRIX m = Identity();
    m._44 = 2;
    m._14 = 1;  // w = x + 2
    ExpectNear(Transform({2, 4, 6}, m), {0.5f, 1, 1.5f});
}

}  // namespace

// ---- quaternion interpolation ----

namespace {

void ExpectNear(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// The rotation by 2·half about the unit axis n, written out: (sin(half)·n, cos(half)).
D3DXQUATERNION AboutAxis(const D3DXVECTOR3& n, float half) {
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

D3DXQUATERNION Squad(const D3DXQUATERNION (&k)[4], float t) {
    D3DXQUATERNION a, b, c, q;
    D3DXQuaternionSquadSetup(&a, &b, &c, &k[0], &k[1], &k[2], &k[3]);
    D3DXQuaternionSquad(&q, &k[1], &a, &b, &c, t);
    return q;
}

}  // namespace

TEST(D3DXQuaternion, slerp_follows_the_great_arc) {
    const float s45 = std::sqrt(0.5f);
    const D3DXQUATERNION identity(0, 0, 0, 1);
    const D3DXQUATERNION z90(0, 0, s45, s45);   // 90 degrees about z
    const D3DXQUATERNION x90(s45, 0, 0, s45);
    const D3DXQUATERNION y90(0, s45, 0, s45);
    const D3DXQUATERNION z120(0, 0, std::sin(D3DX_PI / 3), 0.5f);
    struct Case {
        const char* name;
        D3DXQUATERNION q1, q2;
        float t;
        D3DXQUATERNION expected;
    };
    // x90·y90 = 1/2, so the arc between them is 60 degrees and its middle is their sum / (2 cos 30°).
    const float mid = s45 / std::sqrt(3.0f);
    const Case cases[] = {
        {"ends", identity, z90, 0.0f, identity},
        {"other end", identity, z90, 1.0f, z90},
        {"half of 90 about z is 45", identity, z90, 0.5f, {0, 0, std::sin(D3DX_PI / 8), std::cos(D3DX_PI / 8)}},
        {"a third of 120 is 40", identity, z120, 1.0f / 3, {0, 0, std::sin(D3DX_PI / 9), std::cos(D3DX_PI / 9)}},
        {"between two axes", x90, y90, 0.5f, {mid, mid, 0, 2 * mid}},
        {"a negated end takes the short arc", identity, -z90, 0.5f,
         {0, 0, -std::sin(D3DX_PI / 8), -std::cos(D3DX_PI / 8)}},
        {"equal ends", x90, x90, 0.3f, x90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXQUATERNION q;
        EXPECT_EQ(D3DXQuaternionSlerp(&q, &c.q1, &c.q2, c.t), &q);
        // The result is a rotation: q and -q are both right, but it must be unit length.
        D3DXQUATERNION want = c.expected;
        if (q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w < 0) want = -want;
        ExpectNear(q, want);
    }
}

TEST(D3DXQuaternion, squad_about_one_axis_moves_the_half_angle_by_the_documented_blend) {
    // About one axis every product adds half-angles and ln gives (half·n, 0), so the documented
    // control points become a = h1 - (h0 + h2 - 2·h1)/4, b = h2 - (h1 + h3 - 2·h2)/4, and
    // squad = lerp(lerp(h1, h2, t), lerp(a, b, t), 2t(1 - t)).
    const D3DXVECTOR3 n(1.0f / 3, 2.0f / 3, 2.0f / 3);
    const float h[4] = {0.1f, 0.3f, 0.8f, 0.9f};
    const D3DXQUATERNION keys[4] = {AboutAxis(n, h[0]), AboutAxis(n, h[1]), AboutAxis(n, h[2]), AboutAxis(n, h[3])};
    const float ha = 0.225f;  // 0.3 - (0.1 + 0.8 - 0.6)/4
    const float hb = 0.9f;    // 0.8 - (0.3 + 0.9 - 1.6)/4
    D3DXQUATERNION a, b, c;
    D3DXQuaternionSquadSetup(&a, &b, &c, &keys[0], &keys[1], &keys[2], &keys[3]);
    ExpectNear(a, AboutAxis(n, ha));
    ExpectNear(b, AboutAxis(n, hb));
    ExpectNear(c, keys[2]);
    const struct {
        float t, half;
    } points[] = {
        {0.0f, 0.3f},
        {0.25f, 0.425f + 0.375f * (0.39375f - 0.425f)},  // lerps 0.425 and 0.39375, blend 0.375
        {0.5f, 0.55f + 0.5f * (0.5625f - 0.55f)},        // lerps 0.55 and 0.5625, blend 0.5
        {1.0f, 0.8f},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.t);
        ExpectNear(Squad(keys, p.t), AboutAxis(n, p.half));
    }
}

TEST(D3DXQuaternion, squad_setup_puts_negated_keys_on_the_short_side) {
    const D3DXVECTOR3 n(0, 0, 1);
    const D3DXQUATERNION keys[4] = {AboutAxis(n, 0.1f), AboutAxis(n, 0.3f), AboutAxis(n, 0.8f), AboutAxis(n, 0.9f)};
    // -q is the same rotation; the setup must give the same control points for it.
    const D3DXQUATERNION flipped[4] = {-keys[0], keys[1], -keys[2], -keys[3]};
    D3DXQUATERNION a1, b1, c1, a2, b2, c2;
    D3DXQuaternionSquadSetup(&a1, &b1, &c1, &keys[0], &keys[1], &keys[2], &keys[3]);
    D3DXQuaternionSquadSetup(&a2, &b2, &c2, &flipped[0], &flipped[1], &flipped[2], &flipped[3]);
    ExpectNear(a2, a1);
    ExpectNear(b2, b1);
    ExpectNear(c2, c1);
    // Only q3 on the far side of a flipped q2 (they are 0.2 apart in half-angle): the chain
    // compares q3 with the corrected q2, so nothing changes either.
    const D3DXQUATERNION onlyLast[4] = {keys[0], keys[1], -keys[2], keys[3]};
    D3DXQuaternionSquadSetup(&a2, &b2, &c2, &onlyLast[0], &onlyLast[1], &onlyLast[2], &onlyLast[3]);
    ExpectNear(a2, a1);
    ExpectNear(b2, b1);
    ExpectNear(c2, c1);
}

TEST(D3DXQuaternion, squad_segments_meet_with_the_same_tangent) {
    // Keys about different axes, so the order of every product matters: the curve through
    // k1..k2 and the one through k2..k3 must leave k2 in the same direction at the same speed.
    const D3DXQUATERNION k[5] = {
        AboutAxis({1, 0, 0}, 0.0f),
        AboutAxis({1, 0, 0}, 0.6f),
        AboutAxis({0, 1, 0}, 0.5f),
        AboutAxis({0, 0.6f, 0.8f}, 0.9f),
        AboutAxis({0, 0, 1}, 0.4f),
    };
    const D3DXQUATERNION first[4] = {k[0], k[1], k[2], k[3]};
    const D3DXQUATERNION second[4] = {k[1], k[2], k[3], k[4]};
    const float d = 1e-3f;
    D3DXQUATERNION end = Squad(first, 1.0f), start = Squad(second, 0.0f);
    ExpectNear(end, k[2]);
    ExpectNear(start, k[2]);
    D3DXQUATERNION before = Squad(first, 1.0f - d), after = Squad(second, d);
    D3DXQUATERNION in = (end - before) * (1.0f / d), out = (after - start) * (1.0f / d);
    ExpectNear(in, out, 5e-3f);
    // A meaningful check: the curve is moving there.
    EXPECT_GT(std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z + in.w * in.w), 0.3f);
}
