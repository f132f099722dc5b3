// D3DX9 math with the documented formulas (row vectors, left-handed).
#include <d3dx9math.h>

#include <cmath>

// Does matrix, vector and quaternion arithmetic on plain floats, with no state kept between calls.
// Vectors are rows multiplied from the left, so in a product a * b the transform a acts first, and
// translation sits in the fourth row. Results are computed from copies or temporaries before they
// are written through out, so out may be one of the inputs. The quaternion half stacks up: slerp
// is the base, squad blends two slerps with a third, and the squad setup prepares its control
// points through the logarithm and exponential helpers.
D3DXMATRIX::D3DXMATRIX(const float* f) {
    // The 16 floats are read row by row: f[7] goes to m[1][3], which is _24.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
    // Passing this as both output and left operand works because D3DXMatrixMultiply fills a local
    // matrix before it writes.
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& other) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] += other.m[r][c];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& other) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] -= other.m[r][c];
    return *this;
}
D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
    for (auto& row : m)
        for (float& v : row) v *= f;
    return *this;
}
// Multiplies by the reciprocal, so results can differ from a true division in the last bit. With f
// zero the factor is infinite and zero elements become NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &other);
    return out;
}
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& other) const { return D3DXMATRIX(*this) += other; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& other) const { return D3DXMATRIX(*this) -= other; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { return D3DXMATRIX(*this) *= f; }
D3DXMATRIX D3DXMATRIX::operator/(float f) const { return D3DXMATRIX(*this) /= f; }
// Exact comparison without tolerance: a matrix holding a NaN is unequal even to itself, while 0
// and -0 compare equal.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c]) return false;
    return true;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    // The order of a and b sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped operands
    // give (0,0,-1).
    D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float length = D3DXVec3Length(v);
    // A zero vector stays zero instead of turning into NaN. The matrix and quaternion builders
    // below pass axes through here and inherit that result.
    if (length == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    } else {
        *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    }
    return out;
}

// Treats v as (x, y, z, 1) and divides by the resulting w. An affine matrix leaves w at 1, so a
// translation by (5,0,0) takes (1,2,3) to (6,2,3); a perspective matrix from this code makes w the
// view depth. There is no check for w being zero.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
    float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
    float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
    float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
    *out = D3DXVECTOR3(x / w, y / w, z / w);
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The local result is required: writing straight to out would overwrite elements of a or b
    // that later sums still read.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // An in-place transpose would lose half the elements without this local.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    // Cofactor expansion over 2x2 sub-determinants of the upper and lower row pairs.
    const float(&a)[4][4] = m->m;
    // s0 to s5 are the 2x2 determinants of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13
    // and 23, in that order.
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    // c0 to c5 use the same column pairs on rows 2 and 3. Each s is later paired with the c of the
    // two remaining columns, hence s0 with c5.
    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // The minus signs belong to pairs 02 and 13, whose column order is an odd permutation. For a
    // scaling by 2, 3, 4 only s0 = 6 and c5 = 4 count, giving 24.
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written before the singularity test, so the caller gets the determinant even when the
    // inverse fails.
    if (determinant) *determinant = det;
    // A singular or overflowing matrix returns null and leaves out untouched; callers that nest
    // this call must allow for the null.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    float inv = 1.0f / det;
    D3DXMATRIX r;
    // Each element is the cofactor of the transposed position over the determinant. With the
    // scaling by 2, 3, 4 this one is 3 * 4 / 24 = 0.5.
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    // A positive angle turns y towards z: at 90 degrees (0,1,0) becomes (0,0,1).
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    // A positive angle turns z towards x, which is why the minus sign sits in the first row here
    // and not in the third.
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    // A positive angle turns x towards y.
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    // The formula below holds only for a unit axis. A zero axis stays zero and leaves cos(angle)
    // on the first three diagonal elements.
    D3DXVec3Normalize(&n, axis);
    // With n = (0,0,1) the t terms vanish except in the z diagonal, where t + c is 1, and the
    // matrix equals D3DXMatrixRotationZ.
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // q is expected to be of unit length and isn't normalized here. For (0, 0, sin(a/2), cos(a/2))
    // the first row becomes (cos a, sin a, 0), as in D3DXMatrixRotationZ.
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    // fovY is the full vertical angle in radians, so 90 degrees gives a scale of 1, and an aspect
    // of 2 halves the x scale. After the divide by w, depth runs from 0 at zn to 1 at zf: with zn
    // 1 and zf 5 the terms are 1.25 and -1.25, and z = 5 gives (6.25 - 1.25) / 5 = 1. zn and zf
    // must differ.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Maps a box w by h centred on the view axis to -1..1, and depth linearly to (z - zn) / (zf - zn).
// w stays 1, so there is no perspective divide to account for.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // Builds the camera axes in world space: forward first, then right, then a true up. They
    // become the columns of the matrix, which is the inverse of the camera's rotation, and the
    // last row moves the eye to the origin.
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    // up needn't be perpendicular to the view direction, so this cross product can be shorter than
    // 1. If up is parallel to that direction it is zero, and the x and y axes both collapse to
    // zero.
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVECTOR3 yaxis;
    // No normalizing needed: the z and x axes are perpendicular unit vectors already.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // The half angle is what makes D3DXMatrixRotationQuaternion give back the full angle.
    float s = std::sin(angle / 2.0f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f));
    return out;
}

namespace {

// Hamilton product a·b: the rotation b, then a (D3DXQuaternionMultiply(out, b, a) in D3DX terms).
D3DXQUATERNION Hamilton(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
    // Order matters: x times y gives z, while y times x gives -z.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float Dot(const D3DXQUATERNION& a, const D3DXQUATERNION& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The conjugate over the squared norm; a zero quaternion stays zero.
D3DXQUATERNION Inverse(const D3DXQUATERNION& q) {
    float n = Dot(q, q);
    if (n == 0.0f) return {0, 0, 0, 0};
    // Dividing by the squared norm also inverts quaternions that aren't of unit length: (0,0,0,2)
    // has n = 4 and gives (0,0,0,0.5).
    return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w) * (1.0f / n);
}

// ln of a unit quaternion (sin θ·v, cos θ) is (θ·v, 0).
D3DXQUATERNION Ln(const D3DXQUATERNION& q) {
    float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s < 1e-7f) return {q.x, q.y, q.z, 0};  // θ/sin θ tends to 1
    // atan2 takes the angle from sine and cosine together, so a w rounded slightly past 1 can't
    // cause a domain error as acos would. For a 90 degree turn about z, z = w = 0.7071, θ is
    // 0.7854 and the result has z = 0.7854.
    float k = std::atan2(s, q.w) / s;
    return {q.x * k, q.y * k, q.z * k, 0};
}

// exp of a pure quaternion (θ·v, 0) is (sin θ·v, cos θ); w is ignored.
D3DXQUATERNION Exp(const D3DXQUATERNION& q) {
    float theta = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Near zero sin θ / θ tends to 1, and the test avoids 0 / 0.
    float k = theta < 1e-7f ? 1.0f : std::sin(theta) / theta;
    return {q.x * k, q.y * k, q.z * k, std::cos(theta)};
}

// Squad's inner control point at key q with neighbours prev and next.
D3DXQUATERNION InnerPoint(const D3DXQUATERNION& prev, const D3DXQUATERNION& q, const D3DXQUATERNION& next) {
    D3DXQUATERNION inv = Inverse(q);
    // Both neighbours are expressed relative to q before the logarithm. For keys evenly spaced
    // about one axis the two logarithms cancel, and the control point is q itself.
    D3DXQUATERNION sum = Ln(Hamilton(inv, next)) + Ln(Hamilton(inv, prev));
    return Hamilton(q, Exp(sum * -0.25f));
}

}  // namespace

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t) {
    // Copies, since b may be negated and out may point at either input.
    D3DXQUATERNION a = *q1, b = *q2;
    float d = Dot(a, b);
    // q and -q are the same rotation: take the shorter arc.
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    // Plain linear weights serve when the inputs nearly coincide: sin θ would be close to zero
    // there, and a d rounded above 1 would make acos return NaN.
    float k0 = 1.0f - t, k1 = t;
    if (d < 1.0f - 1e-6f) {
        float theta = std::acos(d);
        float s = std::sin(theta);
        // For θ of 60 degrees and t = 0.5 both weights are sin 30 / sin 60 = 0.577. The result
        // isn't renormalized, so unit inputs are assumed.
        k0 = std::sin((1.0f - t) * theta) / s;
        k1 = std::sin(t * theta) / s;
    }
    *out = a * k0 + b * k1;
    return out;
}

D3DXQUATERNION* D3DXQuaternionSquad(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* a,
                                    const D3DXQUATERNION* b, const D3DXQUATERNION* c, float t) {
    D3DXQUATERNION outer, inner;
    // c is the key at the end of the segment; a and b are control points that only bend the path.
    D3DXQuaternionSlerp(&outer, q1, c, t);
    D3DXQuaternionSlerp(&inner, a, b, t);
    // The blend factor is 0 at both ends, so the curve meets the rotations of q1 and c exactly
    // there, and it peaks at 0.5 in the middle.
    return D3DXQuaternionSlerp(out, &outer, &inner, 2.0f * t * (1.0f - t));
}

void D3DXQuaternionSquadSetup(D3DXQUATERNION* aOut, D3DXQUATERNION* bOut, D3DXQUATERNION* cOut,
                              const D3DXQUATERNION* q0, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                              const D3DXQUATERNION* q3) {
    // |p + q| < |p - q| exactly when p·q < 0. Each key is put on its predecessor's side of the
    // sphere; q3 is compared with q2 after q2's own choice, so the chain stays on one side.
    D3DXQUATERNION k1 = *q1;
    // The segment runs from q1 to q2, with q0 and q3 only shaping it. The outputs go to
    // D3DXQuaternionSquad as a, b and c; cOut has to replace q2 there, because bOut was computed
    // from the possibly negated key.
    D3DXQUATERNION k0 = Dot(*q0, k1) < 0.0f ? -*q0 : *q0;
    D3DXQUATERNION k2 = Dot(k1, *q2) < 0.0f ? -*q2 : *q2;
    D3DXQUATERNION k3 = Dot(k2, *q3) < 0.0f ? -*q3 : *q3;
    *aOut = InnerPoint(k0, k1, k2);
    *bOut = InnerPoint(k1, k2, k3);
    *cOut = k2;
}
