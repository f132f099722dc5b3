// Geometry queries on the static scenery records for tests: the height of a mesh's up- or
// down-facing surface under a point, and whether a point lies inside one of a mesh's parts.
#pragma once

#include <d3dx9.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "MeshRecord.h"

namespace scenery {

inline D3DXVECTOR3 VertexPosition(const MeshRecord& r, uint32_t i) {
    const auto* p = reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.vertices) + size_t(i) * r.stride);
    return {p[0], p[1], p[2]};
}

// A face's corners taken through `world` (a scale and a translation: the scenery's placements).
struct Triangle {
    D3DXVECTOR3 a, b, c;
};
inline Triangle Face(const MeshRecord& r, uint32_t f, const D3DXMATRIX& world) {
    Triangle t;
    D3DXVECTOR3* corners[3] = {&t.a, &t.b, &t.c};
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR3 p = VertexPosition(r, r.indices[f * 3 + k]);
        D3DXVec3TransformCoord(corners[k], &p, &world);
    }
    return t;
}
inline D3DXVECTOR3 FaceNormal(const Triangle& t) {
    const D3DXVECTOR3 e1 = t.b - t.a, e2 = t.c - t.a;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return n;
}

// Height at (x, z) of the triangle seen from above, or nothing when (x, z) is outside it.
inline std::optional<float> HeightOn(const Triangle& t, float x, float z) {
    const double det = double(t.b.x - t.a.x) * (t.c.z - t.a.z) - double(t.c.x - t.a.x) * (t.b.z - t.a.z);
    if (std::fabs(det) < 1e-9) return std::nullopt;
    const double l1 = ((x - t.a.x) * double(t.c.z - t.a.z) - double(t.c.x - t.a.x) * (z - t.a.z)) / det;
    const double l2 = (double(t.b.x - t.a.x) * (z - t.a.z) - (x - t.a.x) * double(t.b.z - t.a.z)) / det;
    if (l1 < -1e-6 || l2 < -1e-6 || l1 + l2 > 1 + 1e-6) return std::nullopt;
    return float(t.a.y + l1 * (t.b.y - t.a.y) + l2 * (t.c.y - t.a.y));
}

// Highest point at (x, z) of the record's faces that face up (`facing` +1) or down (-1), in
// world space; nothing when no such face lies over or under the point.
inline std::optional<float> SurfaceAt(const MeshRecord& r, float x, float z, int facing,
                                      const D3DXMATRIX& world) {
    std::optional<float> best;
    for (int32_t f = 0; f < r.indexCount; ++f) {
        const Triangle t = Face(r, uint32_t(f), world);
        if (FaceNormal(t).y * float(facing) < 0.2f) continue;
        if (const auto h = HeightOn(t, x, z); h && (!best || *h > *best)) best = h;
    }
    return best;
}

inline D3DXMATRIX Placement(const D3DXVECTOR3& position, float scale) {
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    return s * t;
}

inline D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Whether p lies inside the solid that one range's faces enclose: the faces a ray from p crosses,
// counted; odd is inside. The ray leans off the axes so it meets no box edge or face plane.
inline bool InsidePart(const MeshRecord& r, const D3DXATTRIBUTERANGE& range, const D3DXMATRIX& world,
                       const D3DXVECTOR3& p) {
    const D3DXVECTOR3 dir(0.0137f, 0.0071f, 1.0f);
    int crossings = 0;
    for (uint32_t f = range.FaceStart; f < range.FaceStart + range.FaceCount; ++f) {
        const Triangle t = Face(r, f, world);
        // Moller-Trumbore.
        const D3DXVECTOR3 e1 = t.b - t.a, e2 = t.c - t.a;
        D3DXVECTOR3 h, q;
        D3DXVec3Cross(&h, &dir, &e2);
        const float det = D3DXVec3Dot(&e1, &h);
        if (std::fabs(det) < 1e-12f) continue;
        const D3DXVECTOR3 s = p - t.a;
        const float u = D3DXVec3Dot(&s, &h) / det;
        if (u < 0 || u > 1) continue;
        D3DXVec3Cross(&q, &s, &e1);
        const float v = D3DXVec3Dot(&dir, &q) / det;
        if (v < 0 || u + v > 1) continue;
        if (D3DXVec3Dot(&e2, &q) / det > 0) ++crossings;
    }
    return crossings % 2 == 1;
}

}  // namespace scenery
