// The generator's in-memory meshes: vertices, triangles and subsets, built by the builders and
// written out by source_writer.cpp and contact_sheet.cpp.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace meshgen {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double f) const { return {x * f, y * f, z * f}; }
};
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalized(const Vec3& a) {
    const double l = Length(a);
    return l > 0 ? a * (1.0 / l) : Vec3{0, 1, 0};
}

struct Vertex {
    Vec3 position;
    Vec3 normal;
    double u = 0, v = 0;
};

struct Range {
    uint32_t attribId, faceStart, faceCount, vertexStart, vertexCount;
};
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

struct Mesh {
    std::string name;  // the stem of the generated array names, e.g. "Sea"
    bool positionNormalOnly = false;
    std::vector<Vertex> vertices;
    std::vector<std::array<uint32_t, 3>> faces;
    std::vector<Range> ranges;

    uint32_t AddVertex(const Vec3& p, const Vec3& n, double u, double v) {
        vertices.push_back({p, n, u, v});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    // Adds a triangle wound so that its front (clockwise on screen in a left-handed view, that
    // is (b - a) x (c - a)) faces `side`.
    void AddFace(uint32_t a, uint32_t b, uint32_t c, const Vec3& side) {
        const Vec3 n =
            Cross(vertices[b].position - vertices[a].position, vertices[c].position - vertices[a].position);
        if (Dot(n, side) < 0) std::swap(b, c);
        faces.push_back({a, b, c});
    }
    Vec3 FaceNormal(size_t f) const {
        const auto& t = faces[f];
        return Cross(vertices[t[1]].position - vertices[t[0]].position,
                     vertices[t[2]].position - vertices[t[0]].position);
    }
    // Smooth normals from the faces of [firstFace, lastFace) over their vertices.
    void SmoothNormals(size_t firstFace, size_t lastFace);
    // A range over the faces and vertices added since the given marks.
    void CloseRange(uint32_t attribId, size_t faceMark, size_t vertexMark) {
        ranges.push_back({attribId, static_cast<uint32_t>(faceMark),
                          static_cast<uint32_t>(faces.size() - faceMark), static_cast<uint32_t>(vertexMark),
                          static_cast<uint32_t>(vertices.size() - vertexMark)});
    }
};

// The ten static meshes in their start-up order: sea, wave strip, sky dome, sand, shore
// buildings, palm, shore-wave strip, sphere, shaft box, sea box.
std::vector<Mesh> BuildAllMeshes();

// World placement of the shore buildings (their owner's position and scale): their ground
// level is set on the sand by it, and the sheet draws them there.
constexpr double kResortX = -7.0, kResortY = -0.3, kResortZ = 51.0, kResortScale = 0.25;

bool WriteSources(const std::vector<Mesh>& meshes, const std::string& header, const std::string& source);
bool WriteContactSheet(const std::vector<Mesh>& meshes, const std::string& png);

}  // namespace meshgen
