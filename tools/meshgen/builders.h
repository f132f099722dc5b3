// Helpers shared by the mesh builders, and the builders of the ten meshes.
#pragma once

#include <array>
#include <functional>

#include "mesh.h"

namespace meshgen {

constexpr double kPi = 3.14159265358979323846;
const Vec3 kUp{0, 1, 0}, kDown{0, -1, 0};

double Lerp(double a, double b, double t);
double SmoothStep(double e0, double e1, double x);
// Root of a monotonic function on [lo, hi] by bisection.
double Bisect(const std::function<double(double)>& f, double lo, double hi);
// Solves a 4x4 linear system (each row: four coefficients and the right-hand side).
std::array<double, 4> Solve4(std::array<std::array<double, 5>, 4> m);
// Two triangles per cell of a grid of (columns x rows) vertices laid out row by row from
// `first`, each facing `side`.
void GridFaces(Mesh& m, uint32_t first, int columns, int rows, const Vec3& side);
// Joins two polylines of vertices ordered along one key (x, or an angle) with triangles,
// advancing the one whose next vertex comes first: n + m - 2 triangles.
void ZipRows(Mesh& m, const std::vector<uint32_t>& lower, const std::vector<double>& lowerKey,
             const std::vector<uint32_t>& upper, const std::vector<double>& upperKey, const Vec3& side);
// A flat-shaded box: four vertices and two outward triangles per face.
void AddBox(Mesh& m, const Vec3& lo, const Vec3& hi);
// Maps each axis of the mesh's extent linearly onto [lo, hi].
void FitToBounds(Mesh& m, const Vec3& lo, const Vec3& hi);

Mesh BuildSea();
Mesh BuildWaveStrip();
Mesh BuildSkyDome();
Mesh BuildSphere();
Mesh BuildShaftBox();
Mesh BuildPalms();
// The shore buildings, their ground level set on the sand under them.
Mesh BuildResort(const Mesh& sand);

// The sand, the shore-wave strip and the sea box, built around one waterline.
struct ShoreMeshes {
    Mesh sand, shoreWaves, seaBox;
};
ShoreMeshes BuildShore();
// Height of the sand under (x, z), from the sand's own triangles; stops the generator when no
// triangle lies under the point.
double SandHeight(const Mesh& sand, double x, double z);

}  // namespace meshgen
