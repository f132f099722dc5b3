// The meshes: lofted tubes along the bones of the rest pose, their skin weights, the rigid parts
// of the head and the board with its fins.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "model.h"

namespace modelgen {
namespace {

// Generates each mesh from numbers in the code. The body, ears, board and fin are described as
// Tubes, elliptical rings swept along a straight axis, and AddTube appends their points, faces and
// materials to a Mesh; the eye and the hair place their points directly. BuildBody puts the torso,
// head and limb tubes into one mesh, with skin weights that Chain derives from each point's place
// in the rest pose, then smooths the normals and limits the bones per face. A vertex's position,
// normal, uv and, in the body, skin entry are tied together only by their index, so they must be
// added together.
constexpr float kPi = 3.14159265358979f;

// An S-shaped step from 0 at e0 to 1 at e1, clamped outside and flat at both ends, so blends start
// and stop without a crease. The edges must differ, since their difference is the divisor.
// Smooth(0, 12, 3) has t = 0.25 and gives 0.0625 * 2.5 = 0.156.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Piecewise-linear profile: (parameter, radius 1, radius 2) rows with rising parameters.
struct Profile {
    // Must hold at least one row: at() reads the front and the back without a check.
    std::vector<std::array<float, 3>> rows;
    // Clamps to the first and last rows and interpolates both radii between neighbours. The torso
    // at 6 lies halfway between its rows at 3 and 9, so it gets (8.25, 11.75).
    std::array<float, 2> at(float t) const {
        if (t <= rows.front()[0]) return {rows.front()[1], rows.front()[2]};
        for (size_t i = 1; i < rows.size(); ++i)
            if (t <= rows[i][0]) {
                const float u = (t - rows[i - 1][0]) / (rows[i][0] - rows[i - 1][0]);
                return {rows[i - 1][1] + (rows[i][1] - rows[i - 1][1]) * u, rows[i - 1][2] + (rows[i][2] - rows[i - 1][2]) * u};
            }
        return {rows.back()[1], rows.back()[2]};
    }
};

using SkinFn = std::function<std::vector<Influence>(Vec3 position, float along)>;

// A straight tube from `start` along `dir` for `length`: `rings` rings of `segments` points,
// split into `islands` texture islands (0: one closed ring without a seam), with a fan cap
// (one centre point) at either end when asked. Counter-clockwise seen from outside.
struct Tube {
    // n1 is where the ring angle starts and takes radius 1; AddTube derives the second axis, which
    // takes radius 2, as dir x n1. Both vectors must be of unit length and perpendicular, or the
    // rings come out scaled or skewed.
    Vec3 start, dir, n1;
    float length = 1;
    // At least two rings are needed, because spacing and v divide by rings - 1. When islands is
    // not 0 it must divide segments evenly, as each island covers segments / islands of them.
    int segments = 8, rings = 2, islands = 1;
    bool capStart = false, capEnd = false;
    // How far the fan's centre point stands out beyond the end ring, along the axis; it rounds the
    // end a little instead of closing it flat.
    float capStartDepth = 0.5f, capEndDepth = 0.5f;
    Profile profile;                       // by distance along the tube
    std::function<Vec3(float)> offset;     // centre displacement by distance, optional
    // The part of the texture the tube covers, as u from, u to, v from, v to: u runs around the
    // ring and v along the rings.
    std::array<float, 4> uvRect{0, 1, 0, 1};
    uint32_t material = 0;
    SkinFn skin;
    // When filled, it needs an entry for each ring, and length no longer affects where the rings
    // lie.
    std::vector<float> ringAt;             // distances of the rings; even spacing when empty
};

// Appends to whatever the mesh already holds, so face indices are offset by the vertex count on
// entry. Tubes are not welded to each other; parts that should look joined have to overlap.
void AddTube(Mesh& mesh, const Tube& t) {
    const Vec3 n2 = Cross(t.dir, t.n1);
    // Each island has one more point than segments, because its two edges need their own copies.
    // The torso, with 22 segments in 2 islands, has 24 points per ring, 12 for each island.
    const int per = t.islands == 0 ? t.segments : t.segments + t.islands;
    const int span = t.islands == 0 ? t.segments : t.segments / t.islands;
    const uint32_t base = uint32_t(mesh.positions.size());
    auto centre = [&](float d) { return t.start + t.dir * d + (t.offset ? t.offset(d) : Vec3{}); };
    auto ringDistance = [&](int i) { return t.ringAt.empty() ? t.length * float(i) / float(t.rings - 1) : t.ringAt[size_t(i)]; };
    auto addVertex = [&](Vec3 p, Vec3 n, float u, float v, float along) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(n);
        const auto& r = t.uvRect;
        mesh.uvs.push_back({r[0] + (r[1] - r[0]) * u, r[2] + (r[3] - r[2]) * v});
        // Weights are taken from the final position, centre offset included. A mesh that uses skin
        // must set it on all its tubes, or the skin entries no longer line up with the positions.
        if (t.skin) mesh.skin.push_back(t.skin(p, along));
    };
    for (int i = 0; i < t.rings; ++i) {
        const float d = ringDistance(i);
        const auto radius = t.profile.at(d);
        for (int k = 0; k < per; ++k) {
            // Maps a point back to its segment, giving the two copies at an island border the same
            // one: in the torso, points 11 and 12 both become segment 11. The last point becomes
            // 22, not 0, so u ends at 1 and the closing faces do not run backwards across the
            // texture.
            const int seg = t.islands == 0 ? k : (k / (span + 1)) * span + k % (span + 1);
            const float phi = 2 * kPi * float(seg) / float(t.segments);
            const Vec3 radial = t.n1 * (std::cos(phi) * radius[0]) + n2 * (std::sin(phi) * radius[1]);
            // Dividing by the radii, where the position multiplies, gives the true normal of an
            // ellipse; the floor of 1e-3 avoids dividing by zero. The taper along the tube is
            // ignored, which matters only where SmoothNormals does not run afterwards, as for the
            // board.
            const Vec3 normal = Normalize(t.n1 * (std::cos(phi) / std::max(radius[0], 1e-3f)) + n2 * (std::sin(phi) / std::max(radius[1], 1e-3f)));
            addVertex(centre(d) + radial, normal, float(seg) / float(t.segments), float(i) / float(t.rings - 1), d);
        }
    }
    // The vertex at the start of a segment, counted within its island. next() gives the one at its
    // end, which stays in the same island thanks to the extra point; only a ring without islands
    // wraps round to its first point.
    auto index = [&](int ring, int seg) -> uint32_t {
        if (t.islands == 0) return base + uint32_t(ring * per + seg % t.segments);
        const int island = seg / span, local = seg % span;
        return base + uint32_t(ring * per + island * (span + 1) + local);
    };
    auto next = [&](int ring, int seg) -> uint32_t {
        if (t.islands == 0) return base + uint32_t(ring * per + (seg + 1) % t.segments);
        const int island = seg / span, local = seg % span;
        return base + uint32_t(ring * per + island * (span + 1) + local + 1);
    };
    for (int i = 0; i + 1 < t.rings; ++i)
        for (int j = 0; j < t.segments; ++j) {
            // a to b follows the rising angle and a to d the axis, so with n2 = dir x n1 both
            // triangles face outwards.
            const uint32_t a = index(i, j), b = next(i, j), c = next(i + 1, j), d = index(i + 1, j);
            mesh.faces.push_back({a, b, c});
            mesh.faces.push_back({a, c, d});
            mesh.faceMaterials.push_back(t.material);
            mesh.faceMaterials.push_back(t.material);
        }
    if (t.capStart) {
        const uint32_t c = uint32_t(mesh.positions.size());
        // The cap has one new point and otherwise reuses the end ring, so smoothed normals run
        // over the rim instead of showing a hard edge.
        addVertex(centre(ringDistance(0)) - t.dir * t.capStartDepth, t.dir * -1.0f, 0.5f, 0.0f, ringDistance(0));
        for (int j = 0; j < t.segments; ++j) {
            // The order is reversed compared with the end cap, because this fan faces against dir.
            mesh.faces.push_back({c, next(0, j), index(0, j)});
            mesh.faceMaterials.push_back(t.material);
        }
    }
    if (t.capEnd) {
        const int last = t.rings - 1;
        const uint32_t c = uint32_t(mesh.positions.size());
        addVertex(centre(ringDistance(last)) + t.dir * t.capEndDepth, t.dir, 0.5f, 1.0f, ringDistance(last));
        for (int j = 0; j < t.segments; ++j) {
            mesh.faces.push_back({c, index(last, j), next(last, j)});
            mesh.faceMaterials.push_back(t.material);
        }
    }
}

// Normals from the faces, shared by the copies of a point along texture seams.
void SmoothNormals(Mesh& mesh) {
    std::map<std::array<int, 3>, Vec3> sums;
    // Positions are matched at a thousandth of a unit. The copies at angle 0 and at a full turn
    // differ slightly from float rounding, and exact comparison would leave a visible seam.
    auto key = [](Vec3 p) { return std::array<int, 3>{int(std::lround(p.x * 1000)), int(std::lround(p.y * 1000)), int(std::lround(p.z * 1000))}; };
    for (const auto& f : mesh.faces) {
        // The cross product is not normalized, so larger faces weigh more and faces without area
        // add nothing.
        const Vec3 n = Cross(mesh.positions[f[1]] - mesh.positions[f[0]], mesh.positions[f[2]] - mesh.positions[f[0]]);
        for (uint32_t v : f) sums[key(mesh.positions[v])] = sums[key(mesh.positions[v])] + n;
    }
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vec3 n = sums[key(mesh.positions[v])];
        // Where the sum vanishes, the normal set by the builder stays, since there is no direction
        // to normalize.
        if (Length(n) > 1e-9f) mesh.normals[v] = Normalize(n);
    }
}

// The position in kBoneNames is the number that the influences carry. The name must match exactly;
// otherwise the result is -1.
int Bone(const char* name) {
    for (size_t i = 0; i < kBoneNames.size(); ++i)
        if (std::string(kBoneNames[i]) == name) return int(i);
    return -1;
}

// At either end only one bone is returned, never one with zero weight, which would still count as
// a bone in LimitFaceBones. The weights sum to 1.
std::vector<Influence> Blend(int a, int b, float towardB) {
    if (towardB <= 0.0f) return {{a, 1.0f}};
    if (towardB >= 1.0f) return {{b, 1.0f}};
    return {{a, 1.0f - towardB}, {b, towardB}};
}

// Chain blend: bones at rising parameters, each blend zone [from, to] between neighbours.
std::vector<Influence> Chain(const std::vector<int>& bones, const std::vector<std::array<float, 2>>& zones, float x) {
    // There is one zone fewer than bones, and zones must rise without overlapping, since the first
    // match wins. For the torso at z = 54, zone 53 to 57 gives t = 0.25, so hara gets 0.156 and
    // koshi 0.844.
    for (size_t i = 0; i < zones.size(); ++i) {
        if (x < zones[i][0]) return {{bones[i], 1.0f}};
        if (x <= zones[i][1]) return Blend(bones[i], bones[i + 1], Smooth(zones[i][0], zones[i][1], x));
    }
    return {{bones.back(), 1.0f}};
}

// Keeps every face within three bones: the weakest bone of a face that has more is dropped
// from its points, which are weighted again.
void LimitFaceBones(Mesh& mesh) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& f : mesh.faces) {
            // A bone counts with its largest weight at any of the three points, so one that
            // dominates a single corner is not taken for the weakest.
            std::map<int, float> strongest;
            for (uint32_t v : f)
                for (const auto& in : mesh.skin[v]) strongest[in.bone] = std::max(strongest[in.bone], in.weight);
            if (strongest.size() <= 3) continue;
            auto weakest = std::min_element(strongest.begin(), strongest.end(), [](auto& a, auto& b) { return a.second < b.second; });
            for (uint32_t v : f) {
                auto& s = mesh.skin[v];
                // A point's last bone is kept, so each point still has a weight to divide by
                // below.
                if (s.size() < 2) continue;
                s.erase(std::remove_if(s.begin(), s.end(), [&](const Influence& in) { return in.bone == weakest->first; }), s.end());
            }
            // Another pass is needed because only one bone is dropped from a face at a time: a
            // face with five bones needs two removals.
            changed = true;
        }
    }
    // Weights are scaled back to a sum of 1 only after the loop, so the comparisons above use the
    // weights as earlier removals left them.
    for (auto& s : mesh.skin) {
        float sum = 0;
        for (auto& in : s) sum += in.weight;
        for (auto& in : s) in.weight /= sum;
    }
}

Material Colour(float r, float g, float b, float power, float spec, Vec3 emissive, std::string texture = {}) {
    return {{r, g, b, 1.0f}, power, {spec, spec, spec}, {emissive.x, emissive.y, emissive.z}, std::move(texture)};
}

}  // namespace

// Index 0 is the side with the L bones and must lie at negative y, as the torso's skin function
// assumes. The arm directions must be unit vectors without an x part: they serve as tube axes
// perpendicular to n1 and as the measure of distance along the arm. The front of the body is
// towards -x.
Mesh BuildBody(const Vec3 shoulder[2], const Vec3 armDir[2], const Vec3 hipJoint[2]) {
    Mesh mesh;
    mesh.materials = {Colour(0.992f, 0.827f, 0.694f, 30.0f, 0.9f, {0.098f, 0, 0}),
                      Colour(1, 1, 1, 30.0f, 0.9f, {0.098f, 0, 0}, "C:\\surfer\\maps\\29map.bmp"),
                      Colour(0.2f, 0.2f, 0.25f, 10.0f, 0.2f, {}), Colour(0.5f, 0.35f, 0.25f, 10.0f, 0.2f, {})};
    const int koshi = Bone("BN_Koshi"), hara = Bone("BN_HARA"), mune = Bone("BN_Mune"), kata = Bone("BN_Kata");
    const int atama = Bone("BN_Atama");
    const int upper[2] = {Bone("BN_NinoUdeL"), Bone("BN_NinoUde")}, fore[2] = {Bone("BN_UdeL"), Bone("BN_Ude")};
    const int palm[2] = {Bone("BN_TenoHiraL"), Bone("BN_TenoHira")}, tip[2] = {Bone("BN_YubisakiL"), Bone("BN_Yubisaki")};
    const int thigh[2] = {Bone("BN_MomoL"), Bone("BN_Momo")}, shin[2] = {Bone("BN_SuneL"), Bone("BN_Sune")};
    const int foot[2] = {Bone("BN_AshiKouL"), Bone("BN_AshiKou")};

    // Torso, crotch to neck; its texture says where the swimwear is.
    Tube torso;
    torso.start = {0, 0, 43};
    torso.dir = {0, 0, 1};
    // The ring starts at the front, so radius 1 is the depth of the body and radius 2 its half
    // width, and the two islands meet at the front and the back.
    torso.n1 = {-1, 0, 0};
    torso.length = 34.5f;
    torso.segments = 22, torso.rings = 22, torso.islands = 2;
    torso.capStart = torso.capEnd = true;
    torso.capStartDepth = 1.0f;
    torso.profile.rows = {{0, 5, 7}, {3, 8, 11.5f}, {9, 8.5f, 12}, {15, 7.2f, 10.5f}, {21, 8.3f, 11.5f}, {26, 8.5f, 12.5f},
                          {30, 6.5f, 13.5f}, {33, 4, 7}, {34.5f, 3, 3.3f}};
    torso.uvRect = {0, 1, 0, 0.5f};
    torso.material = 1;
    torso.skin = [=](Vec3 p, float) {
        std::vector<Influence> w = Chain({koshi, hara, mune, kata}, {{53, 57}, {60, 64}, {67.5f, 71.5f}}, p.z);
        // The upper arm takes a share of the shoulder's sides, at most 0.6, so the torso follows a
        // raised arm. At |y| = 10.5 and z = 71.5 it is 0.5 * 0.5 * 0.6 = 0.15, leaving kata 0.85;
        // scaling the others by 1 - side keeps the sum at 1.
        const float side = Smooth(8, 13, std::fabs(p.y)) * Smooth(70, 73, p.z) * 0.6f;
        if (side > 0.001f && w.size() <= 2 && p.z > 70) {
            for (auto& in : w) in.weight *= 1 - side;
            w.push_back({p.y < 0 ? upper[0] : upper[1], side});
        }
        return w;
    };
    AddTube(mesh, torso);

    // Neck and head.
    Tube head;
    head.start = {0, 0, 76};
    head.dir = {0, 0, 1};
    head.n1 = {-1, 0, 0};
    head.length = 15;
    head.segments = 19, head.rings = 13, head.islands = 1;
    head.capStart = head.capEnd = true;
    head.capEndDepth = 0.3f;
    head.profile.rows = {{0, 3, 3}, {2, 3, 3}, {4, 3.4f, 3.2f}, {5.5f, 5.2f, 4.6f}, {7, 6.2f, 5.4f}, {9.5f, 6.4f, 5.6f},
                         {12, 5.6f, 5}, {14, 3.6f, 3.2f}, {15, 1.5f, 1.4f}};
    // Pushes the rings between 4 and 8 forward, by up to 0.6 at distance 6. The sine is zero at
    // both limits, so the outline has no step.
    head.offset = [](float d) { return Vec3{d > 4 && d < 8 ? -0.6f * std::sin((d - 4) / 4 * kPi) : 0.0f, 0, 0}; };
    head.uvRect = {0, 0.5f, 0.5f, 0.75f};
    head.skin = [=](Vec3 p, float) { return Chain({kata, atama}, {{77.5f, 80.5f}}, p.z); };
    AddTube(mesh, head);

    for (int s = 0; s < 2; ++s) {
        // Leg, from inside the hips to the ankle.
        Tube leg;
        leg.start = {0, hipJoint[s].y * 0.85f, 54};
        leg.dir = {0, 0, -1};
        leg.n1 = {-1, 0, 0};
        leg.length = 47.5f;
        leg.segments = 10, leg.rings = 35, leg.islands = 2;
        leg.capEnd = true;
        leg.capEndDepth = 0.6f;
        leg.profile.rows = {{0, 7, 7}, {8, 6.8f, 6.8f}, {16, 5.6f, 5.4f}, {24, 4.2f, 4.0f}, {27, 4.0f, 3.9f}, {32, 4.6f, 4.2f},
                            {40, 3.5f, 3.2f}, {46, 2.6f, 2.4f}, {47.5f, 2.4f, 2.2f}};
        // The x part bows the lower leg backwards, most at distance 34.5. The y part moves the
        // centre from 0.85 of the hip's y out to all of it over the first 12 units.
        leg.offset = [=](float d) { return Vec3{d > 27 && d < 42 ? 0.8f * std::sin((d - 27) / 15 * kPi) : 0.0f, (hipJoint[s].y * 0.15f) * Smooth(0, 12, d), 0}; };
        leg.uvRect = {0, 1, 0.75f, 1};
        leg.material = 1;
        // Weighted by height, measured down from above the hips.
        leg.skin = [=](Vec3 p, float) {
            // The tube starts at z = 54, where down is 6, so its first ring belongs wholly to
            // koshi like the torso around it. It ends at z = 6.5, where down is 53.5, wholly on
            // the foot bone, matching the rigid foot.
            const float down = 60 - p.z;
            return Chain({koshi, thigh[s], shin[s], foot[s]}, {{6, 13}, {30, 35.5f}, {50, 53.5f}}, down);
        };
        AddTube(mesh, leg);

        // Foot, heel to toe, on the sole.
        Tube ft;
        ft.start = {3.5f, hipJoint[s].y, 4.8f};
        ft.dir = {-1, 0, 0};
        ft.n1 = {0, 0, 1};
        ft.length = 14.5f;
        ft.segments = 12, ft.rings = 6, ft.islands = 4;
        ft.capStart = ft.capEnd = true;
        ft.capStartDepth = ft.capEndDepth = 0.4f;
        ft.profile.rows = {{0, 1.6f, 2.0f}, {2.5f, 2.0f, 2.5f}, {7.5f, 1.6f, 3.2f}, {12.5f, 1.1f, 3.2f}, {14.5f, 0.8f, 2.2f}};
        // The centre sinks as the foot gets thinner, which keeps the sole nearly level: the heel
        // ring reaches down to 4.8 - 1.6 = 3.2 and the toe ring to 4.8 - 0.8 - 0.8 = 3.2.
        ft.offset = [](float d) { return Vec3{0, 0, -0.8f * d / 14.5f}; };
        ft.uvRect = {0.5f, 1, 0.5f, 0.625f};
        ft.skin = [=](Vec3, float) { return std::vector<Influence>{{foot[s], 1.0f}}; };
        AddTube(mesh, ft);

        // Arm, from inside the shoulder to the wrist.
        Tube arm;
        arm.start = shoulder[s] - armDir[s] * 2.0f;
        arm.dir = armDir[s];
        arm.n1 = {-1, 0, 0};
        arm.length = 32;
        arm.segments = 12, arm.rings = 26, arm.islands = 2;
        arm.capEnd = true;
        arm.capEndDepth = 0.5f;
        arm.profile.rows = {{0, 4.2f, 4.4f}, {7, 3.5f, 3.6f}, {18, 2.7f, 2.8f}, {23, 3.0f, 2.9f}, {32, 2.0f, 1.7f}};
        arm.uvRect = {0.5f, 1, 0.625f, 0.75f};
        arm.skin = [=](Vec3 p, float) {
            // Distance from the shoulder, not from the tube's start, which lies 2 units further
            // in. The last ring is therefore at 30, where the last zone ends and the palm bone has
            // full weight.
            const float along = Dot(p - shoulder[s], armDir[s]);
            return Chain({kata, upper[s], fore[s], palm[s]}, {{-1.5f, 2.5f}, {13.5f, 18.5f}, {28, 30}}, along);
        };
        AddTube(mesh, arm);

        // Hand, flat across the body's front-back axis.
        Tube hand;
        // Starts half a unit before the arm's last ring at 30, so the two tubes overlap at the
        // wrist.
        hand.start = shoulder[s] + armDir[s] * 29.5f;
        hand.dir = armDir[s];
        hand.n1 = {-1, 0, 0};
        hand.length = 8.5f;
        hand.segments = 12, hand.rings = 9, hand.islands = 1;
        hand.capStart = hand.capEnd = true;
        hand.capStartDepth = 0.2f;
        hand.capEndDepth = 0.6f;
        hand.profile.rows = {{0, 1.6f, 1.1f}, {2.5f, 2.3f, 1.0f}, {6, 2.1f, 0.8f}, {8.5f, 1.2f, 0.6f}};
        hand.uvRect = {0.5f, 1, 0.75f, 0.875f};
        hand.skin = [=](Vec3 p, float) {
            const float along = Dot(p - shoulder[s], armDir[s]) - 30;
            return Chain({palm[s], tip[s]}, {{3, 7}}, along);
        };
        AddTube(mesh, hand);

    }
    // Must follow the last AddTube, since only faces already in the mesh count.
    SmoothNormals(mesh);
    LimitFaceBones(mesh);
    return mesh;
}

// side must be 1 or -1, as it is the length and sign of the axis. The ear then grows outwards
// along y, and since n2 flips with the axis, the faces point outwards on both sides.
Mesh BuildEar(float side) {
    Mesh mesh;
    mesh.materials = {Colour(0.992f, 0.827f, 0.694f, 30.0f, 0.9f, {0.098f, 0, 0})};
    Tube t;
    t.start = {0, -0.5f * side, 0};
    t.dir = {0, side, 0};
    t.n1 = {-1, 0, 0};
    t.length = 1.0f;
    t.segments = 35, t.rings = 2, t.islands = 1;
    t.capStart = t.capEnd = true;
    t.capStartDepth = 0.2f, t.capEndDepth = 0.3f;
    t.profile.rows = {{0, 1.5f, 2.5f}, {1, 1.3f, 2.3f}};
    AddTube(mesh, t);
    SmoothNormals(mesh);
    return mesh;
}

// An eyeball's front, in the eye frame: gaze along +z, the cornea's pole at the front.
Mesh BuildEye() {
    Mesh mesh;
    mesh.materials = {Colour(1, 1, 1, 60.0f, 1.0f, {0.1f, 0.1f, 0.1f}, "C:\\surfer\\maps\\Eye1.bmp")};
    const float radius = 1.3f;
    const int segments = 20, rings = 5;
    for (int i = 0; i < rings; ++i) {
        // Dividing by rings, not rings - 1, stops the last ring at 18 degrees from the front; the
        // single pole point closes the rest without triangles of zero area.
        const float polar = kPi / 2 * (1.0f - float(i) / float(rings));  // from the equator to the front
        for (int k = 0; k <= segments; ++k) {
            const float phi = 2 * kPi * float(k) / float(segments);
            const Vec3 n{std::sin(polar) * std::cos(phi), std::sin(polar) * std::sin(phi), std::cos(polar)};
            mesh.positions.push_back(Vec3{0, 0, -0.9f} + n * radius);
            mesh.normals.push_back(n);
            // A flat projection along the gaze, so the middle of the texture sits at the pole and
            // its inscribed circle at the equator.
            mesh.uvs.push_back({0.5f + 0.5f * n.x, 0.5f - 0.5f * n.y});
        }
    }
    const uint32_t pole = uint32_t(mesh.positions.size());
    mesh.positions.push_back({0, 0, -0.9f + radius});
    mesh.normals.push_back({0, 0, 1});
    mesh.uvs.push_back({0.5f, 0.5f});
    const uint32_t per = segments + 1;
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k < segments; ++k) {
            const uint32_t a = uint32_t(i) * per + uint32_t(k), b = a + 1, c = b + per, d = a + per;
            mesh.faces.push_back({a, b, c});
            mesh.faces.push_back({a, c, d});
        }
    for (int k = 0; k < segments; ++k) {
        const uint32_t a = uint32_t(rings - 1) * per + uint32_t(k);
        mesh.faces.push_back({pole, a, a + 1});
    }
    mesh.faceMaterials.assign(mesh.faces.size(), 0);
    return mesh;
}

// A cap of hair over the skull and 21 strand cards down the back, in the head's frame.
Mesh BuildHair() {
    Mesh mesh;
    mesh.materials = {Colour(1, 1, 1, 8.0f, 0.3f, {}, "C:\\surfer\\maps\\Hair1.bmp")};
    const Vec3 centre{0.3f, 0, 5.7f};
    const int segments = 42, rings = 5;
    for (int i = 0; i < rings; ++i) {
        for (int k = 0; k <= segments; ++k) {
            const float phi = 2 * kPi * float(k) / float(segments);
            // Lower at the back (+x) than at the forehead.
            const float back = 0.5f + 0.5f * std::cos(phi);
            // The angle from the crown: 120 degrees at the back, 55 at the front. The rows climb
            // from there towards 10 degrees, but the last stops a fifth short, at 32 and 19, and
            // the crown point closes the cap.
            const float rim = 55.0f + 65.0f * back;  // the hairline: high on the forehead, low at the nape
            const float polar = (rim - float(i) * (rim - 10.0f) / float(rings)) * kPi / 180;
            const Vec3 n{std::sin(polar) * std::cos(phi), std::sin(polar) * std::sin(phi), std::cos(polar)};
            mesh.positions.push_back(centre + Vec3{n.x * 6.9f, n.y * 6.1f, n.z * 6.5f});
            mesh.normals.push_back(n);
            // The cap uses the upper half of the v range and the cards the rest from 0.5 on.
            mesh.uvs.push_back({float(k) / float(segments), 0.5f * float(i) / float(rings)});
        }
    }
    const uint32_t crown = uint32_t(mesh.positions.size());
    mesh.positions.push_back(centre + Vec3{0, 0, 6.6f});
    mesh.normals.push_back({0, 0, 1});
    mesh.uvs.push_back({0.5f, 0.5f});
    const uint32_t per = segments + 1;
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k < segments; ++k) {
            const uint32_t a = uint32_t(i) * per + uint32_t(k), b = a + 1, c = b + per, d = a + per;
            mesh.faces.push_back({a, b, c});
            mesh.faces.push_back({a, c, d});
        }
    for (int k = 0; k < segments; ++k) {
        const uint32_t a = uint32_t(rings - 1) * per + uint32_t(k);
        mesh.faces.push_back({crown, a, a + 1});
    }
    // Cards hang from the lower rim around the back, bending outward.
    for (int c = 0; c < 21; ++c) {
        // Cards stand 8 degrees apart, so their roots are less than a unit from each other; at 2.2
        // wide, neighbours overlap and leave no gaps.
        const float phi = (-80.0f + 160.0f * float(c) / 20.0f) * kPi / 180;
        const Vec3 out{std::cos(phi), std::sin(phi), 0}, across{-std::sin(phi), std::cos(phi), 0};
        // Roots rise towards the sides, as the cap's rim does, by up to 3 units.
        const Vec3 root = centre + Vec3{out.x * 6.6f, out.y * 5.9f, -1.0f + 3.0f * std::fabs(std::sin(phi))};
        const uint32_t first = uint32_t(mesh.positions.size());
        const float length = 6.0f + 2.0f * std::cos(phi) + 0.6f * float(c % 3);
        for (int r = 0; r < 6; ++r) {
            const float t = float(r) / 5.0f;
            for (int a = 0; a < 4; ++a) {
                const float s = float(a) / 3.0f - 0.5f;
                // The outward bend grows with t squared, so a card leaves the head straight down
                // and swings out by 1.8 at its tip.
                mesh.positions.push_back(root + across * (s * 2.2f) + out * (t * t * 1.8f) + Vec3{0, 0, -t * length});
                mesh.normals.push_back(Normalize(out + Vec3{0, 0, 0.2f}));
                // Odd and even cards take different halves of the texture's width, so neighbours
                // do not look alike.
                mesh.uvs.push_back({0.5f * float(a) / 3.0f + 0.5f * float(c % 2), 0.5f + 0.5f * t});
            }
        }
        for (int r = 0; r < 5; ++r)
            for (int a = 0; a < 3; ++a) {
                const uint32_t p = first + uint32_t(r * 4 + a), q = p + 1, u = p + 4, w = q + 4;
                // Facing outward: across x down is the outward side.
                mesh.faces.push_back({p, u, w});
                mesh.faces.push_back({p, w, q});
            }
    }
    mesh.faceMaterials.assign(mesh.faces.size(), 0);
    return mesh;
}

Mesh BuildBoard() {
    Mesh mesh;
    mesh.materials = {Colour(0.85f, 0.85f, 0.85f, 40.0f, 0.8f, {0.176f, 0.176f, 0.176f})};
    Tube t;
    t.start = {0, -52, 1.2f};
    t.dir = {0, 1, 0};
    t.n1 = {0, 0, 1};
    t.length = 100;
    t.segments = 16, t.rings = 12, t.islands = 0;
    t.capStart = t.capEnd = true;
    // The rings stop 2 units short of either end and the caps add those 2, giving the full length
    // of 100.
    for (int i = 0; i < 12; ++i) t.ringAt.push_back(2.0f + 96.0f * float(i) / 11.0f);
    t.capStartDepth = 2.0f, t.capEndDepth = 2.0f;
    for (int i = 0; i <= 20; ++i) {
        const float d = 100.0f * float(i) / 20.0f, s = d / 100.0f;
        // The sine runs only from 0.08 to 0.92 of its half wave, so the ends stay blunt: the half
        // width is 10.5 in the middle and about 4.6 at d = 0. Past 0.85 the other end narrows
        // further, to about 3.2.
        const float width = 10.5f * std::pow(std::sin(kPi * (0.08f + 0.84f * s)), 0.6f) * (s > 0.85f ? 1.0f - (s - 0.85f) * 2.0f : 1.0f);
        t.profile.rows.push_back({d, 1.6f + 0.3f * std::sin(kPi * s), std::max(width, 1.0f)});
    }
    // Lifts the first 25 units in a parabola that meets the flat part without a kink; the first
    // ring, at distance 2, rises by 5 * 0.92 * 0.92 = 4.2.
    t.offset = [](float d) { const float n = std::max(0.0f, 25.0f - d) / 25.0f; return Vec3{0, 0, 5.0f * n * n}; };
    AddTube(mesh, t);
    return mesh;
}

Mesh BuildFin() {
    Mesh mesh;
    mesh.materials = {Colour(0.212f, 0.357f, 0.996f, 20.0f, 0.5f, {})};
    Tube t;
    t.start = {0, 0, 0};
    t.dir = {0, 0, -1};
    t.n1 = {0, -1, 0};
    t.length = 5.0f;
    t.segments = 7, t.rings = 3, t.islands = 1;
    t.capEnd = true;
    t.capEndDepth = 1.2f;
    t.profile.rows = {{0, 2.4f, 0.35f}, {2.5f, 1.8f, 0.3f}, {5, 1.0f, 0.2f}};
    // Sweeps the blade along +y as it goes down, 2 units by its last ring.
    t.offset = [](float d) { return Vec3{0, 0.4f * d, 0}; };
    AddTube(mesh, t);
    // The root plate that closes the blade against the board.
    const uint32_t first = uint32_t(mesh.positions.size());
    for (int k = 0; k < 21; ++k) {
        const float phi = -2 * kPi * float(k) / 21.0f;
        // Slightly larger than the blade's root, 0.4 by 2.6 against 0.35 by 2.4, so it covers the
        // open end of the tube, which has no start cap.
        mesh.positions.push_back({0.4f * std::sin(phi), 2.6f * std::cos(phi), 0.0f});
        mesh.normals.push_back({0, 0, 1});
        mesh.uvs.push_back({0.5f + 0.5f * std::sin(phi), 0.5f + 0.5f * std::cos(phi)});
    }
    for (uint32_t k = 1; k + 1 < 21; ++k) mesh.faces.push_back({first, first + k + 1, first + k});
    // AddTube recorded materials for the blade only; this sets the whole list again, so the
    // plate's faces have entries too.
    mesh.faceMaterials.assign(mesh.faces.size(), 0);
    SmoothNormals(mesh);
    return mesh;
}

}  // namespace modelgen
