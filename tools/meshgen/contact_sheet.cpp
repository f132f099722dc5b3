// A contact sheet of the meshes: a top and a front view of each, shaded by face (back faces
// red, so the winding shows), and a top view of the shore with the meshes in place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

#include "mesh.h"

namespace meshgen {
namespace {

// Draws meshes with a small software rasteriser and saves the picture as a PNG. WriteContactSheet
// fits a Frame to each mesh's bounds, then DrawMesh passes each face through a View, which gives
// axes and depth, and the Frame, which gives pixels, into one Canvas. All panels share its colour
// and depth buffers, so depth is cleared before each panel and meshes are clipped to their own
// rectangle. Lines and text ignore depth and mark whatever was drawn before them.
struct Rgb {
    double r, g, b;
};

class Canvas {
   public:
    // Depth starts at 0 rather than infinity, so ClearDepth has to run before the first triangle,
    // or faces with a depth above 0 would be dropped.
    Canvas(int w, int h) : w_(w), h_(h), pixels_(size_t(w) * h * 3, 24), depth_(size_t(w) * h) {}

    void ClearDepth() { std::fill(depth_.begin(), depth_.end(), std::numeric_limits<double>::infinity()); }
    // Points off the canvas are dropped, the rest blended: black at alpha 0.6 over the
    // background's 24 gives 9.6, stored as 9. The clamp matters because a colour may exceed 1, as
    // the sand tint can above height 10.
    void Put(int x, int y, const Rgb& c, double alpha = 1) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        uint8_t* p = &pixels_[(size_t(y) * w_ + x) * 3];
        const double v[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t(std::clamp(p[k] * (1 - alpha) + 255 * v[k] * alpha, 0.0, 255.0));
    }
    // A filled triangle in screen coordinates with depth, inside a clip rectangle.
    void Triangle(const double (&x)[3], const double (&y)[3], const double (&z)[3], const Rgb& c, int cx0,
                  int cy0, int cx1, int cy1) {
        const int x0 = std::max(cx0, int(std::floor(std::min({x[0], x[1], x[2]}))));
        const int x1 = std::min(cx1 - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(cy0, int(std::floor(std::min({y[0], y[1], y[2]}))));
        const int y1 = std::min(cy1 - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        // Twice the signed area. Dividing by it makes the weights positive inside the triangle for
        // either winding, so back faces are filled too. A face seen edge-on, such as a box side
        // from above, has almost none and is skipped.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::abs(area) < 1e-12) return;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const double sx = px + 0.5, sy = py + 0.5;
                const double w0 = ((x[1] - sx) * (y[2] - sy) - (x[2] - sx) * (y[1] - sy)) / area;
                const double w1 = ((x[2] - sx) * (y[0] - sy) - (x[0] - sx) * (y[2] - sy)) / area;
                const double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const double d = w0 * z[0] + w1 * z[1] + w2 * z[2];
                // Indexed without the bounds check that Put makes, so the clip rectangle must lie
                // within the canvas.
                double& stored = depth_[size_t(py) * w_ + px];
                // At equal depth the later triangle wins, so drawing order decides between
                // coplanar faces.
                if (d > stored) continue;
                stored = d;
                Put(px, py, c);
            }
    }
    void Line(double xa, double ya, double xb, double yb, const Rgb& c, double alpha, int cx0, int cy0,
              int cx1, int cy1) {
        // The extra step keeps the divisor at least 1 for a zero-length line and each step under a
        // pixel, so no gaps appear: a run of 9.5 pixels takes 10 steps of 0.95.
        const int steps = int(std::max(std::abs(xb - xa), std::abs(yb - ya))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int px = int(xa + (xb - xa) * t), py = int(ya + (yb - ya) * t);
            if (px >= cx0 && py >= cy0 && px < cx1 && py < cy1) Put(px, py, c, alpha);
        }
    }
    void Text(int x, int y, const char* text) {
        static char buffer[20000];
        const int quads = stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof buffer);
        const float* v = reinterpret_cast<const float*>(buffer);
        for (int q = 0; q < quads; ++q) {
            // A vertex is 16 bytes, so a quad spans 16 floats. Glyph quads are upright rectangles,
            // so the first corner (p[0], p[1]), the second's x (p[4]) and the third's y (p[9]) are
            // enough; the factor 2 doubles the text size.
            const float* p = v + q * 16;  // four vertices of x, y, z and a colour word
            for (int py = int(p[1] * 2); py < int(p[9] * 2); ++py)
                for (int px = int(p[0] * 2); px < int(p[4] * 2); ++px) Put(x + px, y + py, {1, 1, 1});
        }
    }
    bool Save(const std::string& path) const {
        return stbi_write_png(path.c_str(), w_, h_, 3, pixels_.data(), w_ * 3) != 0;
    }

   private:
    int w_, h_;
    std::vector<uint8_t> pixels_;
    std::vector<double> depth_;
};

// One view: screen position and depth of a point, and whether a face normal faces the viewer.
struct View {
    std::function<void(const Vec3&, double&, double&)> plane;  // the two screen axes (y up)
    std::function<double(const Vec3&)> depth;                  // smaller is nearer
    Vec3 towardsViewer;
};

// Depth is -y, so a point at height 5 (depth -5) hides one at height 0.
const View kTop{[](const Vec3& p, double& a, double& b) { a = p.x, b = p.z; },
                [](const Vec3& p) { return -p.y; },
                {0, 1, 0}};
// The viewer stands on the negative z side looking along +z, so the smaller z is nearer.
const View kFront{[](const Vec3& p, double& a, double& b) { a = p.x, b = p.y; },
                  [](const Vec3& p) { return p.z; },
                  {0, 0, -1}};

using Transform = std::function<Vec3(const Vec3&)>;
const Transform kIdentity = [](const Vec3& p) { return p; };

struct Frame {
    int x0, y0, x1, y1;  // the panel on the canvas
    double a0, b0, scale;
    // Canvas rows count downwards while b grows upwards, so b0 lands on the bottom edge y1.
    void Map(double a, double b, double& sx, double& sy) const {
        sx = x0 + (a - a0) * scale;
        sy = y1 - (b - b0) * scale;
    }
};

// Centres the extent at one scale for both axes, keeping 14 pixels at the top for the label. A 10
// x 10 extent in a 320 pixel panel gets min(292 / 10, 278 / 10) = 27.8 pixels per unit and fills x
// 21 to 299 and y 28 to 306.
Frame FitFrame(int x0, int y0, int x1, int y1, double a0, double a1, double b0, double b1) {
    const double margin = 14;
    // The 1e-6 floor avoids dividing by zero for a flat mesh; the other axis then sets the scale.
    const double scale = std::min((x1 - x0 - 2 * margin) / std::max(a1 - a0, 1e-6),
                                  (y1 - y0 - 2 * margin - 14) / std::max(b1 - b0, 1e-6));
    Frame f{x0, y0, x1, y1, 0, 0, scale};
    f.a0 = a0 - ((x1 - x0) / scale - (a1 - a0)) / 2;
    f.b0 = b0 - ((y1 - y0 - 14) / scale - (b1 - b0)) / 2;
    return f;
}

void DrawMesh(Canvas& c, const Mesh& m, const View& view, const Frame& f, const Rgb& base, double edgeAlpha,
              const Transform& place = kIdentity) {
    const Vec3 light = Normalized({0.4, 0.8, -0.45});
    for (size_t k = 0; k < m.faces.size(); ++k) {
        const auto& t = m.faces[k];
        Vec3 p[3];
        for (int i = 0; i < 3; ++i) p[i] = place(m.vertices[t[i]].position);
        // Taken after placement, so shading and the front test follow the placed shape. A
        // transform that mirrors one axis would turn front faces red.
        const Vec3 n = Normalized(Cross(p[1] - p[0], p[2] - p[0]));
        double sx[3], sy[3], sz[3];
        for (int i = 0; i < 3; ++i) {
            double a, b;
            view.plane(p[i], a, b);
            f.Map(a, b, sx[i], sy[i]);
            sz[i] = view.depth(p[i]);
        }
        const bool front = Dot(n, view.towardsViewer) >= 0;
        const double lit = 0.35 + 0.65 * std::abs(Dot(n, light));
        const Rgb col =
            front ? Rgb{base.r * lit, base.g * lit, base.b * lit} : Rgb{0.75 * lit, 0.15 * lit, 0.15 * lit};
        c.Triangle(sx, sy, sz, col, f.x0, f.y0, f.x1, f.y1);
        // Edges follow their own face at once, so nearer faces drawn later can still cover them.
        if (edgeAlpha > 0)
            for (int i = 0; i < 3; ++i)
                c.Line(sx[i], sy[i], sx[(i + 1) % 3], sy[(i + 1) % 3], {0, 0, 0}, edgeAlpha, f.x0, f.y0, f.x1,
                       f.y1);
    }
}

// A mesh without vertices leaves lo above hi; FitFrame's floor still gives it a finite scale.
void Bounds(const Mesh& m, Vec3& lo, Vec3& hi) {
    lo = {1e30, 1e30, 1e30};
    hi = {-1e30, -1e30, -1e30};
    for (const auto& v : m.vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
}

// The pointer refers into the caller's vector; a missing name gives null, which the scene code
// tests before drawing.
const Mesh* Find(const std::vector<Mesh>& meshes, const char* name) {
    for (const Mesh& m : meshes)
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace

bool WriteContactSheet(const std::vector<Mesh>& meshes, const std::string& png) {
    constexpr int panel = 320, columns = 4, meshRows = 5, sceneSize = 2 * panel;
    Canvas canvas(columns * panel, meshRows * panel + sceneSize);
    // Picked by position in the list, not by name, so these must keep the order of BuildAllMeshes.
    const Rgb colours[10] = {{0.3, 0.55, 0.9},   {0.35, 0.8, 0.9},  {0.6, 0.75, 1.0}, {0.9, 0.8, 0.55},
                             {0.85, 0.85, 0.85}, {0.35, 0.75, 0.3}, {1, 1, 1},        {0.8, 0.8, 0.4},
                             {1.0, 0.9, 0.5},    {0.3, 0.45, 0.8}};
    for (size_t k = 0; k < meshes.size() && k < 10; ++k) {
        const Mesh& m = meshes[k];
        Vec3 lo, hi;
        Bounds(m, lo, hi);
        for (int v = 0; v < 2; ++v) {
            // Two meshes share a row, each with its top view left of its front view: the front
            // view of mesh 3 goes to column 3, row 1, at pixel (960, 320).
            const int col = int(k % 2) * 2 + v, row = int(k / 2);
            const int x0 = col * panel, y0 = row * panel;
            canvas.ClearDepth();
            const View& view = v == 0 ? kTop : kFront;
            const Frame f = v == 0 ? FitFrame(x0, y0, x0 + panel, y0 + panel, lo.x, hi.x, lo.z, hi.z)
                                   : FitFrame(x0, y0, x0 + panel, y0 + panel, lo.x, hi.x, lo.y, hi.y);
            // Dense meshes get fainter edges, which would otherwise blacken the small panel.
            const double edgeAlpha = m.faces.size() > 3000 ? 0.25 : 0.6;
            DrawMesh(canvas, m, view, f, colours[k], edgeAlpha);
            char label[160];
            const bool inside =
                m.name == "SkyDome" || m.name == "Sphere";  // shown from inside: red from out here
            std::snprintf(label, sizeof label, "%s %s%s", m.name.c_str(), v == 0 ? "top" : "front",
                          inside ? ", inside out" : "");
            canvas.Text(x0 + 6, y0 + 4, label);
        }
    }
    // The shore from above, world coordinates: sand, sea box, shore waves, palms, buildings and a
    // wave strip where the sea starts its waves.
    const int y0 = meshRows * panel;
    canvas.ClearDepth();
    // A fixed world window, x -140 to 200 and z -90 to 170, at min(1252 / 340, 598 / 260) = 2.3
    // pixels per unit.
    const Frame f = FitFrame(0, y0, columns * panel, y0 + sceneSize, -140, 200, -90, 170);
    const Mesh* sand = Find(meshes, "Sand");
    const Mesh* box = Find(meshes, "SeaBox");
    const Mesh* strip = Find(meshes, "ShoreWave");
    const Mesh* palms = Find(meshes, "Palm");
    const Mesh* resort = Find(meshes, "ShoreBuildings");
    const Mesh* wave = Find(meshes, "WaveStrip");
    // Flattens the strip to height 100, so it covers lower things such as the wave at 50.
    const Transform lift = [](const Vec3& p) { return Vec3{p.x, 100, p.z}; };
    if (sand) {
        // Sand by height: blue under the water line, tan above.
        for (const auto& t : sand->faces) {
            Mesh one;
            double h = 0;
            for (uint32_t i : t) {
                one.AddVertex(sand->vertices[i].position, {}, 0, 0);
                h += sand->vertices[i].position.y / 3;
            }
            // Pushed directly because AddFace may swap corners, which would hide a wrongly wound
            // sand face.
            one.faces.push_back({0, 1, 2});
            // The tint uses the mean height of the three corners and darkens with depth: at -10,
            // exp(-1) = 0.37 gives green 0.46 and blue 0.71.
            const Rgb c = h < 0 ? Rgb{0.2, 0.35 + 0.3 * std::exp(h / 10), 0.6 + 0.3 * std::exp(h / 10)}
                                : Rgb{0.8 + 0.02 * h, 0.72 + 0.02 * h, 0.5};
            DrawMesh(canvas, one, kTop, f, c, 0.5);
        }
    }
    if (box) {
        // Its top's outline, above the sand.
        for (size_t k = 0; k < box->faces.size(); ++k) {
            const auto& t = box->faces[k];
            for (int i = 0; i < 3; ++i) {
                const Vec3 &p = box->vertices[t[i]].position, &q = box->vertices[t[(i + 1) % 3]].position;
                // Keeps edges with both ends exactly at y = 0, including any diagonal between two
                // triangles there.
                if (p.y != 0 || q.y != 0) continue;
                double ax, ay, bx, by;
                f.Map(p.x, p.z, ax, ay);
                f.Map(q.x, q.z, bx, by);
                canvas.Line(ax, ay, bx, by, {1, 0.2, 0.2}, 0.5, f.x0, f.y0, f.x1, f.y1);
            }
        }
    }
    if (strip) DrawMesh(canvas, *strip, kTop, f, {1, 1, 1}, 0.6, lift);
    if (wave)
        DrawMesh(canvas, *wave, kTop, f, {0.4, 0.9, 1.0}, 0.15, [](const Vec3& p) {
            return Vec3{p.x, 50, p.z - 20};
        });
    if (palms)
        DrawMesh(canvas, *palms, kTop, f, {0.3, 0.7, 0.25}, 0.1, [](const Vec3& p) {
            return Vec3{p.x, p.y + 100, p.z};
        });
    if (resort)
        DrawMesh(canvas, *resort, kTop, f, {0.9, 0.9, 0.9}, 0.3, [](const Vec3& p) {
            // The same scale and offset BuildResort uses to look up the sand, raised by 100:
            // object (9.5, 12.6) in x and z lands at (-4.625, 54.15).
            return Vec3{kResortX + p.x * kResortScale, 100 + kResortY + p.y * kResortScale,
                        kResortZ + p.z * kResortScale};
        });
    canvas.Text(6, y0 + 4,
                "shore from above: sand (blue under water), sea box top (red), shore waves (white), "
                "palms, buildings, a wave at its start");
    return canvas.Save(png);
}

}  // namespace meshgen
