// The palm trees: seven trees, their parts grouped by image.
#include <cmath>

#include "builders.h"

namespace meshgen {
namespace {

struct Tree {
    double x, z;    // base
    double height;  // crown height above the base at y = -9
    double leanX, leanZ;
    double turn;  // rotation of the fronds
};

// One palm: a leaning, tapering trunk (a 6 x 6 grid: five sides and the texture seam), seven
// broad fronds (3 x 9 grids), fourteen long narrow frond strips (2 x 22) and the crown canopy
// (an 8 x 33 grid). Each part's vertices and faces go into its attribute's list.
struct PalmParts {
    std::array<Mesh, 4> part;
};

void AddTree(PalmParts& out, const Tree& tree) {
    const double baseY = -9.0;
    auto trunkAt = [&](double t) {
        return Vec3{tree.x + tree.leanX * t * t, baseY + tree.height * t, tree.z + tree.leanZ * t * t};
    };
    const Vec3 top = trunkAt(1.0);
    // Trunk.
    {
        Mesh& m = out.part[0];
        const uint32_t first = uint32_t(m.vertices.size());
        for (int r = 0; r < 6; ++r) {
            const double t = r / 5.0, radius = 0.75 - 0.35 * t;
            const Vec3 c = trunkAt(t);
            for (int k = 0; k < 6; ++k) {
                const double a = 2 * kPi * k / 5 + tree.turn;
                m.AddVertex({c.x + radius * std::cos(a), c.y, c.z + radius * std::sin(a)},
                            {std::cos(a), 0, std::sin(a)}, k / 5.0, 4.0 * t);
            }
        }
        const size_t mark = m.faces.size();
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k) {
                const uint32_t a = first + r * 6 + k, b = a + 1, d = a + 6, e = d + 1;
                const double ang = 2 * kPi * (k + 0.5) / 5 + tree.turn;
                const Vec3 out{std::cos(ang), 0, std::sin(ang)};
                m.AddFace(a, b, e, out);
                m.AddFace(a, e, d, out);
            }
        m.SmoothNormals(mark, m.faces.size());
    }
    // A frond: `across` x `along` vertices from the crown outwards at heading `a`, rising then
    // drooping, folded along its midrib.
    auto frond = [&](Mesh& m, int across, int along, double a, double length, double width, double rise,
                     double droop) {
        const uint32_t first = uint32_t(m.vertices.size());
        const Vec3 dir{std::cos(a), 0, std::sin(a)}, side{-std::sin(a), 0, std::cos(a)};
        for (int j = 0; j < along; ++j) {
            const double t = j / double(along - 1);
            const double w = width * (0.25 + 0.75 * std::sin(kPi * std::min(1.0, 0.15 + 0.85 * t)));
            const Vec3 c = top + dir * (length * t) + Vec3{0, rise * t - droop * t * t, 0};
            for (int i = 0; i < across; ++i) {
                const double q = across == 1 ? 0 : i / double(across - 1) * 2 - 1;  // -1..1 across
                const double fold = 0.25 * width * (1 - std::abs(q));
                m.AddVertex(c + side * (q * w) + Vec3{0, fold, 0}, kUp, i / double(across - 1), t);
            }
        }
        const size_t mark = m.faces.size();
        GridFaces(m, first, across, along, kUp);
        m.SmoothNormals(mark, m.faces.size());
    };
    for (int k = 0; k < 7; ++k) frond(out.part[1], 3, 9, tree.turn + 2 * kPi * k / 7, 7.5, 1.6, 1.8, 5.0);
    for (int k = 0; k < 14; ++k)
        frond(out.part[2], 2, 22, tree.turn + 2 * kPi * (k + 0.5) / 14, 9.0 + 1.2 * std::sin(3.0 * k), 0.45,
              2.4 + 0.6 * std::cos(2.0 * k), 7.0);
    // Canopy: rings from the crown outwards, 33 around (32 sides and the seam), drooping.
    {
        Mesh& m = out.part[3];
        const uint32_t first = uint32_t(m.vertices.size());
        for (int r = 0; r < 8; ++r) {
            const double t = r / 7.0, radius = 0.4 + 5.0 * t;
            for (int k = 0; k < 33; ++k) {
                const double a = 2 * kPi * k / 32 + tree.turn;
                const double y = top.y + 1.2 - 3.2 * t * t + 0.35 * std::sin(8 * a) * t;
                m.AddVertex({top.x + radius * std::cos(a), y, top.z + radius * std::sin(a)}, kUp, k / 32.0,
                            t);
            }
        }
        const size_t mark = m.faces.size();
        GridFaces(m, first, 33, 8, kUp);
        m.SmoothNormals(mark, m.faces.size());
    }
}

}  // namespace

Mesh BuildPalms() {
    const Tree trees[7] = {
        {-109, -57, 24, 5.0, 2.0, 0.3}, {-99, -28, 27, -3.0, 4.0, 1.1}, {-88, 4, 25, 5.5, -2.0, 2.0},
        {-74, 33, 28, 4.0, 4.5, 0.7},   {-60, 61, 24, -4.0, 3.0, 1.7},  {-45, 84, 26, 5.5, 1.0, 2.6},
        {-97, 57, 23, -2.0, -5.0, 0.9},
    };
    PalmParts parts;
    std::array<std::vector<size_t>, 4> faceEnds, vertexEnds;
    for (const Tree& t : trees) {
        AddTree(parts, t);
        for (int a = 0; a < 4; ++a) {
            faceEnds[a].push_back(parts.part[a].faces.size());
            vertexEnds[a].push_back(parts.part[a].vertices.size());
        }
    }
    Mesh m;
    m.name = "Palm";
    // Grouped by attribute: seven trunks, then the broad fronds, the strips and the canopies.
    for (int a = 0; a < 4; ++a) {
        const Mesh& p = parts.part[a];
        const uint32_t base = uint32_t(m.vertices.size());
        size_t faceAt = 0, vertexAt = 0;
        for (int t = 0; t < 7; ++t) {
            const size_t faceMark = m.faces.size(), vertexMark = m.vertices.size();
            for (; vertexAt < vertexEnds[a][t]; ++vertexAt) m.vertices.push_back(p.vertices[vertexAt]);
            for (; faceAt < faceEnds[a][t]; ++faceAt)
                m.faces.push_back(
                    {p.faces[faceAt][0] + base, p.faces[faceAt][1] + base, p.faces[faceAt][2] + base});
            m.CloseRange(uint32_t(a), faceMark, vertexMark);
        }
    }
    FitToBounds(m, {-119.0, -9.0, -70.6}, {-29.1, 24.6, 98.6});
    m.SmoothNormals(0, m.faces.size());
    return m;
}

}  // namespace meshgen
