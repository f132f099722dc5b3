// The model as a binary X file: the skin templates, the frame tree with its meshes, and one
// animation set of matrix tracks, one a frame.
#include <map>

#include "model.h"
#include "xfile_writer.h"

namespace modelgen {
namespace {

// Turns a Model into the bytes of a binary X file by building a tree of data objects and handing
// it to XWriter. WriteFrame walks the frame tree depth first and calls WriteMesh where a frame
// carries a mesh; the combined rest matrices, computed once, are passed down for the skin offsets.
// WriteModelFile then samples PoseLocals over the whole run, thins each frame's matrices to keys
// and writes them as tracks tied to the tree by frame name.
void Matrix(xfile::PackedData& d, const Mat4& m) {
    for (float v : m.m) d.Float(v);
}

// Arrays are preceded by their counts, and the members must be written in the order the templates
// declare. Meshes without skin data stop after the materials.
void WriteMesh(xfile::XObject& frame, const Mesh& mesh, const std::vector<Mat4>& restCombined, const Model& model) {
    xfile::XObject& x = frame.Add("Mesh");
    x.data.Dword(uint32_t(mesh.positions.size()));
    for (const Vec3& p : mesh.positions) x.data.Float(p.x).Float(p.y).Float(p.z);
    x.data.Dword(uint32_t(mesh.faces.size()));
    for (const auto& f : mesh.faces) x.data.Dword(3).Dword(f[0]).Dword(f[1]).Dword(f[2]);
    xfile::XObject& normals = x.Add("MeshNormals");
    normals.data.Dword(uint32_t(mesh.normals.size()));
    for (const Vec3& n : mesh.normals) normals.data.Float(n.x).Float(n.y).Float(n.z);
    normals.data.Dword(uint32_t(mesh.faces.size()));
    // Normals reuse the position indices, so mesh.normals must hold one entry per vertex in the
    // same order.
    for (const auto& f : mesh.faces) normals.data.Dword(3).Dword(f[0]).Dword(f[1]).Dword(f[2]);
    xfile::XObject& uv = x.Add("MeshTextureCoords");
    uv.data.Dword(uint32_t(mesh.uvs.size()));
    for (const auto& t : mesh.uvs) uv.data.Float(t[0]).Float(t[1]);
    xfile::XObject& list = x.Add("MeshMaterialList");
    list.data.Dword(uint32_t(mesh.materials.size())).Dword(uint32_t(mesh.faces.size()));
    for (uint32_t m : mesh.faceMaterials) list.data.Dword(m);
    for (const Material& m : mesh.materials) {
        xfile::XObject& mat = list.Add("Material");
        mat.data.Floats({m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3], m.power, m.specular[0], m.specular[1],
                         m.specular[2], m.emissive[0], m.emissive[1], m.emissive[2]});
        if (!m.texture.empty()) mat.Add("TextureFilename").data.String(m.texture);
    }
    if (mesh.skin.empty()) return;
    x.Add("XSkinMeshHeader").data.Word(3).Word(3).Word(uint16_t(kBoneNames.size()));
    // Points at the same place are copies of the first one there.
    xfile::XObject& dup = x.Add("VertexDuplicationIndices");
    std::map<std::array<float, 3>, uint32_t> first;
    std::vector<uint32_t> original;
    for (uint32_t v = 0; v < mesh.positions.size(); ++v) {
        const auto key = std::array<float, 3>{mesh.positions[v].x, mesh.positions[v].y, mesh.positions[v].z};
        // emplace leaves an existing entry alone, so this yields the first vertex with exactly
        // these coordinates, or v itself. If vertices 0 and 5 coincide, original[5] is 0.
        original.push_back(first.emplace(key, v).first->second);
    }
    dup.data.Dword(uint32_t(original.size())).Dword(uint32_t(first.size()));
    for (uint32_t o : original) dup.data.Dword(o);
    for (size_t b = 0; b < kBoneNames.size(); ++b) {
        std::vector<uint32_t> vertices;
        std::vector<float> weights;
        // The mesh lists bones per vertex while the file wants vertices per bone, so each bone
        // scans them all. A bone without influences still gets its object, matching the bone count
        // in the header.
        for (uint32_t v = 0; v < mesh.skin.size(); ++v)
            for (const Influence& in : mesh.skin[v])
                if (in.bone == int(b)) vertices.push_back(v), weights.push_back(in.weight);
        xfile::XObject& w = x.Add("SkinWeights");
        w.data.String(kBoneNames[b]).Dword(uint32_t(vertices.size()));
        for (uint32_t v : vertices) w.data.Dword(v);
        for (float f : weights) w.data.Float(f);
        // The inverse of the bone's rest placement takes a model-space point into the bone's own
        // space, ready for its animated matrix.
        Matrix(w.data, InverseRigid(restCombined[size_t(model.FindFrame(kBoneNames[b]))]));
    }
}

void WriteFrame(xfile::XObject& parent, const Model& model, int id, const std::vector<Mat4>& restCombined) {
    const Frame& f = model.frames[size_t(id)];
    xfile::XObject& x = parent.Add("Frame", f.name);
    Matrix(x.Add("FrameTransformMatrix").data, f.rest);
    if (f.mesh != MeshId::None) WriteMesh(x, model.mesh(f.mesh), restCombined, model);
    for (int c : f.children) WriteFrame(x, model, c, restCombined);
}

}  // namespace

bool WriteModelFile(const Model& model, std::vector<uint8_t>& out) {
    std::vector<Mat4> rest;
    for (const auto& f : model.frames) rest.push_back(f.rest);
    const std::vector<Mat4> restCombined = Combine(model, rest);

    std::vector<xfile::XObject> objects;
    // This reference is valid until the next emplace_back on objects, so the frame tree has to be
    // finished before the animation set is added.
    xfile::XObject& top = objects.emplace_back("Frame", model.frames[0].name);
    Matrix(top.Add("FrameTransformMatrix").data, model.frames[0].rest);
    for (int c : model.frames[0].children) WriteFrame(top, model, c, restCombined);

    // Every named frame's locals over the whole run; a key wherever the matrix changes and at
    // both ends of every run that holds still.
    std::vector<std::vector<Mat4>> tracks(model.frames.size());
    for (int f = 0; f <= kLastFrame; ++f) {
        const std::vector<Mat4> locals = PoseLocals(model, f);
        for (size_t i = 0; i < locals.size(); ++i) tracks[i].push_back(locals[i]);
    }
    xfile::XObject& set = objects.emplace_back("AnimationSet");
    for (size_t i = 0; i < model.frames.size(); ++i) {
        if (model.frames[i].name.empty()) continue;
        const auto& t = tracks[i];
        std::vector<int> keys;
        // The first two tests guard the f - 1 and f + 1 lookups. A matrix held from frame 10 to 20
        // gets keys at 10 and 20, so interpolation cannot drift across the pause; a track that
        // never changes keeps two keys.
        for (int f = 0; f <= kLastFrame; ++f)
            if (f == 0 || f == kLastFrame || t[size_t(f)].m != t[size_t(f - 1)].m || t[size_t(f)].m != t[size_t(f + 1)].m)
                keys.push_back(f);
        xfile::XObject& anim = set.Add("Animation");
        anim.AddReference(model.frames[i].name);
        xfile::XObject& key = anim.Add("AnimationKey");
        // Key type 4 means matrix keys; each one below is a time in ticks, the value count 16 and
        // the matrix.
        key.data.Dword(4).Dword(uint32_t(keys.size()));
        for (int f : keys) {
            key.data.Dword(uint32_t(f) * kTicksPerFrame).Dword(16);
            Matrix(key.data, t[size_t(f)]);
        }
    }
    xfile::XWriter writer;
    // The templates must be declared before Write can create objects of their types.
    if (writer.DeclareTemplates(xfile::kSkinTemplates) != DXFILE_OK) return false;
    return writer.Write(objects, xfile::Encoding::Binary, out) == DXFILE_OK;
}

}  // namespace modelgen
