// The pose sheet: the model skinned on the CPU at a few frames of its animation and drawn by a
// small z-buffered rasteriser from the side and from the front, one PNG.
#include <algorithm>
#include <cmath>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "model.h"

namespace modelgen {

float SwimwearCover(float u, float v);

namespace {

constexpr int kCell = 240;
constexpr int kPoseFrames[9] = {60, 325, 540, 665, 875, 1000, 1300, 1700, 1900};

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    std::vector<float> depth;
    // The depth starts beyond any model coordinate, so the first triangle to cover a pixel is
    // drawn.
    Canvas(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0), depth(size_t(w) * h, 1e9f) {}
};

// Orthographic: side looks along +x (board nose to the left), front along +y from the nose.
Vec3 Project(Vec3 p, bool side, int cx, int cy) {
    // A cell spans 130 model units, about 1.85 pixels each, with z = 40 on its middle row. Height
    // is subtracted because image rows grow downward. The third component is the depth, smaller
    // being nearer.
    const float s = kCell / 130.0f;
    if (side) return {float(cx) + p.y * s, float(cy) - (p.z - 40) * s, p.x};
    return {float(cx) + p.x * s, float(cy) - (p.z - 40) * s, p.y};
}

// The bounding box is clipped to the cell at (x0, y0), so a pose that reaches too far is cut off
// instead of spilling into its neighbour.
void Triangle(Canvas& c, Vec3 a, Vec3 b, Vec3 d, const float colour[3], float light, int x0, int y0) {
    const float minX = std::max(float(x0), std::floor(std::min({a.x, b.x, d.x})));
    const float maxX = std::min(float(x0 + kCell - 1), std::ceil(std::max({a.x, b.x, d.x})));
    const float minY = std::max(float(y0), std::floor(std::min({a.y, b.y, d.y})));
    const float maxY = std::min(float(y0 + kCell - 1), std::ceil(std::max({a.y, b.y, d.y})));
    const float area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
    // A triangle seen edge-on covers no pixels, and its area is the divisor below.
    if (std::fabs(area) < 1e-6f) return;
    for (float y = minY; y <= maxY; ++y)
        for (float x = minX; x <= maxX; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Barycentric weights at the pixel centre. Dividing by the signed area makes them
            // positive inside for either winding, so back faces are drawn too and the depth test
            // hides them.
            const float w0 = ((b.x - px) * (d.y - py) - (b.y - py) * (d.x - px)) / area;
            const float w1 = ((d.x - px) * (a.y - py) - (d.y - py) * (a.x - px)) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float z = w0 * a.z + w1 * b.z + w2 * d.z;
            const size_t i = size_t(y) * size_t(c.width) + size_t(x);
            // On equal depth the triangle drawn first stays.
            if (z >= c.depth[i]) continue;
            c.depth[i] = z;
            for (int k = 0; k < 3; ++k) c.rgb[i * 3 + size_t(k)] = uint8_t(std::clamp(colour[k] * light * 255.0f, 0.0f, 255.0f));
        }
}

void DrawMesh(Canvas& c, const Mesh& mesh, const std::vector<Vec3>& points, const float colour[3], bool side, int x0, int y0,
              bool swimwear) {
    const Vec3 toLight = Normalize({-0.4f, -0.5f, 0.8f});
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& t = mesh.faces[f];
        const Vec3 a = points[t[0]], b = points[t[1]], d = points[t[2]];
        const Vec3 n = Normalize(Cross(b - a, d - a));
        // The absolute value lights both sides of a face alike, keeping the factor between 0.35
        // and 1 whatever the winding.
        const float light = 0.35f + 0.65f * std::fabs(Dot(n, toLight));
        float col[3] = {colour[0], colour[1], colour[2]};
        if (swimwear && mesh.faceMaterials[f] == 1) {
            // The first corner's texture coordinate decides for the whole face, so the swimwear
            // edge follows the triangles.
            const auto& uv = mesh.uvs[t[0]];
            if (SwimwearCover(uv[0], uv[1]) > 0.5f) col[0] = 0.1f, col[1] = 0.25f, col[2] = 0.65f;
        }
        const int cx = x0 + kCell / 2, cy = y0 + kCell / 2;
        Triangle(c, Project(a, side, cx, cy), Project(b, side, cx, cy), Project(d, side, cx, cy), col, light, x0, y0);
    }
}

}  // namespace

bool WritePoseSheet(const Model& model, const std::string& path) {
    Canvas canvas(kCell * 6, kCell * 3);  // three poses a row, each from the side then the front
    for (size_t i = 0; i < canvas.rgb.size(); i += 3) canvas.rgb[i] = 40, canvas.rgb[i + 1] = 60, canvas.rgb[i + 2] = 80;
    std::vector<Mat4> rest;
    for (const auto& f : model.frames) rest.push_back(f.rest);
    // Rest transforms in model space, needed below to undo each bone's rest placement. They do not
    // depend on the pose, so they are combined once.
    const std::vector<Mat4> restCombined = Combine(model, rest);
    for (int p = 0; p < 9; ++p) {
        const std::vector<Mat4> pose = Combine(model, PoseLocals(model, kPoseFrames[p]));
        for (int view = 0; view < 2; ++view) {
            // Pose 4 from the front, for example, lands in column 3 of row 1, at pixel (720, 240).
            const int x0 = ((p % 3) * 2 + view) * kCell, y0 = (p / 3) * kCell;
            // Water line.
            for (int x = x0; x < x0 + kCell; ++x) {
                // This is where z = 0 projects: 40 units below the middle, 73 pixels after
                // truncation. No depth is written, so the model covers the line wherever they
                // overlap.
                const int y = y0 + kCell / 2 + int(40 * kCell / 130.0f);
                canvas.rgb[(size_t(y) * size_t(canvas.width) + size_t(x)) * 3 + 2] = 200;
            }
            // All meshes of a view share the depth buffer, so frame order does not decide what
            // hides what, except at equal depth.
            for (size_t fi = 0; fi < model.frames.size(); ++fi) {
                const Frame& fr = model.frames[fi];
                if (fr.mesh == MeshId::None) continue;
                const Mesh& mesh = model.mesh(fr.mesh);
                std::vector<Vec3> pts(mesh.positions.size());
                for (size_t v = 0; v < pts.size(); ++v) {
                    // A mesh without skin moves rigidly with the frame that carries it. A skinned
                    // one ignores that frame's pose and follows its bones alone.
                    if (mesh.skin.empty()) {
                        pts[v] = TransformPoint(mesh.positions[v], pose[fi]);
                        continue;
                    }
                    Vec3 sum;
                    for (const Influence& in : mesh.skin[v]) {
                        // An influence numbers its bone within kBoneNames, not within the frames,
                        // hence the lookup by name.
                        const int bone = model.FindFrame(kBoneNames[size_t(in.bone)]);
                        // The inverse rest transform takes the vertex into the bone's space and
                        // the pose carries it back out. A bone still at rest gives the identity,
                        // leaving the vertex in place.
                        const Mat4 m = InverseRigid(restCombined[size_t(bone)]) * pose[size_t(bone)];
                        // The sum is not divided by the total weight, so a vertex's weights must
                        // add up to 1; a total of 0.9 would pull it a tenth of the way to the
                        // model origin.
                        sum = sum + TransformPoint(mesh.positions[v], m) * in.weight;
                    }
                    pts[v] = sum;
                }
                // Skin tone is the default, and it remains for the body and the ears.
                float colour[3] = {0.99f, 0.83f, 0.69f};
                if (fr.mesh == MeshId::Board) colour[0] = colour[1] = colour[2] = 0.85f;
                if (fr.mesh == MeshId::FinLeft || fr.mesh == MeshId::FinCenter || fr.mesh == MeshId::FinRight)
                    colour[0] = 0.21f, colour[1] = 0.36f, colour[2] = 1.0f;
                if (fr.mesh == MeshId::Hair) colour[0] = 0.3f, colour[1] = 0.2f, colour[2] = 0.1f;
                if (fr.mesh == MeshId::LeftEye || fr.mesh == MeshId::LeftEye01) colour[0] = colour[1] = colour[2] = 1.0f;
                DrawMesh(canvas, mesh, pts, colour, view == 0, x0, y0, fr.mesh == MeshId::Body);
            }
        }
    }
    // Rows are packed without padding, so the stride is three bytes per pixel. The writer returns
    // zero on failure.
    return stbi_write_png(path.c_str(), canvas.width, canvas.height, 3, canvas.rgb.data(), canvas.width * 3) != 0;
}

}  // namespace modelgen
