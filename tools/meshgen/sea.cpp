// The sea surface and the wave strip: flat grids at y = 0 seen from above.
#include <cmath>

#include "builders.h"

namespace meshgen {
namespace {

// The sea: 38 flat patches in four rings of detail. Each patch is a grid of its own with a
// texture offset of its own; one patch carries one extra vertex on its border (three
// triangles in that cell), which makes the odd triangle count.
struct Patch {
    double x0, x1, z0, z1;
    int nx, nz;
};

std::vector<Patch> SeaPatches() {
    std::vector<Patch> p;
    // Outer ring (cells of 135 to 185) around x -120..240, z -170..101.
    p.push_back({-271.9, -120, -323.4, -170, 1, 1});
    p.push_back({-120, 60, -323.4, -170, 1, 1});
    p.push_back({60, 240, -323.4, -170, 1, 1});
    p.push_back({240, 417.5, -323.4, -170, 1, 1});
    p.push_back({-271.9, -120, -170, 101, 1, 2});
    p.push_back({240, 417.5, -170, 101, 1, 2});
    p.push_back({-271.9, -120, 101, 240.6, 1, 1});
    p.push_back({-120, 240, 101, 240.6, 2, 1});
    p.push_back({240, 417.5, 101, 240.6, 1, 1});
    // Middle ring (25 to 80) around the surf zone x -50..75, z -49..66.
    p.push_back({-120, -50, -170, -49, 2, 3});
    for (int k = 0; k < 3; ++k)
        p.push_back({-50 + 125.0 * k / 3, -50 + 125.0 * (k + 1) / 3, -170, -49, 1, 3});
    p.push_back({75, 240, -170, -49, 3, 3});
    p.push_back({-120, -50, -49, 8.5, 2, 1});
    p.push_back({-120, -50, 8.5, 66, 2, 1});
    p.push_back({75, 240, -49, 8.5, 3, 1});
    p.push_back({75, 240, 8.5, 66, 3, 1});
    p.push_back({-120, -50, 66, 101, 2, 1});
    for (int k = 0; k < 3; ++k) p.push_back({-50 + 125.0 * k / 3, -50 + 125.0 * (k + 1) / 3, 66, 101, 1, 1});
    p.push_back({75, 240, 66, 101, 3, 1});
    // The surf zone, seaward to landward: bands of inner patches (cells of 5 to 12) between
    // the seven core patches (cells of 1.22 across the crests).
    constexpr int innerColumns[8] = {17, 17, 17, 16, 16, 17, 17, 17};
    constexpr int coreColumns[7] = {101, 101, 101, 101, 102, 101, 101};
    constexpr int coreRows[7] = {6, 9, 10, 10, 9, 6, 6};
    constexpr double coreCell = 1.22;
    const double innerHeight = (115.0 - 56 * coreCell) / 8;
    double z = -49;
    std::vector<Patch> inner, core;
    for (int k = 0; k < 8; ++k) {
        inner.push_back({-50, 75, z, z + innerHeight, innerColumns[k], 1});
        z += innerHeight;
        if (k < 7) {
            core.push_back({-50, 75, z, z + coreRows[k] * coreCell, coreColumns[k], coreRows[k]});
            z += coreRows[k] * coreCell;
        }
    }
    p.insert(p.end(), inner.begin(), inner.end());
    p.insert(p.end(), core.begin(), core.end());
    return p;
}

}  // namespace

Mesh BuildSea() {
    Mesh m;
    m.name = "Sea";
    const auto patches = SeaPatches();
    for (size_t k = 0; k < patches.size(); ++k) {
        const Patch& p = patches[k];
        const size_t faceMark = m.faces.size(), vertexMark = m.vertices.size();
        const double ou = std::fmod(0.37 * k, 1.0), ov = std::fmod(0.61 * k, 1.0);
        auto add = [&](double x, double z) {
            return m.AddVertex({x, 0, z}, kUp, 0.17 * x + ou, -0.18 * z + ov);
        };
        for (int r = 0; r <= p.nz; ++r)
            for (int c = 0; c <= p.nx; ++c)
                add(Lerp(p.x0, p.x1, double(c) / p.nx), Lerp(p.z0, p.z1, double(r) / p.nz));
        const uint32_t b = uint32_t(vertexMark);
        const int columns = p.nx + 1;
        // One middle patch (cells of 55 x 57.5) stitches its last cell to a midpoint on its x1 edge:
        // three triangles there, the one odd triangle of the sea.
        const bool stitched = k == 16;
        for (int r = 0; r < p.nz; ++r)
            for (int c = 0; c < p.nx; ++c) {
                const uint32_t a = b + r * columns + c, e = a + 1, d = a + columns, g = d + 1;
                if (stitched && r == 0 && c == p.nx - 1) {
                    const uint32_t mid = add(p.x1, 0.5 * (p.z0 + p.z1));
                    m.AddFace(a, e, mid, kUp);
                    m.AddFace(a, mid, g, kUp);
                    m.AddFace(a, g, d, kUp);
                } else {
                    m.AddFace(a, e, g, kUp);
                    m.AddFace(a, g, d, kUp);
                }
            }
        m.CloseRange(5, faceMark, vertexMark);
    }
    return m;
}

// The wave strip: 22 rows across x -64..48, finest where the crest forms; neighbouring rows of
// different spacing are stitched. Its last cell of the z 6..7 band is covered by both diagonals,
// two real triangles over the planar 1708.
Mesh BuildWaveStrip() {
    Mesh m;
    m.name = "WaveStrip";
    struct Row {
        double z, step;
    };
    std::vector<Row> rows = {{-10, 8}, {-8, 8}, {-6, 8}, {-4, 4}, {-3, 4}, {-2, 4}, {-1, 4}};
    for (int k = 0; k <= 10; ++k) rows.push_back({0.5 * k, 2});
    for (double z : {6.0, 7.0, 8.0}) rows.push_back({z, 4});
    rows.push_back({10, 8});
    std::vector<std::vector<uint32_t>> ids(rows.size());
    std::vector<std::vector<double>> keys(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (double x = -64; x <= 48 + 1e-9; x += rows[r].step) {
            ids[r].push_back(m.AddVertex({x, 0, rows[r].z}, kUp, 0.05 * x + 0.5, (rows[r].z + 10) / 20));
            keys[r].push_back(x);
        }
    for (size_t r = 0; r + 1 < rows.size(); ++r) ZipRows(m, ids[r], keys[r], ids[r + 1], keys[r + 1], kUp);
    const auto& r6 = ids[18];
    const auto& r7 = ids[19];
    const size_t last = r6.size() - 1;
    m.AddFace(r6[last - 1], r6[last], r7[last], kUp);
    m.AddFace(r6[last - 1], r7[last], r7[last - 1], kUp);
    m.ranges.push_back({0, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

}  // namespace meshgen
