// Row-vector matrix helpers, in the convention of the file's frame matrices.
#include "model.h"

namespace modelgen {

// With row vectors, a * b applies a first and then b. The result is built in its own matrix, so
// the target may also be an operand.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

Mat4 Translation(Vec3 t) {
    Mat4 r;
    r(3, 0) = t.x, r(3, 1) = t.y, r(3, 2) = t.z;
    return r;
}

Mat4 RotationX(float a) {
    Mat4 r;
    const float c = std::cos(a), s = std::sin(a);
    // A positive angle turns y toward z: at a quarter turn row 1 becomes (0, 0, 1).
    r(1, 1) = c, r(1, 2) = s, r(2, 1) = -s, r(2, 2) = c;
    return r;
}

Mat4 RotationY(float a) {
    Mat4 r;
    const float c = std::cos(a), s = std::sin(a);
    r(0, 0) = c, r(0, 2) = -s, r(2, 0) = s, r(2, 2) = c;
    return r;
}

Mat4 RotationZ(float a) {
    Mat4 r;
    const float c = std::cos(a), s = std::sin(a);
    r(0, 0) = c, r(0, 1) = s, r(1, 0) = -s, r(1, 1) = c;
    return r;
}

Mat4 FromAxes(Vec3 x, Vec3 y, Vec3 z, Vec3 o) {
    Mat4 r;
    const Vec3 rows[4] = {x, y, z, o};
    for (int i = 0; i < 4; ++i) r(i, 0) = rows[i].x, r(i, 1) = rows[i].y, r(i, 2) = rows[i].z;
    return r;
}

// The transpose undoes the rotation only while the three axes are orthonormal; scale or shear
// would give a wrong inverse.
Mat4 InverseRigid(const Mat4& a) {
    Mat4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = a(j, i);
    // Reads the transposed rows, so it must follow the loop above. A quarter turn about z with
    // origin (5, 0, 0) gives the last row (0, 5, 0).
    for (int j = 0; j < 3; ++j) r(3, j) = -(a(3, 0) * r(0, j) + a(3, 1) * r(1, j) + a(3, 2) * r(2, j));
    return r;
}

Vec3 TransformPoint(Vec3 p, const Mat4& m) {
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0), p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

// Leaves out the origin row, so directions turn but do not move.
Vec3 TransformVector(Vec3 v, const Mat4& m) {
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
}

Vec3 Origin(const Mat4& m) { return {m(3, 0), m(3, 1), m(3, 2)}; }

}  // namespace modelgen
