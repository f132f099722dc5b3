// The shore: one waterline shared by the sand, the shore-wave strip and the sea box, so the
// three meshes agree where the beach meets the water.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "builders.h"

namespace meshgen {
namespace {

// Shore coordinates: s along the shore, d across it (positive towards the land, -x/+z). The
// waterline is d = 0; it curves landwards into a shallow bay around the surf zone.
struct Shore {
    double ax, az;  // along-shore unit direction
    double nx, nz;  // towards the land
    double ox = -67.0, oz = -37.2;

    static double Bay(double s) { return 12.0 * std::exp(-std::pow((s - 136.0) / 80.0, 2)); }
    double X(double s, double d) const { return ox + ax * s + nx * (d + Bay(s)); }
    double Z(double s, double d) const { return oz + az * s + nz * (d + Bay(s)); }
    Vec3 At(double s, double d, double y = 0) const { return {X(s, d), y, Z(s, d)}; }
};

// The shore-wave strip's rows: centre row at d = centre, land row at centre + width / 2.
struct StripPlacement {
    double s0, s1, centre, width;
};

constexpr double kStripWidth = 8.0;

// The shore-wave strip's ends, offset and the shore direction are solved so that the strip of
// the chosen width spans exactly its bounds: x -67.0..149.3, z -37.2..129.8.
StripPlacement SolveStrip(Shore& shore) {
    auto solveFor = [&](double angle) {
        shore.ax = std::cos(angle);
        shore.az = std::sin(angle);
        shore.nx = -shore.az;
        shore.nz = shore.ax;
        double s0 = 0, s1 = 270, centre = 0, width = 0;
        for (int it = 0; it < 40; ++it) {
            const double b0 = Shore::Bay(s0), b1 = Shore::Bay(s1);
            // Start: x least on the land row, z least on the sea row; end: the other way round.
            const auto r =
                Solve4({{{shore.ax, 0, shore.nx, shore.nx / 2, -67.0 - shore.ox - shore.nx * b0},
                         {shore.az, 0, shore.nz, -shore.nz / 2, -37.2 - shore.oz - shore.nz * b0},
                         {0, shore.ax, shore.nx, -shore.nx / 2, 149.3 - shore.ox - shore.nx * b1},
                         {0, shore.az, shore.nz, shore.nz / 2, 129.8 - shore.oz - shore.nz * b1}}});
            s0 = r[0], s1 = r[1], centre = r[2], width = r[3];
        }
        return StripPlacement{s0, s1, centre, width};
    };
    const double chord = std::atan2(167.0, 216.3);
    const double angle =
        Bisect([&](double a) { return solveFor(a).width - kStripWidth; }, chord - 0.3, chord);
    return solveFor(angle);
}

// The sand: an 8 x 11 grid whose rows follow the waterline (row 5 is the waterline itself), from
// the deep sea floor to the dunes; its columns meet the shore-wave strip's points.
struct Sand {
    Mesh mesh;
    std::array<double, 8> rowD{};
    std::array<std::array<double, 11>, 8> s{};  // along-shore position of each vertex
};

constexpr double kSandXMin = -282.2, kSandXMax = 467.5, kSandZMin = -471.6, kSandZMax = 327.5;

Sand BuildSand(const Shore& shore, const StripPlacement& strip) {
    Sand sand;
    Mesh& m = sand.mesh;
    m.name = "Sand";
    sand.rowD = {-460, -300, -150, -60, -12, 0, 60, 205};
    const double d0 = sand.rowD[0], d1 = sand.rowD[7];
    // The four corners give the four bounds; the columns slant between them.
    const double sSeaStart = Bisect([&](double s) { return shore.Z(s, d0) - kSandZMin; }, -1000, 1000);
    const double sSeaEnd = Bisect([&](double s) { return shore.X(s, d0) - kSandXMax; }, -1000, 1000);
    const double sLandStart = Bisect([&](double s) { return shore.X(s, d1) - kSandXMin; }, -1000, 1000);
    const double sLandEnd = Bisect([&](double s) { return shore.Z(s, d1) - kSandZMax; }, -1000, 1000);
    const double slopeStart = (sLandStart - sSeaStart) / (d1 - d0),
                 slopeEnd = (sLandEnd - sSeaEnd) / (d1 - d0);
    std::array<double, 11> atWaterline{};
    atWaterline[0] = sSeaStart - slopeStart * d0;
    atWaterline[10] = sSeaEnd - slopeEnd * d0;
    for (int i = 1; i < 10; ++i) atWaterline[i] = Lerp(strip.s0, strip.s1, i / 10.0);
    // Heights of each row; the sea floor is deepest at the start of the far row and the dunes
    // peak once in the last row. The floor drops to 3 a dozen units out, so the under-water eye
    // (17 units out, 2.8 down) stays well above it.
    constexpr double rowHeight[8] = {0, -30, -20, -8, -3.0, 0, 0.3, 0};
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 11; ++i) {
            const double f = (atWaterline[i] - atWaterline[0]) / (atWaterline[10] - atWaterline[0]);
            const double slope = Lerp(slopeStart, slopeEnd, f);
            const double s = atWaterline[i] + slope * sand.rowD[j];
            sand.s[j][i] = s;
            double h = rowHeight[j];
            if (j == 0) h = -41.6 + 5.3 * SmoothStep(0, 7, i);
            if (j == 1 || j == 2) h += 2.0 * std::sin(1.7 * i + j);
            if (j == 3) h += 0.8 * std::sin(2.3 * i);
            if (j == 7) h = 8.1 - 2.4 * (1 - std::cos(0.9 * (i - 4))) * 0.5 - 0.3 * std::abs(i - 4) / 6;
            const Vec3 p = shore.At(s, sand.rowD[j], h);
            m.AddVertex(p, kUp, 0.1 * p.x, -0.11 * p.z);
        }
    GridFaces(m, 0, 11, 8, kUp);
    m.SmoothNormals(0, m.faces.size());
    m.ranges.push_back({4, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return sand;
}


// The shore-wave strip: three rows of eleven along the waterline, v = 1 on the land side.
Mesh BuildShoreWaves(const Shore& shore, const StripPlacement& strip) {
    Mesh m;
    m.name = "ShoreWave";
    constexpr double rowV[3] = {1, 0.5, 0};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i <= 10; ++i)
            m.AddVertex(
                shore.At(Lerp(strip.s0, strip.s1, i / 10.0), strip.centre + (0.5 - r * 0.5) * strip.width),
                kUp, i / 10.0, rowV[r]);
    GridFaces(m, 0, 11, 3, kUp);
    m.ranges.push_back({3, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

// The sea box: the water between the sea surface and the sea floor, seaward of the waterline.
// A 7 x 7 top grid at y = 0 and a 7 x 7 bottom grid on the sand under it, joined by a wall
// along their 24-vertex boundary loops.
Mesh BuildSeaBox(const Shore& shore, const Sand& sand) {
    Mesh m;
    m.name = "SeaBox";
    constexpr double shoreGap = 3;  // the box keeps off the waterline, so its shore wall has height
    const double d0 = sand.rowD[0];
    struct SD {
        double s, d;
    };
    const SD a{Bisect([&](double s) { return shore.X(s, -shoreGap) + 62.6; }, -200, 200), -shoreGap};
    const SD b{Bisect([&](double s) { return shore.Z(s, -shoreGap) - 156.1; }, 100, 400), -shoreGap};
    const SD c{sand.s[0][10], d0};
    // The far corner on the sand's first column, where z = -361.3.
    const double sA = sand.s[0][0], dA = d0, sB = sand.s[7][0], dB = sand.rowD[7];
    const double tD =
        Bisect([&](double t) { return shore.Z(Lerp(sA, sB, t), Lerp(dA, dB, t)) + 361.3; }, 0, 1);
    const SD d{Lerp(sA, sB, tD), Lerp(dA, dB, tD)};
    auto side = [](SD p, SD q, double t) { return SD{Lerp(p.s, q.s, t), Lerp(p.d, q.d, t)}; };
    // Coons patch: u from the shore start to its end, v from the shore out to sea.
    auto at = [&](double u, double v) {
        const SD shoreSide{Lerp(a.s, b.s, u), -shoreGap}, seaSide = side(d, c, u);
        const SD startSide = side(a, d, v), endSide = side(b, c, v);
        const double s = (1 - v) * shoreSide.s + v * seaSide.s + (1 - u) * startSide.s + u * endSide.s -
                         ((1 - u) * (1 - v) * a.s + u * (1 - v) * b.s + (1 - u) * v * d.s + u * v * c.s);
        const double dd = (1 - v) * shoreSide.d + v * seaSide.d + (1 - u) * startSide.d + u * endSide.d -
                          ((1 - u) * (1 - v) * a.d + u * (1 - v) * b.d + (1 - u) * v * d.d + u * v * c.d);
        return shore.At(s, dd);
    };
    // The rows crowd towards the shore, where the floor falls fastest, so the box's bottom
    // between its vertices stays close to the sand under the shallow water.
    for (int layer = 0; layer < 2; ++layer)
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 7; ++col) {
                Vec3 p = at(col / 6.0, (r / 6.0) * (r / 6.0));
                if (layer == 1) p.y = SandHeight(sand.mesh, p.x, p.z);
                m.AddVertex(p, layer == 0 ? kUp : kDown, col / 6.0, r / 6.0);
            }
    GridFaces(m, 0, 7, 7, kUp);
    GridFaces(m, 49, 7, 7, kDown);
    // The boundary loop of a 7 x 7 grid, in order around it.
    std::vector<uint32_t> loop;
    for (int col = 0; col < 6; ++col) loop.push_back(col);
    for (int r = 0; r < 6; ++r) loop.push_back(r * 7 + 6);
    for (int col = 6; col > 0; --col) loop.push_back(42 + col);
    for (int r = 6; r > 0; --r) loop.push_back(r * 7);
    Vec3 centre;
    for (int i = 0; i < 49; ++i) centre = centre + m.vertices[i].position * (1.0 / 49);
    for (size_t k = 0; k < loop.size(); ++k) {
        const uint32_t t0 = loop[k], t1 = loop[(k + 1) % loop.size()], b0 = t0 + 49, b1 = t1 + 49;
        Vec3 out = (m.vertices[t0].position + m.vertices[t1].position) * 0.5 - centre;
        out.y = 0;
        m.AddFace(t0, t1, b1, out);
        m.AddFace(t0, b1, b0, out);
    }
    // Normals point out of the volume: up on the top, down on the bottom, leaning outwards
    // along the edges, where the wall meets them.
    m.SmoothNormals(0, m.faces.size());
    m.ranges.push_back({4, 0, uint32_t(m.faces.size()), 0, uint32_t(m.vertices.size())});
    return m;
}

}  // namespace

double SandHeight(const Mesh& sand, double x, double z) {
    for (const auto& t : sand.faces) {
        const Vec3 &a = sand.vertices[t[0]].position, &b = sand.vertices[t[1]].position,
                   &c = sand.vertices[t[2]].position;
        const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        const double l1 = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const double l2 = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        if (l1 >= -1e-9 && l2 >= -1e-9 && l1 + l2 <= 1 + 1e-9)
            return a.y + l1 * (b.y - a.y) + l2 * (c.y - a.y);
    }
    std::fprintf(stderr, "meshgen: no sand under (%g, %g)\n", x, z);
    std::exit(1);
}

ShoreMeshes BuildShore() {
    Shore shore{};
    const StripPlacement strip = SolveStrip(shore);
    Sand sand = BuildSand(shore, strip);
    return {sand.mesh, BuildShoreWaves(shore, strip), BuildSeaBox(shore, sand)};
}

}  // namespace meshgen
