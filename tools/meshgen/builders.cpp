// Helpers shared by the mesh builders: small numerics, grids, stitching, boxes and fitting.
#include <algorithm>
#include <cmath>
#include <map>

#include "builders.h"

namespace meshgen {

// Works on faces from firstFace up to but not including lastFace. Each face adds its unit normal,
// so a large face weighs no more than a small one. Only vertices with the same index are smoothed
// together; vertices no face in the range uses keep their normals.
void Mesh::SmoothNormals(size_t firstFace, size_t lastFace) {
    std::map<uint32_t, Vec3> sum;
    for (size_t f = firstFace; f < lastFace; ++f) {
        const Vec3 n = Normalized(FaceNormal(f));
        for (uint32_t i : faces[f]) sum[i] = sum[i] + n;
    }
    for (const auto& [i, n] : sum) vertices[i].normal = Normalized(n);
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Expects f to change sign between lo and hi; the two end values only tell which way it crosses
// zero.
double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    const bool rising = f(hi) > f(lo);
    // A fixed 200 halvings take the interval down to the resolution of a double, so no tolerance
    // is needed.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        // On a rising f a negative value puts the root above mid; on a falling f a non-negative
        // one does.
        if ((f(mid) < 0) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Elimination with partial pivoting.
std::array<double, 4> Solve4(std::array<std::array<double, 5>, 4> m) {
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c])) p = r;
        std::swap(m[c], m[p]);
        // Clears the column above the pivot as well as below, so no back substitution is needed
        // and each unknown is one division at the end.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 5; ++k) m[r][k] -= f * m[c][k];
        }
    }
    return {m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3]};
}

void GridFaces(Mesh& m, uint32_t first, int columns, int rows, const Vec3& side) {
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // Vertices lie row after row: with first 0 and 3 columns, the first cell is a 0, b 1,
            // d 3, e 4.
            const uint32_t a = first + r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            m.AddFace(a, b, e, side);
            m.AddFace(a, e, d, side);
        }
}

// Both key lists must ascend on a common scale. Rows of 2 and 3 vertices give 2 + 3 - 2 = 3
// triangles.
void ZipRows(Mesh& m, const std::vector<uint32_t>& lower, const std::vector<double>& lowerKey,
             const std::vector<uint32_t>& upper, const std::vector<double>& upperKey, const Vec3& side) {
    size_t i = 0, j = 0;
    while (i + 1 < lower.size() || j + 1 < upper.size()) {
        // The size tests come first so that no key is read past its row's end; equal keys advance
        // the lower row.
        const bool advanceLower =
            j + 1 >= upper.size() || (i + 1 < lower.size() && lowerKey[i + 1] <= upperKey[j + 1]);
        if (advanceLower) {
            m.AddFace(lower[i], lower[i + 1], upper[j], side);
            ++i;
        } else {
            m.AddFace(lower[i], upper[j + 1], upper[j], side);
            ++j;
        }
    }
}

void AddBox(Mesh& m, const Vec3& lo, const Vec3& hi) {
    const Vec3 centre = (lo + hi) * 0.5;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Two axes across the face.
        const Vec3 t1 = std::abs(n.y) > 0 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 t2 = Cross(n, t1);
        const Vec3 half = (hi - lo) * 0.5;
        // Each component of dir is 1 or -1, picking hi or lo on that axis.
        auto corner = [&](double a, double b) {
            const Vec3 dir = n + t1 * a + t2 * b;
            return Vec3{centre.x + dir.x * half.x, centre.y + dir.y * half.y, centre.z + dir.z * half.z};
        };
        const uint32_t v0 = m.AddVertex(corner(-1, -1), n, 0, 0);
        const uint32_t v1 = m.AddVertex(corner(1, -1), n, 1, 0);
        const uint32_t v2 = m.AddVertex(corner(1, 1), n, 1, 1);
        const uint32_t v3 = m.AddVertex(corner(-1, 1), n, 0, 1);
        m.AddFace(v0, v1, v2, n);
        m.AddFace(v0, v2, v3, n);
    }
}

// The shaft box: a cube of half-size 10, four vertices per face, each face's texture 0 to 1.

void FitToBounds(Mesh& m, const Vec3& lo, const Vec3& hi) {
    Vec3 mn{1e30, 1e30, 1e30}, mx{-1e30, -1e30, -1e30};
    for (const auto& v : m.vertices) {
        mn = {std::min(mn.x, v.position.x), std::min(mn.y, v.position.y), std::min(mn.z, v.position.z)};
        mx = {std::max(mx.x, v.position.x), std::max(mx.y, v.position.y), std::max(mx.z, v.position.z)};
    }
    // Each axis is scaled on its own, so proportions can change; normals are left alone. Fitting
    // 2..6 to 0..1 moves 3 to 0.25.
    for (auto& v : m.vertices) {
        v.position.x = lo.x + (v.position.x - mn.x) * (hi.x - lo.x) / (mx.x - mn.x);
        v.position.y = lo.y + (v.position.y - mn.y) * (hi.y - lo.y) / (mx.y - mn.y);
        v.position.z = lo.z + (v.position.z - mn.z) * (hi.z - lo.z) / (mx.z - mn.z);
    }
}

}  // namespace meshgen
