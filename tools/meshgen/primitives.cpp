// The sky dome, the sphere and the shaft box.
#include <algorithm>
#include <cmath>
#include <map>

#include "builders.h"

namespace meshgen {

// The sky dome: an open hemisphere of radius 300 seen from inside; a rim of 30 vertices, 22
// rings of fewer vertices towards the top and the apex, each ring zipped to the next.
Mesh BuildSkyDome() {
    Mesh m;
    m.name = "SkyDome";
    constexpr double radius = 300;
    const std::vector<int> counts = {30, 24, 20, 16, 13, 12, 10, 8, 7, 6, 6, 5,
                                     5,  4,  4,  4,  3,  3,  3,  3, 3, 3, 3};
    const int levels = int(counts.size());  // the apex is level `levels`
    std::vector<std::vector<uint32_t>> ids(levels);
    std::vector<std::vector<double>> keys(levels);
    auto uvOf = [&](const Vec3& p, double& u, double& v) {
        const double r = std::acos(std::clamp(p.y / radius, -1.0, 1.0)) / kPi, a = std::atan2(p.x, p.z);
        u = 0.5 + r * std::sin(a);
        v = 0.5 + r * std::cos(a);
    };
    // Seen from above, each ring must lie inside the polygon of the ring below it, or the zipped
    // bands fold over: a ring of fewer vertices stays within the lower one's inner radius, a
    // ring of as many turns with it. Within that, the rings are spread as evenly as they can be
    // with the top ring at 87 degrees.
    auto elevations = [&](double gap) {
        std::vector<double> e = {0};
        for (int k = 1; k < levels; ++k) {
            const double inner = counts[k] == counts[k - 1] ? 1.0 : std::cos(kPi / counts[k - 1]);
            e.push_back(std::max(e.back() + gap, std::acos(std::cos(e.back()) * inner * 0.99)));
        }
        return e;
    };
    const double highest = 87.0 * kPi / 180;
    const std::vector<double> elevation =
        elevations(Bisect([&](double gap) { return elevations(gap).back() - highest; }, 0, highest / levels));
    double offset = 0;
    for (int k = 0; k < levels; ++k) {
        if (k > 0 && counts[k] != counts[k - 1]) offset += 0.37;
        for (int j = 0; j <= counts[k]; ++j) {
            const double a = offset + 2 * kPi * j / counts[k];
            keys[k].push_back(a);
            if (j == counts[k]) {
                ids[k].push_back(ids[k][0]);  // the closing vertex of the loop
                continue;
            }
            const Vec3 p{radius * std::cos(elevation[k]) * std::sin(a), radius * std::sin(elevation[k]),
                         radius * std::cos(elevation[k]) * std::cos(a)};
            double u, v;
            uvOf(p, u, v);
            ids[k].push_back(m.AddVertex(p, Normalized(p) * -1.0, u, v));
        }
    }
    const uint32_t apex = m.AddVertex({0, radius, 0}, kDown, 0.5, 0.5);
    for (int k = 0; k + 1 < levels; ++k) {
        // Each band's faces look towards the centre.
        const size_t mark = m.faces.size();
        ZipRows(m, ids[k], keys[k], ids[k + 1], keys[k + 1], kUp);
        for (size_t f = mark; f < m.faces.size(); ++f) {
            auto& t = m.faces[f];
            const Vec3 c =
                (m.vertices[t[0]].position + m.vertices[t[1]].position + m.vertices[t[2]].position) *
                (1.0 / 3);
            if (Dot(m.FaceNormal(f), c) > 0) std::swap(t[1], t[2]);
        }
    }
    const auto& top = ids[levels - 1];
    for (int j = 0; j < counts[levels - 1]; ++j) m.AddFace(top[j], top[j + 1], apex, kDown);
    m.ranges.push_back({0, kEmpty, 0, kEmpty, 0});
    m.ranges.push_back({1, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

// The sand: an 8 x 11 grid whose rows follow the waterline (row 5 is the waterline itself), from
// the deep sea floor to the dunes; its columns meet the shore-wave strip's points.

// The shaft box: a cube of half-size 10, four vertices per face, each face's texture 0 to 1.
Mesh BuildShaftBox() {
    Mesh m;
    m.name = "ShaftBox";
    AddBox(m, {-10, -10, -10}, {10, 10, 10});
    m.ranges.push_back({0, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

// The sphere: an icosahedron subdivided twice onto the unit sphere, seen from inside.
Mesh BuildSphere() {
    Mesh m;
    m.name = "Sphere";
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec3> p = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& v : p) v = Normalized(v);
    std::vector<std::array<uint32_t, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < 2; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
        auto mid = [&](uint32_t a, uint32_t b) {
            const auto key = std::minmax(a, b);
            auto it = midpoints.find(key);
            if (it != midpoints.end()) return it->second;
            p.push_back(Normalized((p[a] + p[b]) * 0.5));
            return midpoints[key] = uint32_t(p.size() - 1);
        };
        std::vector<std::array<uint32_t, 3>> next;
        for (const auto& tri : f) {
            const uint32_t ab = mid(tri[0], tri[1]), bc = mid(tri[1], tri[2]), ca = mid(tri[2], tri[0]);
            next.push_back({tri[0], ab, ca});
            next.push_back({tri[1], bc, ab});
            next.push_back({tri[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f = next;
    }
    for (const Vec3& v : p) m.AddVertex(v, v * -1.0, v.x >= 0 ? 1 : 0, v.y >= 0 ? 1 : 0);
    for (const auto& tri : f) {
        const Vec3 c = (p[tri[0]] + p[tri[1]] + p[tri[2]]) * (-1.0 / 3);
        m.AddFace(tri[0], tri[1], tri[2], c);
    }
    m.ranges.push_back({0, kEmpty, 0, kEmpty, 0});
    m.ranges.push_back({1, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

}  // namespace meshgen
