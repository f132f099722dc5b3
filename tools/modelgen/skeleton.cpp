// The frame tree at rest and the animation: a pose for every frame number, made of a few
// parameters (hips, spine, head, arms; the feet placed where they stand and the legs solved to
// reach them) and turned into local transforms.
#include <algorithm>

#include "model.h"

namespace modelgen {

// Builds the meshes and the frame tree at rest, and turns a frame number into one local matrix per
// tree frame. BuildModel works in model space and derives each rest local from the parent's
// inverse. PoseLocals takes a Pose from PoseAt, puts the spine, head and arm angles in front of
// the rest matrices, lets SolveLeg fit the legs to their ankle targets, and combines the result so
// the follow points can copy placements. Vectors are rows, so a local stands left of its parent
// and row 3 holds the translation. Parents must precede children for Combine's single pass.
Mesh BuildBody(const Vec3 shoulder[2], const Vec3 armDir[2], const Vec3 hipJoint[2]);
Mesh BuildEar(float side);
Mesh BuildEye();
Mesh BuildHair();
Mesh BuildBoard();
Mesh BuildFin();

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Rest skeleton (model space). The figure faces -x, its left side is -y; index 0 is left.
constexpr Vec3 kHips{0, 0, 52};
constexpr Vec3 kHipJoint[2] = {{0, -8.5f, 49}, {0, 8.5f, 49}};
// These lengths take the hip joint's 49 down to an ankle at 49 - 22 - 21 = 6, the height kDeck + 3
// at which Standing plants the feet.
constexpr float kThigh = 22.0f, kShin = 21.0f;
constexpr float kUpperArm = 16.0f, kForearm = 14.0f, kHand = 8.0f;
constexpr float kDeck = 3.0f;
const Vec3 kShoulder[2] = {{0, -11, 73}, {0, 11, 73}};
const Vec3 kArmDir[2] = {{0, -std::sin(15 * kDeg), -std::cos(15 * kDeg)}, {0, std::sin(15 * kDeg), -std::cos(15 * kDeg)}};
// Leg bones run along their local +x (down at rest), the knee bends toward local +y (back).
const Mat4 kLegAxes = FromAxes({0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {});

// Clamping first makes a time outside the span hold the end value. The slope is zero at both ends,
// so motion starts and stops softly: 0.25 gives 0.0625 * 2.5 = 0.156.
float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// Angles in degrees, added to the hanging rest arm. PoseLocals mirrors abduct and twist for the
// left side, so equal values on both arms give a symmetrical pose; wrist also turns BN_Yubisaki at
// 0.6 strength.
struct Arm {
    float swing = 0, abduct = 0, twist = 0, elbow = 0, wrist = 0;
};
// Unlike an arm, a leg is given by its goal: the bone angles come out of SolveLeg after any
// blending. That lets a foot stay planted while the hips move.
struct Leg {
    Vec3 ankle;            // where the ankle goes, model space
    float yaw = 0;         // the foot's heading about z (0: toes toward -x)
    float pitch = 0;       // the foot's tilt with the body when lying
    float flex = 0;        // toes down (negative) or up
    float knee = 0.3f;     // how far the knees point out (0 straight ahead)
};
struct Pose {
    Vec3 hips = kHips;
    float yaw = 0, pitch = 0, roll = 0;
    float bend = 0, side = 0, twist = 0;
    float nod = 0, turn = 0;
    Arm arm[2];
    Leg leg[2];
};

// Each parameter blends linearly by itself. Angles are plain numbers with no wrap to the shorter
// way round, so yaw 90 to -8 passes through 41 at t = 0.5. Ankles move in straight lines, and t is
// not clamped here.
Pose Mix(const Pose& a, const Pose& b, float t) {
    Pose r;
    r.hips = Lerp(a.hips, b.hips, t);
    r.yaw = Lerp(a.yaw, b.yaw, t), r.pitch = Lerp(a.pitch, b.pitch, t), r.roll = Lerp(a.roll, b.roll, t);
    r.bend = Lerp(a.bend, b.bend, t), r.side = Lerp(a.side, b.side, t), r.twist = Lerp(a.twist, b.twist, t);
    r.nod = Lerp(a.nod, b.nod, t), r.turn = Lerp(a.turn, b.turn, t);
    for (int s = 0; s < 2; ++s) {
        const Arm &x = a.arm[s], &y = b.arm[s];
        r.arm[s] = {Lerp(x.swing, y.swing, t), Lerp(x.abduct, y.abduct, t), Lerp(x.twist, y.twist, t), Lerp(x.elbow, y.elbow, t),
                    Lerp(x.wrist, y.wrist, t)};
        const Leg &p = a.leg[s], &q = b.leg[s];
        r.leg[s] = {Lerp(p.ankle, q.ankle, t), Lerp(p.yaw, q.yaw, t), Lerp(p.pitch, q.pitch, t), Lerp(p.flex, q.flex, t), Lerp(p.knee, q.knee, t)};
    }
    return r;
}

// With row vectors the leftmost factor acts first: the body pitches, then rolls, and last turns
// about the vertical, so yaw still means a heading when the figure lies flat at pitch 90.
Mat4 HipRotation(const Pose& p) { return RotationY(-p.pitch * kDeg) * RotationX(p.roll * kDeg) * RotationZ(p.yaw * kDeg); }

// Ankles placed relative to the body (lying, sitting up): through the hips' transform.
Vec3 BodyPoint(const Pose& p, Vec3 restPoint) { return TransformPoint(restPoint - kHips, HipRotation(p) * Translation(p.hips)); }

// Prone on the board, head toward the nose; `phase` drives the two arms half a stroke apart.
Pose Prone(float phase, float effort, float lift) {
    Pose p;
    p.hips = {0, 4, 10.5f + lift * 0.3f};
    p.pitch = 90 - lift * 0.5f, p.yaw = 90;
    p.bend = -12 - lift * 0.3f;  // arched back, chest up
    p.nod = -25;                 // looking ahead
    for (int s = 0; s < 2; ++s) {
        // The right arm runs half a cycle ahead, and taking off the floor wraps ph back into one
        // cycle. Phase 5.56 puts the left arm at 0.56, just into the recovery, and the right at
        // 0.06, starting its pull.
        float ph = phase + 0.5f * float(s);
        ph -= std::floor(ph);
        Arm& a = p.arm[s];
        // These numbers must equal rest below, or the arms would jump as effort reaches zero.
        if (effort <= 0.0f) {
            a = {20, 12, 0, 20, 0};
        } else if (ph < 0.55f) {  // the pull, through the water
            // Swing falls from 165 to 15 over 55% of the cycle while the sine terms bend elbow and
            // wrist: halfway, swing is 90, elbow 40 and wrist 25.
            const float t = ph / 0.55f;
            a = {Lerp(165, 15, t), 12, 0, 15 + 25 * std::sin(t * kPi), 25 * std::sin(t * kPi)};
        } else {  // the recovery, out to the side
            const float t = (ph - 0.55f) / 0.45f;
            a = {Lerp(15, 165, t), 12 + 55 * std::sin(t * kPi), 0, 20 + 70 * std::sin(t * kPi), -15 * std::sin(t * kPi)};
        }
        if (effort > 0.0f && effort < 1.0f) {
            const Arm rest{20, 12, 0, 20, 0};
            a = {Lerp(rest.swing, a.swing, effort), Lerp(rest.abduct, a.abduct, effort), 0, Lerp(rest.elbow, a.elbow, effort),
                 Lerp(rest.wrist, a.wrist, effort)};
        }
        // Still a rest-space point here, 40 below the hip joint and 4 forward. That is about 40.3
        // away, under SolveLeg's limit of 42.785, so the knee stays slightly bent.
        p.leg[s].ankle = {-4.0f, kHipJoint[s].y * 0.7f, 9};
        p.leg[s].pitch = 90, p.leg[s].yaw = 90, p.leg[s].flex = -70, p.leg[s].knee = 0.1f;
    }
    p.side = 4 * std::sin(2 * kPi * phase) * effort;
    p.twist = 6 * std::sin(2 * kPi * phase) * effort;
    // BodyPoint reads hips, pitch, roll and yaw, so this must follow their assignment. Changing
    // the hips afterwards, as PoseAt does for push, does not move the ankles.
    for (int s = 0; s < 2; ++s) p.leg[s].ankle = BodyPoint(p, p.leg[s].ankle);
    return p;
}

// Sitting astride the board, facing the nose, legs down in the water; `sway` is a small lean.
Pose Sitting(float sway) {
    Pose p;
    p.hips = {0, 6, kDeck + 7.5f};
    p.yaw = 90, p.pitch = -4, p.roll = 2 * sway;
    p.bend = 12, p.side = 1.5f * sway, p.nod = -6, p.turn = 8 * sway;
    for (int s = 0; s < 2; ++s) {
        p.arm[s] = {30, 14, 0, 40, 0};
        p.leg[s].ankle = {s == 0 ? 15.0f : -15.0f, -4, -24};
        p.leg[s].yaw = 90, p.leg[s].flex = -30, p.leg[s].knee = 0.6f;
    }
    return p;
}

// Standing sideways on the board: left foot forward toward the nose. `crouch` lowers the hips,
// `lean` shifts them toward the toes (negative) or heels (positive).
constexpr Vec3 kFrontAnkle{0.5f, -15, kDeck + 3.0f}, kBackAnkle{0.5f, 21, kDeck + 3.0f};
Pose Standing(float crouch, float lean, float twist, float armsUp) {
    Pose p;
    p.hips = {lean, 3, 46 - crouch};
    // Leaning toward the toes tips the body further: crouch 20 with lean -7 gives 10 + 18 + 10.5 =
    // 38.5 degrees.
    p.pitch = 10 + crouch * 0.9f - lean * 1.5f;
    p.roll = 0;
    p.yaw = -8 + twist * 0.4f;
    p.bend = 8 + crouch * 0.6f;
    p.twist = twist;
    p.nod = -10 - crouch * 0.5f;
    p.turn = 50 + twist * 0.5f;  // looking toward the nose
    p.arm[0] = {20 + armsUp * 0.3f, 55 + armsUp, 0, 25, 10 + armsUp * 0.3f};
    p.arm[1] = {10 - armsUp * 0.2f, 50 + armsUp * 0.6f, 0, 30, 15 - armsUp * 0.2f};
    p.leg[0].ankle = kFrontAnkle, p.leg[0].yaw = 25, p.leg[0].knee = 0.25f;
    p.leg[1].ankle = kBackAnkle, p.leg[1].yaw = 5, p.leg[1].knee = 0.35f;
    return p;
}

// Between two poses by frame, eased.
Pose Between(const Pose& a, const Pose& b, float frame, float f0, float f1) { return Mix(a, b, Smooth((frame - f0) / (f1 - f0))); }

struct Key {
    float frame, crouch, lean, twist, arms;
};
// A riding move as keyed stance values, eased between keys.
Pose Ride(const std::vector<Key>& keys, float f) {
    // keys must not be empty and must rise by frame. Before the first key its stance holds, as the
    // last one does after the end.
    if (f <= keys.front().frame) return Standing(keys.front().crouch, keys.front().lean, keys.front().twist, keys.front().arms);
    for (size_t i = 1; i < keys.size(); ++i)
        if (f <= keys[i].frame) {
            const Key &a = keys[i - 1], &b = keys[i];
            // Each span eases separately, so the motion slows to rest at every key. From the
            // neutral key at 800 to {20, -7, 15, 10} at 840, frame 820 gives t = 0.5: crouch 13,
            // lean -3.5, twist 7.5, arms 5.
            const float t = Smooth((f - a.frame) / (b.frame - a.frame));
            return Standing(Lerp(a.crouch, b.crouch, t), Lerp(a.lean, b.lean, t), Lerp(a.twist, b.twist, t), Lerp(a.arms, b.arms, t));
        }
    const Key& k = keys.back();
    return Standing(k.crouch, k.lean, k.twist, k.arms);
}

constexpr Key kNeutral{0, 6, 0, 0, 0};
Key At(float frame, Key k) { k.frame = frame; return k; }

// The tests run in rising order and each relies on the earlier ones having failed, so a new
// segment has to go in at its place in time. A neighbour's end pose must match its start pose to
// avoid a jump.
Pose PoseAt(float f) {
    const Key n = kNeutral;
    if (f < 50) return Prone(f / 20.0f, Smooth(f / 50.0f), 0);
    if (f <= 200) return Prone(f / 18.0f, 1, 0);
    // The phase goes on from its value at frame 200, now at 24 frames a stroke, while the effort
    // fades to the resting arms.
    if (f < 250) return Prone(200.0f / 18.0f + (f - 200) / 24.0f, 1 - Smooth((f - 200) / 50.0f), 0);
    const Pose glide = Prone(200.0f / 18.0f + 50.0f / 24.0f, 0, 0);
    if (f < 320) return Between(glide, Sitting(0), f, 250, 320);
    // One full sine over ten frames: sway is 0 at 320 and 330, matching Sitting(0) on either side.
    if (f <= 330) return Sitting(std::sin(2 * kPi * (f - 320) / 10.0f));
    if (f < 370) return Between(Sitting(0), Prone(0, 0, 0), f, 330, 370);
    if (f < 400) return Prone((f - 370) / 20.0f, Smooth((f - 370) / 30.0f), 0);
    if (f <= 580) return Prone((f - 370) / 20.0f, 1, 0);
    // The pop-up: hands under the chest, push up, feet under, rise.
    const Pose prone = Prone((580 - 370) / 20.0f, 1, 0);
    Pose hands = Prone(0, 0, 10);
    hands.arm[0] = hands.arm[1] = {70, 8, 0, 100, -40};
    Pose push = Prone(0, 0, 40);
    push.arm[0] = push.arm[1] = {95, 8, 0, 15, -60};
    push.hips.z = 16;
    Pose tuck = Standing(22, -2, 0, -20);
    tuck.hips = {-2, 3, 26};
    tuck.pitch = 55, tuck.bend = 30;
    tuck.arm[0] = tuck.arm[1] = {50, 25, 0, 20, 0};
    const Pose stand = Ride({At(0, n)}, 750);
    // The feet stay where they lay while the chest comes up.
    for (int s = 0; s < 2; ++s) hands.leg[s] = push.leg[s] = prone.leg[s];
    if (f < 610) return Between(prone, hands, f, 580, 610);
    if (f < 650) return Between(hands, push, f, 610, 650);
    if (f < 690) {
        Pose p = Between(push, tuck, f, 650, 690);
        // The feet slide forward along the deck, never leaving it.
        for (int s = 0; s < 2; ++s) p.leg[s].ankle.z = std::max(p.leg[s].ankle.z, kDeck + 3.0f);
        return p;
    }
    if (f < 750) return Between(tuck, stand, f, 690, 750);
    if (f < 800) return stand;
    if (f <= 950) return Ride({At(800, n), At(840, {0, 20, -7, 15, 10}), At(880, {0, 16, -6, 25, 20}), At(915, {0, 4, -2, 10, 30}), At(950, n)}, f);
    if (f < 1000) return Ride({At(950, n), At(1000, {0, 3, 0, 0, 0})}, f);
    if (f <= 1220) return Ride({At(1000, {0, 3, 0, 0, 0}), At(1100, {0, 3, 0, 0, 0}), At(1220, n)}, f);
    if (f <= 1350)
        return Ride({At(1220, n), At(1255, {0, 18, 6, -15, 10}), At(1280, {0, 4, 4, -10, 25}), At(1300, {0, 16, 3, -5, 10}),
                     At(1320, {0, 4, 2, 0, 20}), At(1350, n)}, f);
    if (f <= 1420) return Ride({At(1350, n), At(1420, n)}, f);
    if (f <= 1550) {
        const float t = (f - 1420) / 130.0f;
        // Three cycles of about 43 frames. The quarter-turn offset starts crouch at its lowest, 6
        // - 10 + 10 = 6, the neutral value; it peaks at 26 half a cycle later, near frame 1442.
        // Twist and arms start and end at 0.
        return Standing(6 + 10 * std::sin(t * 3 * 2 * kPi - kPi / 2) + 10, 0, 4 * std::sin(t * 3 * 2 * kPi), 10 * std::sin(t * 3 * 2 * kPi));
    }
    if (f < 1600) return Ride({At(1550, {0, 6, 0, 0, 0}), At(1600, n)}, f);
    if (f < 1800)
        return Ride({At(1600, n), At(1640, {0, 16, -5, 30, 20}), At(1690, {0, 12, -3, 45, 40}), At(1730, {0, 14, 5, -30, 20}),
                     At(1770, {0, 10, 4, -20, 10}), At(1800, n)}, f);
    if (f <= 1950)
        return Ride({At(1800, n), At(1830, {0, 20, 0, 0, 5}), At(1860, {0, 2, 6, -35, 45}), At(1900, {0, 8, 7, -45, 30}),
                     At(1930, {0, 12, 2, -10, 10}), At(1950, n)}, f);
    return Ride({At(1950, n), At(2001, n)}, f);
}

// Two-bone solve for one leg: thigh and shin locals reaching the ankle target, foot placed flat.
void SolveLeg(const Pose& p, int s, const Mat4& hipCombined, Mat4& thigh, Mat4& shin, Mat4& foot) {
    const Vec3 hip = TransformPoint(kHipJoint[s] - kHips, hipCombined);
    Vec3 to = p.leg[s].ankle - hip;
    float d = Length(to);
    // Slightly under the full 43, at 42.785, so the leg never goes quite straight and the knee
    // keeps a defined side.
    const float reach = (kThigh + kShin) * 0.995f;
    // Taken from the unclamped vector: a target out of reach keeps its direction and the ankle
    // stops short on that line. The target must not coincide with the hip joint.
    const Vec3 u = Normalize(to);
    // The limits keep the triangle possible. Below |22 - 21| the sides could not close, so 2 is
    // the nearest allowed; a target 50 away becomes 42.785.
    d = std::clamp(d, std::fabs(kThigh - kShin) + 1.0f, reach);
    // Law of cosines for the angle at the hip between the thigh and the line to the ankle. At d =
    // 30 it is (900 + 484 - 441) / 1320 = 0.714, about 44 degrees.
    const float cosA = std::clamp((d * d + kThigh * kThigh - kShin * kShin) / (2 * kThigh * d), -1.0f, 1.0f);
    const float sinA = std::sqrt(1 - cosA * cosA);
    // The knee points to the body's front, a little outward.
    const Vec3 pole = TransformVector({-1, (s == 0 ? -1.0f : 1.0f) * p.leg[s].knee, 0}, hipCombined);
    // Removing the part along u leaves a direction square to the hip-ankle line, which the cosine
    // and sine below rely on.
    Vec3 w = pole - u * Dot(pole, u);
    w = Normalize(w);
    const Vec3 knee = hip + (u * cosA + w * sinA) * kThigh;
    const Vec3 ankle = hip + u * d;
    const Vec3 x = Normalize(knee - hip);
    const Vec3 sdir = Normalize(ankle - knee);
    // The shin's part square to the thigh gives the bending side. When the two are almost in line
    // it is too short to normalize, so the side opposite the knee direction is used.
    Vec3 y = sdir - x * Dot(sdir, x);
    y = Length(y) > 1e-4f ? Normalize(y) : w * -1.0f;
    const Vec3 z = Cross(x, y);
    const Mat4 thighCombined = FromAxes(x, y, z, hip);
    thigh = thighCombined * InverseRigid(hipCombined);
    // Since y was built from the shin direction, a single turn about z is the whole knee motion; 0
    // would be a straight leg.
    const float bend = std::atan2(Dot(sdir, y), Dot(sdir, x));
    shin = RotationZ(bend) * Translation({kThigh, 0, 0});
    const Mat4 shinCombined = shin * thighCombined;
    const Leg& g = p.leg[s];
    // Built in model space from the standing axes, then freed of the shin's rotation below, so the
    // foot keeps its tilt and heading however the knee bends.
    const Mat4 footRot = kLegAxes * RotationY(g.flex * kDeg) * RotationY(-g.pitch * kDeg) * RotationZ(g.yaw * kDeg);
    Mat4 local = footRot * InverseRigid(shinCombined);
    // footRot carries no position, so the product's translation is of no use; the foot belongs at
    // the shin's end, 21 along its x.
    local(3, 0) = kShin, local(3, 1) = 0, local(3, 2) = 0;
    foot = local;
}

struct Named {
    const char* name;
    const char* parent;
    Vec3 at;  // rest position, model space
    MeshId mesh = MeshId::None;
};

}  // namespace

int Model::FindFrame(const std::string& name) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == name) return int(i);
    return -1;
}

Model BuildModel() {
    Model m;
    m.meshes.resize(11);
    m.mesh(MeshId::Body) = BuildBody(kShoulder, kArmDir, kHipJoint);
    m.mesh(MeshId::Ear) = BuildEar(-1);
    m.mesh(MeshId::Ear01) = BuildEar(1);
    m.mesh(MeshId::LeftEye) = m.mesh(MeshId::LeftEye01) = BuildEye();
    m.mesh(MeshId::Hair) = BuildHair();
    m.mesh(MeshId::Board) = BuildBoard();
    m.mesh(MeshId::FinLeft) = m.mesh(MeshId::FinCenter) = m.mesh(MeshId::FinRight) = BuildFin();

    auto add = [&](const std::string& name, int parent, Mat4 rest, MeshId mesh = MeshId::None) {
        Frame f;
        f.name = name, f.parent = parent, f.rest = rest, f.mesh = mesh;
        m.frames.push_back(f);
        const int id = int(m.frames.size()) - 1;
        if (parent >= 0) m.frames[size_t(parent)].children.push_back(id);
        return id;
    };
    // Model-space rest placement of each frame, so locals come out of the parents' inverses.
    std::vector<Mat4> combined;
    // combined must stay parallel to m.frames, so frames are added through here and not by calling
    // add directly. BN_HARA at 58 under BN_Koshi at 52 gets a local shift of 6.
    auto place = [&](const std::string& name, int parent, Mat4 world, MeshId mesh = MeshId::None) {
        const Mat4 parentWorld = parent >= 0 ? combined[size_t(parent)] : Mat4{};
        const int id = add(name, parent, world * InverseRigid(parentWorld), mesh);
        combined.push_back(world);
        return id;
    };
    auto at = [](Vec3 p) { return Translation(p); };

    // The root must come first: WriteModelFile starts from frame 0.
    const int root = place("_______", -1, {});
    place("", place("Body", root, {}), {}, MeshId::Body);
    const int all = place("DM_All", root, {});
    const Vec3 wrist[2] = {kShoulder[0] + kArmDir[0] * (kUpperArm + kForearm), kShoulder[1] + kArmDir[1] * (kUpperArm + kForearm)};
    place("IK_Chain04", place("DM_TenoHiraL", all, at(wrist[0])), at(wrist[0]));
    place("IK_Chain03", place("DM_TenoHira", all, at(wrist[1])), at(wrist[1]));
    place("DM_Atama", all, at({0, 0, 85.5f}));
    place("DMlookTarget", all, at({-80, 0, 85}));
    const int dmKoshi = place("DM_Koshi", all, {});
    // DM_Koshi is at the identity, so this local is also a model-space matrix, which PoseLocals
    // relies on when it sets the hips.
    const int koshi = place("BN_Koshi", dmKoshi, at(kHips));
    const int hara = place("BN_HARA", koshi, at({0, 0, 58}));
    const int mune = place("BN_Mune", hara, at({0, 0, 65}));
    const int kata = place("BN_Kata", mune, at({0, 0, 71}));
    const int kubi = place("BN_Kubi", kata, at({0, 0, 77}));
    const int atama = place("BN_Atama", kubi, at({0, 0, 80}));
    // Eye frames: origin at the eye, +z the gaze (toward -x), +y up.
    const Mat4 gaze = FromAxes({0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {});
    // File order puts the hair last in drawing order.
    place("", place("Ear", atama, at({0.5f, -5.6f, 85.5f})), at({0.5f, -5.6f, 85.5f}), MeshId::Ear);
    place("", place("HairA00", atama, at({0, 0, 80})), at({0, 0, 80}), MeshId::Hair);
    const Mat4 eyeL = gaze * at({-6.1f, -2.1f, 86.5f}), eyeR = gaze * at({-6.1f, 2.1f, 86.5f});
    place("", place("LeftEye", atama, eyeL), eyeL, MeshId::LeftEye);
    place("", place("LeftEye01", atama, eyeR), eyeR, MeshId::LeftEye01);
    place("", place("Ear01", atama, at({0.5f, 5.6f, 85.5f})), at({0.5f, 5.6f, 85.5f}), MeshId::Ear01);
    for (int s = 0; s < 2; ++s) {
        const char* suffix = s == 0 ? "L" : "";
        const int upper = place(std::string("BN_NinoUde") + suffix, kata, at(kShoulder[s]));
        const int fore = place(std::string("BN_Ude") + suffix, upper, at(kShoulder[s] + kArmDir[s] * kUpperArm));
        const int palm = place(std::string("BN_TenoHira") + suffix, fore, at(wrist[s]));
        place(std::string("BN_Yubisaki") + suffix, palm, at(wrist[s] + kArmDir[s] * kHand));
    }
    for (int s = 0; s < 2; ++s) {
        const char* suffix = s == 0 ? "L" : "";
        Mat4 w = kLegAxes;
        // The position goes in row 3. Lowering z by 22 and then 21 puts the knee at 27 and the
        // ankle at 6, which in the parent's axes is a shift along +x.
        w(3, 0) = kHipJoint[s].x, w(3, 1) = kHipJoint[s].y, w(3, 2) = kHipJoint[s].z;
        const int thigh = place(std::string("BN_Momo") + suffix, koshi, w);
        Mat4 kneeW = w;
        kneeW(3, 2) -= kThigh;
        const int shin = place(std::string("BN_Sune") + suffix, thigh, kneeW);
        Mat4 ankleW = kneeW;
        ankleW(3, 2) -= kShin;
        place(std::string("BN_AshiKou") + suffix, shin, ankleW);
    }
    (void)m.FindFrame("BN_Kubi");
    // Points that follow the body, for effects and cameras.
    static constexpr const char* kPoints[22] = {
        "PT_Head", "PT_Chin", "PT_Chest", "PT_Navel", "PT_Hips", "PT_HandL", "PT_Hand", "PT_ElbowL", "PT_Elbow", "PT_ShoulderL",
        "PT_Shoulder", "PT_KneeL", "PT_Knee", "PT_AnkleL", "PT_Ankle", "PT_ToeL", "PT_Toe", "PT_HeelL", "PT_Heel", "PT_Nose",
        "PT_Tail", "PT_Spray"};
    // They hang from the identity root so that PoseLocals can store a model-space matrix as the
    // local; the placement here is a start value.
    for (const char* name : kPoints) place(name, root, {});
    place("oEar", root, at({0.5f, -5.6f, 85.5f}));
    for (const char* name : {"oNose", "oNavel", "oChest"}) place(name, root, {});
    const int board = place("DM_Board", root, {});
    place("", place("Board", board, {}), {}, MeshId::Board);
    place("", place("FinLeft", board, at({-5.5f, 40, -0.4f})), at({-5.5f, 40, -0.4f}), MeshId::FinLeft);
    place("", place("FinCenter", board, at({0, 44, -0.4f})), at({0, 44, -0.4f}), MeshId::FinCenter);
    place("", place("FinRight", board, at({5.5f, 40, -0.4f})), at({5.5f, 40, -0.4f}), MeshId::FinRight);
    const Vec3 heel[2] = {kFrontAnkle + Vec3{2, 0, -2}, kBackAnkle + Vec3{2, 0, -2}};
    place("IK_Chain01", place("DM_Kakato", board, at(heel[1])), at(heel[1]));
    place("IK_Chain02", place("DM_KakatoL", board, at(heel[0])), at(heel[0]));
    return m;
}

// locals must follow the order of model.frames. One pass is enough because place needs a parent's
// index before it can add the child.
std::vector<Mat4> Combine(const Model& model, const std::vector<Mat4>& locals) {
    std::vector<Mat4> out(locals.size());
    for (size_t i = 0; i < locals.size(); ++i) {
        const int p = model.frames[i].parent;
        out[i] = p >= 0 ? locals[i] * out[size_t(p)] : locals[i];  // parents come first
    }
    return out;
}

std::vector<Mat4> PoseLocals(const Model& model, int frame) {
    std::vector<Mat4> locals;
    for (const auto& f : model.frames) locals.push_back(f.rest);
    Pose p = PoseAt(float(frame));
    // Breathing while riding, eased in and out at the ends of the riding frames.
    if (frame > 760 && frame < 1990) {
        const float ease = Smooth(float(frame - 760) / 30.0f) * Smooth(float(1990 - frame) / 30.0f);
        p.bend += 1.5f * ease * std::sin(2 * kPi * float(frame - 760) / 75.0f);
        p.nod -= 1.0f * ease * std::sin(2 * kPi * float(frame - 760) / 75.0f);
    }
    // The name must exist: FindFrame's -1 turned into size_t would index far outside the vector.
    auto set = [&](const char* name, const Mat4& m) { locals[size_t(model.FindFrame(name))] = m; };
    auto rest = [&](const char* name) { return model.frames[size_t(model.FindFrame(name))].rest; };

    const Mat4 hipCombined = HipRotation(p) * Translation(p.hips);
    set("BN_Koshi", hipCombined);  // DM_Koshi and DM_All stay at rest (identity)
    // The shares add up to 1, so the top of the spine reaches the whole angle: bend 10 becomes
    // 3.5, 4 and 2.5.
    const float share[3] = {0.35f, 0.4f, 0.25f};
    const char* spine[3] = {"BN_HARA", "BN_Mune", "BN_Kata"};
    // The rotations stand left of rest, so each frame turns about its own origin and keeps its
    // offset from the parent.
    for (int i = 0; i < 3; ++i)
        set(spine[i], RotationY(-p.bend * share[i] * kDeg) * RotationX(p.side * share[i] * kDeg) * RotationZ(p.twist * share[i] * kDeg) * rest(spine[i]));
    set("BN_Kubi", RotationY(-p.nod * 0.4f * kDeg) * RotationZ(p.turn * 0.4f * kDeg) * rest("BN_Kubi"));
    set("BN_Atama", RotationY(-p.nod * 0.6f * kDeg) * RotationZ(p.turn * 0.6f * kDeg) * rest("BN_Atama"));
    for (int s = 0; s < 2; ++s) {
        const std::string sx = s == 0 ? "L" : "";
        // Mirroring left to right reverses turns about x and z but not about y, so twist and
        // abduct take this sign while swing, elbow and wrist do not.
        const float out = s == 0 ? -1.0f : 1.0f;
        const Arm& a = p.arm[s];
        set(("BN_NinoUde" + sx).c_str(), RotationZ(out * a.twist * kDeg) * RotationX(out * a.abduct * kDeg) * RotationY(a.swing * kDeg) *
                                              rest(("BN_NinoUde" + sx).c_str()));
        set(("BN_Ude" + sx).c_str(), RotationY(a.elbow * kDeg) * rest(("BN_Ude" + sx).c_str()));
        set(("BN_TenoHira" + sx).c_str(), RotationY(a.wrist * kDeg) * rest(("BN_TenoHira" + sx).c_str()));
        set(("BN_Yubisaki" + sx).c_str(), RotationY(a.wrist * 0.6f * kDeg) * rest(("BN_Yubisaki" + sx).c_str()));
        Mat4 thigh, shin, foot;
        SolveLeg(p, s, hipCombined, thigh, shin, foot);
        set(("BN_Momo" + sx).c_str(), thigh);
        set(("BN_Sune" + sx).c_str(), shin);
        set(("BN_AshiKou" + sx).c_str(), foot);
    }
    // The follow points take the model-space placement of what they follow.
    const std::vector<Mat4> c = Combine(model, locals);
    auto world = [&](const char* name) { return c[size_t(model.FindFrame(name))]; };
    // The offset is multiplied on the left, so it is measured in the followed frame's axes and
    // turns with it.
    auto follow = [&](const char* point, const char* frameName, Vec3 offset) {
        set(point, Translation(offset) * world(frameName));
    };
    follow("PT_Head", "BN_Atama", {0, 0, 11});
    follow("PT_Chin", "BN_Atama", {-4, 0, 1});
    follow("PT_Chest", "BN_Mune", {-8, 0, 2});
    follow("PT_Navel", "BN_HARA", {-7.5f, 0, 0});
    follow("PT_Hips", "BN_Koshi", {});
    follow("PT_HandL", "BN_TenoHiraL", {});
    follow("PT_Hand", "BN_TenoHira", {});
    follow("PT_ElbowL", "BN_UdeL", {});
    follow("PT_Elbow", "BN_Ude", {});
    follow("PT_ShoulderL", "BN_NinoUdeL", {});
    follow("PT_Shoulder", "BN_NinoUde", {});
    follow("PT_KneeL", "BN_SuneL", {});
    follow("PT_Knee", "BN_Sune", {});
    follow("PT_AnkleL", "BN_AshiKouL", {});
    follow("PT_Ankle", "BN_AshiKou", {});
    follow("PT_ToeL", "BN_AshiKouL", {1.8f, 0, 0});
    follow("PT_Toe", "BN_AshiKou", {1.8f, 0, 0});
    follow("PT_HeelL", "BN_AshiKouL", {2.5f, 3, 0});
    follow("PT_Heel", "BN_AshiKou", {2.5f, 3, 0});
    follow("oNose", "BN_Atama", {-6, 0, 6});
    follow("PT_Nose", "BN_Atama", {-6.5f, 0, 5.5f});
    follow("oNavel", "BN_HARA", {-7, 0, -1});
    follow("oChest", "BN_Kata", {-7, 0, -3});
    set("oEar", Translation({0.5f, -5.6f, 5.5f}) * world("BN_Atama"));
    set("DM_Atama", Translation({0, 0, 5.5f}) * world("BN_Atama"));
    set("DM_TenoHiraL", world("BN_TenoHiraL"));
    set("DM_TenoHira", world("BN_TenoHira"));
    // The tail and spray points stay with the board.
    set("PT_Tail", Translation({0, 47, 3}));
    set("PT_Spray", Translation({7.5f, 45, 5}));
    return locals;
}

}  // namespace modelgen
