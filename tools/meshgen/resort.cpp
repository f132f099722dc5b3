// The shore buildings: a small resort of flat boxes, one vaulted roof and pitched roofs.
#include <algorithm>
#include <cmath>

#include "builders.h"

namespace meshgen {

// A small resort on a terrace: a hotel block of five floors with balconies under a vaulted
// roof, a side wing, seven bungalows with low pitched roofs, a pool, umbrellas, loungers, walls
// and planters. Parts are listed as subsets; the vault's subset stands among the hotel's.
// The terrace's foot is buried and its top stands just above the sand. The seaward half is an
// open deck of low, flat-topped things, the tall blocks and the bungalows stand behind and beside
// the beach eye on the terrace (object (-6.5, 5.6, 5.7)): looking out to sea into the sun, that
// eye sees their sunlit tops rather than their shaded backs.
Mesh BuildResort(const Mesh& sand) {
    Mesh m;
    m.name = "ShoreBuildings";
    m.positionNormalOnly = true;
    struct Part {
        uint32_t attrib;
        size_t faceMark, vertexMark, faceEnd, vertexEnd;
    };
    std::vector<Part> parts;
    size_t fm = 0, vm = 0;
    auto begin = [&] {
        fm = m.faces.size();
        vm = m.vertices.size();
    };
    auto end = [&](uint32_t attrib) { parts.push_back({attrib, fm, vm, m.faces.size(), m.vertices.size()}); };
    // Object-space height of the terrace top: a little above the highest sand under its corners
    // and centre.
    auto objectY = [](double worldY) { return (worldY - kResortY) / kResortScale; };
    double sandTop = -1e30;
    for (const double x : {-8.5, 0.5, 9.5})
        for (const double z : {-6.2, 3.2, 12.6})
            sandTop = std::max(sandTop, SandHeight(sand, kResortX + kResortScale * x, kResortZ + kResortScale * z));
    const double ground = objectY(sandTop) + 0.1;
    // Terrace.
    begin();
    AddBox(m, {-8.5, -0.26, -6.2}, {9.5, ground, 12.6});
    end(0);
    // Hotel: five floors, each with a balcony slab on the sea side.
    for (int f = 0; f < 5; ++f) {
        begin();
        const double y0 = ground + 2.0 * f, y1 = y0 + 2.0;
        AddBox(m, {-2.0, y0, 5.0}, {6.0, y1, 11.0});
        AddBox(m, {-1.8, y0 + 0.9, 4.2}, {5.8, y0 + 1.05, 5.0});
        end(0);
    }
    // Wing: three floors.
    for (int f = 0; f < 3; ++f) {
        begin();
        const double y0 = ground + 2.0 * f;
        AddBox(m, {-7.2, y0, 6.8}, {-2.0, y0 + 2.0, 10.2});
        end(0);
    }
    // Bungalows, in a row along the east side.
    const double bx[7] = {6.6, 6.6, 6.6, 6.6, 6.6, 6.6, 6.6},
                 bz[7] = {-2.0, -0.1, 1.8, 3.7, 5.6, 7.5, 9.4};
    for (int b = 0; b < 7; ++b) {
        begin();
        AddBox(m, {bx[b], ground, bz[b]}, {bx[b] + 1.8, ground + 1.6, bz[b] + 1.6});
        end(0);
    }
    // Pool: rim and water.
    begin();
    AddBox(m, {0.5, ground, -1.6}, {3.9, ground + 0.3, -1.3});
    AddBox(m, {0.5, ground, 2.1}, {3.9, ground + 0.3, 2.4});
    AddBox(m, {0.2, ground, -1.6}, {0.5, ground + 0.3, 2.4});
    AddBox(m, {3.9, ground, -1.6}, {4.2, ground + 0.3, 2.4});
    end(0);
    begin();
    AddBox(m, {0.5, ground, -1.3}, {3.9, ground + 0.1, 2.1});
    end(0);
    // Umbrellas: pole and shade.
    const double ux[6] = {-6.5, -4.5, -2.5, -0.5, 2.0, 4.5}, uz[6] = {1.0, -1.5, 1.5, -4.0, -4.5, -3.5};
    for (int u = 0; u < 6; ++u) {
        begin();
        AddBox(m, {ux[u] - 0.06, ground, uz[u] - 0.06}, {ux[u] + 0.06, ground + 1.7, uz[u] + 0.06});
        AddBox(m, {ux[u] - 0.7, ground + 1.7, uz[u] - 0.7}, {ux[u] + 0.7, ground + 1.85, uz[u] + 0.7});
        end(0);
    }
    // Loungers, two rows of four.
    for (int row = 0; row < 2; ++row) {
        begin();
        for (int k = 0; k < 4; ++k) {
            const double x = -6.8 + 1.1 * k + 8.0 * row, z = 2.8 - 0.3 * row;
            AddBox(m, {x, ground, z}, {x + 0.5, ground + 0.3, z + 1.5});
        }
        end(0);
    }
    // Walls around the terrace's back, each its own part.
    const Vec3 walls[4][2] = {{{-8.5, ground, 12.2}, {9.5, ground + 0.96, 12.6}},
                              {{-8.5, ground, -6.2}, {-8.1, ground + 0.96, 12.2}},
                              {{9.1, ground, -6.2}, {9.5, ground + 0.96, 12.2}},
                              {{-2.0, ground, 11.0}, {6.0, ground + 0.66, 11.6}}};
    for (const auto& w : walls) {
        begin();
        AddBox(m, w[0], w[1]);
        end(0);
    }
    // Planters, two parts of two: behind the wing, and at the deck's seaward corner.
    for (int pair = 0; pair < 2; ++pair) {
        begin();
        for (int k = 0; k < 2; ++k) {
            const double x = pair == 0 ? -7.0 + 1.6 * k : 6.6 + 1.6 * k, z = pair == 0 ? 10.4 : -5.4;
            AddBox(m, {x, ground, z}, {x + 0.8, ground + 0.6, z + 0.8});
        }
        end(0);
    }
    // The hotel's vaulted roof: a smooth 13 x 29 grid, 13 across the vault and 29 along it.
    begin();
    {
        const uint32_t first = uint32_t(m.vertices.size());
        const double y0 = ground + 10.0, rise = 13.76 - y0;
        for (int j = 0; j < 29; ++j)
            for (int i = 0; i < 13; ++i) {
                const double a = kPi * i / 12;  // 0..pi across z 11..5
                const double x = -2.0 + 8.0 * j / 28, z = 8.0 + 3.0 * std::cos(a),
                             y = y0 + rise * std::sin(a);
                m.AddVertex({x, y, z}, kUp, 0, 0);
            }
        for (int j = 0; j < 28; ++j)
            for (int i = 0; i < 12; ++i) {
                const uint32_t a = first + j * 13 + i, b = a + 1, d = a + 13, e = d + 1;
                const double ang = kPi * (i + 0.5) / 12;
                const Vec3 out{0, std::sin(ang), std::cos(ang)};
                m.AddFace(a, b, e, out);
                m.AddFace(a, e, d, out);
            }
        m.SmoothNormals(fm, m.faces.size());
    }
    end(1);
    // Bungalow roofs: 42 loose triangles, two gables and two slopes of two each per roof. The
    // slopes rise 15 degrees, less than the sun's 30, so the landward slope is lit too.
    begin();
    for (int b = 0; b < 7; ++b) {
        const double x0 = bx[b] - 0.1, x1 = bx[b] + 1.9, z0 = bz[b] - 0.1, z1 = bz[b] + 1.7,
                     zm = 0.5 * (z0 + z1);
        const double y = ground + 1.6, ridge = y + 0.25;
        auto tri = [&](Vec3 p, Vec3 q, Vec3 r, Vec3 side) {
            const Vec3 n = Normalized(Cross(q - p, r - p));
            const Vec3 face = Dot(n, side) < 0 ? n * -1.0 : n;
            const uint32_t i = m.AddVertex(p, face, 0, 0), j = m.AddVertex(q, face, 0, 0),
                           k = m.AddVertex(r, face, 0, 0);
            m.AddFace(i, j, k, face);
        };
        tri({x0, y, z0}, {x0, y, z1}, {x0, ridge, zm}, {-1, 0, 0});
        tri({x1, y, z0}, {x1, y, z1}, {x1, ridge, zm}, {1, 0, 0});
        tri({x0, y, z0}, {x1, y, z0}, {x1, ridge, zm}, {0, 1, -1});
        tri({x0, y, z0}, {x1, ridge, zm}, {x0, ridge, zm}, {0, 1, -1});
        tri({x0, y, z1}, {x1, y, z1}, {x1, ridge, zm}, {0, 1, 1});
        tri({x0, y, z1}, {x1, ridge, zm}, {x0, ridge, zm}, {0, 1, 1});
    }
    end(1);
    // The subset table: the hotel's parts, then its roof (listed before the wing although its
    // faces come later), then the rest in face order.
    std::vector<size_t> order;
    for (size_t k = 0; k <= 5; ++k) order.push_back(k);
    order.push_back(parts.size() - 2);
    for (size_t k = 6; k + 2 < parts.size(); ++k) order.push_back(k);
    order.push_back(parts.size() - 1);
    for (size_t k : order) {
        const Part& p = parts[k];
        m.ranges.push_back({p.attrib, uint32_t(p.faceMark), uint32_t(p.faceEnd - p.faceMark),
                            uint32_t(p.vertexMark), uint32_t(p.vertexEnd - p.vertexMark)});
    }
    return m;
}

}  // namespace meshgen
