// The ten static scenery meshes, built deterministically from a few shapes and one analytic
// waterline shared by the sand, the shore-wave strip and the sea box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "mesh.h"

namespace meshgen {

void Mesh::SmoothNormals(size_t firstFace, size_t lastFace) {
    std::map<uint32_t, Vec3> sum;
    for (size_t f = firstFace; f < lastFace; ++f) {
        const Vec3 n = Normalized(FaceNormal(f));
        for (uint32_t i : faces[f]) sum[i] = sum[i] + n;
    }
    for (const auto& [i, n] : sum) vertices[i].normal = Normalized(n);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
const Vec3 kUp{0, 1, 0}, kDown{0, -1, 0};

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double SmoothStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Root of a monotonic function on [lo, hi] by bisection.
double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    const bool rising = f(hi) > f(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) < 0) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Solves a 4x4 linear system by elimination with partial pivoting.
std::array<double, 4> Solve4(std::array<std::array<double, 5>, 4> m) {
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c])) p = r;
        std::swap(m[c], m[p]);
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 5; ++k) m[r][k] -= f * m[c][k];
        }
    }
    return {m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3]};
}

// Two triangles per cell of a grid of (columns x rows) vertices laid out row by row from
// `first`, each facing `side`.
void GridFaces(Mesh& m, uint32_t first, int columns, int rows, const Vec3& side) {
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const uint32_t a = first + r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            m.AddFace(a, b, e, side);
            m.AddFace(a, e, d, side);
        }
}

// Joins two polylines of vertices ordered along one key (x, or an angle) with triangles,
// advancing the one whose next vertex comes first: n + m - 2 triangles.
void ZipRows(Mesh& m, const std::vector<uint32_t>& lower, const std::vector<double>& lowerKey,
             const std::vector<uint32_t>& upper, const std::vector<double>& upperKey, const Vec3& side) {
    size_t i = 0, j = 0;
    while (i + 1 < lower.size() || j + 1 < upper.size()) {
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

// ---- the shore: one waterline for the sand, the shore-wave strip and the sea box ----
//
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
            const auto r = Solve4({{{shore.ax, 0, shore.nx, shore.nx / 2, -67.0 - shore.ox - shore.nx * b0},
                                    {shore.az, 0, shore.nz, -shore.nz / 2, -37.2 - shore.oz - shore.nz * b0},
                                    {0, shore.ax, shore.nx, -shore.nx / 2, 149.3 - shore.ox - shore.nx * b1},
                                    {0, shore.az, shore.nz, shore.nz / 2, 129.8 - shore.oz - shore.nz * b1}}});
            s0 = r[0], s1 = r[1], centre = r[2], width = r[3];
        }
        return StripPlacement{s0, s1, centre, width};
    };
    const double chord = std::atan2(167.0, 216.3);
    const double angle = Bisect([&](double a) { return solveFor(a).width - kStripWidth; }, chord - 0.3, chord);
    return solveFor(angle);
}

// ---- the meshes ----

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
    for (int k = 0; k < 3; ++k) p.push_back({-50 + 125.0 * k / 3, -50 + 125.0 * (k + 1) / 3, -170, -49, 1, 3});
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

Mesh BuildSea() {
    Mesh m;
    m.name = "Sea";
    const auto patches = SeaPatches();
    for (size_t k = 0; k < patches.size(); ++k) {
        const Patch& p = patches[k];
        const size_t faceMark = m.faces.size(), vertexMark = m.vertices.size();
        const double ou = std::fmod(0.37 * k, 1.0), ov = std::fmod(0.61 * k, 1.0);
        auto add = [&](double x, double z) { return m.AddVertex({x, 0, z}, kUp, 0.17 * x + ou, -0.18 * z + ov); };
        for (int r = 0; r <= p.nz; ++r)
            for (int c = 0; c <= p.nx; ++c) add(Lerp(p.x0, p.x1, double(c) / p.nx), Lerp(p.z0, p.z1, double(r) / p.nz));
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

// The sky dome: an open hemisphere of radius 300 seen from inside; a rim of 30 vertices, 22
// rings of fewer vertices towards the top and the apex, each ring zipped to the next.
Mesh BuildSkyDome() {
    Mesh m;
    m.name = "SkyDome";
    constexpr double radius = 300;
    const std::vector<int> counts = {30, 24, 20, 16, 13, 12, 10, 8, 7, 6, 6, 5, 5, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3};
    const int levels = int(counts.size());  // the apex is level `levels`
    std::vector<std::vector<uint32_t>> ids(levels);
    std::vector<std::vector<double>> keys(levels);
    auto uvOf = [&](const Vec3& p, double& u, double& v) {
        const double r = std::acos(std::clamp(p.y / radius, -1.0, 1.0)) / kPi, a = std::atan2(p.x, p.z);
        u = 0.5 + r * std::sin(a);
        v = 0.5 + r * std::cos(a);
    };
    for (int k = 0; k < levels; ++k) {
        const double elevation = 0.5 * kPi * k / levels, offset = 0.37 * k;
        for (int j = 0; j <= counts[k]; ++j) {
            const double a = offset + 2 * kPi * j / counts[k];
            keys[k].push_back(a);
            if (j == counts[k]) {
                ids[k].push_back(ids[k][0]);  // the closing vertex of the loop
                continue;
            }
            const Vec3 p{radius * std::cos(elevation) * std::sin(a), radius * std::sin(elevation),
                         radius * std::cos(elevation) * std::cos(a)};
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
            const Vec3 c = (m.vertices[t[0]].position + m.vertices[t[1]].position + m.vertices[t[2]].position) * (1.0 / 3);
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
    const double slopeStart = (sLandStart - sSeaStart) / (d1 - d0), slopeEnd = (sLandEnd - sSeaEnd) / (d1 - d0);
    std::array<double, 11> atWaterline{};
    atWaterline[0] = sSeaStart - slopeStart * d0;
    atWaterline[10] = sSeaEnd - slopeEnd * d0;
    for (int i = 1; i < 10; ++i) atWaterline[i] = Lerp(strip.s0, strip.s1, i / 10.0);
    // Heights of each row; the sea floor is deepest at the start of the far row and the dunes
    // peak once in the last row.
    constexpr double rowHeight[8] = {0, -30, -20, -8, -1.6, 0, 0.3, 0};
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

// Height of the sand under (x, z), from the sand's own triangles.
double SandHeight(const Mesh& sand, double x, double z) {
    for (const auto& t : sand.faces) {
        const Vec3 &a = sand.vertices[t[0]].position, &b = sand.vertices[t[1]].position, &c = sand.vertices[t[2]].position;
        const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        const double l1 = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const double l2 = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        if (l1 >= -1e-9 && l2 >= -1e-9 && l1 + l2 <= 1 + 1e-9) return a.y + l1 * (b.y - a.y) + l2 * (c.y - a.y);
    }
    std::fprintf(stderr, "meshgen: no sand under (%g, %g)\n", x, z);
    std::exit(1);
}

// The shore-wave strip: three rows of eleven along the waterline, v = 1 on the land side.
Mesh BuildShoreWaves(const Shore& shore, const StripPlacement& strip) {
    Mesh m;
    m.name = "ShoreWave";
    constexpr double rowV[3] = {1, 0.5, 0};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i <= 10; ++i)
            m.AddVertex(shore.At(Lerp(strip.s0, strip.s1, i / 10.0), strip.centre + (0.5 - r * 0.5) * strip.width),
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
    const double tD = Bisect([&](double t) { return shore.Z(Lerp(sA, sB, t), Lerp(dA, dB, t)) + 361.3; }, 0, 1);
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
    for (int layer = 0; layer < 2; ++layer)
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 7; ++col) {
                Vec3 p = at(col / 6.0, r / 6.0);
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

// A flat-shaded box: four vertices and two outward triangles per face.
void AddBox(Mesh& m, const Vec3& lo, const Vec3& hi) {
    const Vec3 centre = (lo + hi) * 0.5;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Two axes across the face.
        const Vec3 t1 = std::abs(n.y) > 0 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 t2 = Cross(n, t1);
        const Vec3 half = (hi - lo) * 0.5;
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
    std::vector<Vec3> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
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

// Maps each axis of the mesh's extent linearly onto [lo, hi].
void FitToBounds(Mesh& m, const Vec3& lo, const Vec3& hi) {
    Vec3 mn{1e30, 1e30, 1e30}, mx{-1e30, -1e30, -1e30};
    for (const auto& v : m.vertices) {
        mn = {std::min(mn.x, v.position.x), std::min(mn.y, v.position.y), std::min(mn.z, v.position.z)};
        mx = {std::max(mx.x, v.position.x), std::max(mx.y, v.position.y), std::max(mx.z, v.position.z)};
    }
    for (auto& v : m.vertices) {
        v.position.x = lo.x + (v.position.x - mn.x) * (hi.x - lo.x) / (mx.x - mn.x);
        v.position.y = lo.y + (v.position.y - mn.y) * (hi.y - lo.y) / (mx.y - mn.y);
        v.position.z = lo.z + (v.position.z - mn.z) * (hi.z - lo.z) / (mx.z - mn.z);
    }
}

// ---- palms ----

struct Tree {
    double x, z;     // base
    double height;   // crown height above the base at y = -9
    double leanX, leanZ;
    double turn;     // rotation of the fronds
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
                m.AddVertex({c.x + radius * std::cos(a), c.y, c.z + radius * std::sin(a)}, {std::cos(a), 0, std::sin(a)},
                            k / 5.0, 4.0 * t);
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
    for (int k = 0; k < 7; ++k)
        frond(out.part[1], 3, 9, tree.turn + 2 * kPi * k / 7, 7.5, 1.6, 1.8, 5.0);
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
                m.AddVertex({top.x + radius * std::cos(a), y, top.z + radius * std::sin(a)}, kUp, k / 32.0, t);
            }
        }
        const size_t mark = m.faces.size();
        GridFaces(m, first, 33, 8, kUp);
        m.SmoothNormals(mark, m.faces.size());
    }
}

Mesh BuildPalms() {
    const Tree trees[7] = {
        {-109, -57, 24, 5.0, 2.0, 0.3},  {-99, -28, 27, -3.0, 4.0, 1.1}, {-88, 4, 25, 5.5, -2.0, 2.0},
        {-74, 33, 28, 4.0, 4.5, 0.7},   {-60, 61, 24, -4.0, 3.0, 1.7}, {-45, 84, 26, 5.5, 1.0, 2.6},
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
                m.faces.push_back({p.faces[faceAt][0] + base, p.faces[faceAt][1] + base, p.faces[faceAt][2] + base});
            m.CloseRange(uint32_t(a), faceMark, vertexMark);
        }
    }
    FitToBounds(m, {-119.0, -9.0, -70.6}, {-29.1, 24.6, 98.6});
    m.SmoothNormals(0, m.faces.size());
    return m;
}

// ---- shore buildings ----

// A small resort on a terrace: a hotel block of five floors with balconies under a vaulted
// roof, a side wing, seven bungalows with pitched roofs, a pool, umbrellas, loungers, walls
// and planters. Parts are listed as subsets; the vault's subset stands among the hotel's.
Mesh BuildResort() {
    Mesh m;
    m.name = "Resort";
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
    const double ground = 0.14;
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
        AddBox(m, {-7.2, y0, 6.0}, {-2.0, y0 + 2.0, 10.0});
        end(0);
    }
    // Bungalows.
    const double bx[7] = {-7.5, -5.2, -2.9, -0.6, 1.7, 4.6, 7.2}, bz[7] = {-5.0, -4.2, -5.2, -4.4, -5.4, -0.5, 1.0};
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
    const double ux[6] = {-6.5, -4.5, -2.5, 5.5, 7.5, 8.5}, uz[6] = {1.0, 2.5, 1.5, 4.0, 6.0, 9.0};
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
    const Vec3 walls[4][2] = {{{-8.5, ground, 12.2}, {9.5, 1.1, 12.6}},
                              {{-8.5, ground, -6.2}, {-8.1, 1.1, 12.2}},
                              {{9.1, ground, -6.2}, {9.5, 1.1, 12.2}},
                              {{-2.0, ground, 11.0}, {6.0, 0.8, 11.6}}};
    for (const auto& w : walls) {
        begin();
        AddBox(m, w[0], w[1]);
        end(0);
    }
    // Planters, two parts of two.
    for (int pair = 0; pair < 2; ++pair) {
        begin();
        for (int k = 0; k < 2; ++k) {
            const double x = -7.0 + 13.4 * pair + 1.6 * k;
            AddBox(m, {x, ground, 10.4}, {x + 0.8, ground + 0.6, 11.2});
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
                const double x = -2.0 + 8.0 * j / 28, z = 8.0 + 3.0 * std::cos(a), y = y0 + rise * std::sin(a);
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
    // Bungalow roofs: 42 loose triangles, two gables and two slopes of two each per roof.
    begin();
    for (int b = 0; b < 7; ++b) {
        const double x0 = bx[b] - 0.1, x1 = bx[b] + 1.9, z0 = bz[b] - 0.1, z1 = bz[b] + 1.7, zm = 0.5 * (z0 + z1);
        const double y = ground + 1.6, ridge = y + 0.9;
        auto tri = [&](Vec3 p, Vec3 q, Vec3 r, Vec3 side) {
            const Vec3 n = Normalized(Cross(q - p, r - p));
            const Vec3 face = Dot(n, side) < 0 ? n * -1.0 : n;
            const uint32_t i = m.AddVertex(p, face, 0, 0), j = m.AddVertex(q, face, 0, 0), k = m.AddVertex(r, face, 0, 0);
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
        m.ranges.push_back({p.attrib, uint32_t(p.faceMark), uint32_t(p.faceEnd - p.faceMark), uint32_t(p.vertexMark),
                            uint32_t(p.vertexEnd - p.vertexMark)});
    }
    return m;
}

}  // namespace

std::vector<Mesh> BuildAllMeshes() {
    Shore shore{};
    const StripPlacement strip = SolveStrip(shore);
    Sand sand = BuildSand(shore, strip);
    std::vector<Mesh> meshes;
    meshes.push_back(BuildSea());
    meshes.push_back(BuildWaveStrip());
    meshes.push_back(BuildSkyDome());
    meshes.push_back(sand.mesh);
    meshes.push_back(BuildResort());
    meshes.push_back(BuildPalms());
    meshes.push_back(BuildShoreWaves(shore, strip));
    meshes.push_back(BuildSphere());
    meshes.push_back(BuildShaftBox());
    meshes.push_back(BuildSeaBox(shore, sand));
    return meshes;
}

}  // namespace meshgen
