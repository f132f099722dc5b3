// The surfer and his board as the generator builds them: the skeleton, the meshes with their skin,
// and the poses of the one long animation. Model units, z up, the board's nose toward -y.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace modelgen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
    const float l = Length(a);
    return l > 1e-12f ? a * (1.0f / l) : Vec3{0, 0, 1};
}

// Row-vector matrix as the file stores it: rows are the local axes, the last row the origin.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator()(int r, int c) { return m[size_t(r * 4 + c)]; }
    float operator()(int r, int c) const { return m[size_t(r * 4 + c)]; }
};
Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 Translation(Vec3 t);
Mat4 RotationX(float a);
Mat4 RotationY(float a);
Mat4 RotationZ(float a);
Mat4 FromAxes(Vec3 x, Vec3 y, Vec3 z, Vec3 origin);
Mat4 InverseRigid(const Mat4& a);
Vec3 TransformPoint(Vec3 p, const Mat4& m);
Vec3 TransformVector(Vec3 v, const Mat4& m);
Vec3 Origin(const Mat4& m);

// Where a frame of the tree sits and what it carries.
enum class MeshId { None, Body, Ear, Ear01, LeftEye, LeftEye01, Hair, Board, FinLeft, FinCenter, FinRight };

struct Frame {
    std::string name;
    int parent = -1;
    Mat4 rest;  // local transform at rest
    MeshId mesh = MeshId::None;
    std::vector<int> children;  // in file order
};

struct Influence {
    int bone = 0;
    float weight = 0;
};

struct Material {
    float diffuse[4];
    float power;
    float specular[3];
    float emissive[3];
    std::string texture;  // empty: none
};

struct Mesh {
    std::vector<Vec3> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<uint32_t, 3>> faces;
    std::vector<uint32_t> faceMaterials;
    std::vector<Material> materials;
    std::vector<std::vector<Influence>> skin;  // skinned meshes: per vertex
};

// The 19 bones of the body's skin, in the order of its weight blocks.
inline constexpr std::array<const char*, 19> kBoneNames = {
    "BN_Koshi", "BN_Momo", "BN_MomoL", "BN_Atama", "BN_Mune", "BN_Kata", "BN_HARA",
    "BN_NinoUde", "BN_TenoHira", "BN_Yubisaki", "BN_Sune", "BN_AshiKou", "BN_Ude", "BN_NinoUdeL",
    "BN_TenoHiraL", "BN_YubisakiL", "BN_SuneL", "BN_AshiKouL", "BN_UdeL"};

inline constexpr int kLastFrame = 2001;    // every track runs to this frame
inline constexpr uint32_t kTicksPerFrame = 160;

struct Model {
    std::vector<Frame> frames;  // frames[0] is "_______"
    std::vector<Mesh> meshes;   // indexed by MeshId
    int FindFrame(const std::string& name) const;
    Mesh& mesh(MeshId id) { return meshes[size_t(id)]; }
    const Mesh& mesh(MeshId id) const { return meshes[size_t(id)]; }
};

Model BuildModel();
// Local transforms of every frame at a frame number of the animation.
std::vector<Mat4> PoseLocals(const Model& model, int frame);
// Combined (model-space) transforms from locals.
std::vector<Mat4> Combine(const Model& model, const std::vector<Mat4>& locals);

}  // namespace modelgen
