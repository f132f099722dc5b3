// D3DXLoadSkinMeshFromXof on X files written in both encodings: a skinned mesh with normals,
// texture coordinates, a material list (one material by reference), duplication indices and
// skin weights; a rigid mesh; an empty one.
#include <gtest/gtest.h>

#include <dxfile.h>

#include "mesh_fixture.h"
#include "xfile_writer.h"

namespace {

using meshtest::MeshTest;
using meshtest::MeshVertex;

// Writes the number of faces, then each face as its corner count and its indices. Mesh and
// MeshNormals both store their faces this way, so the same helper serves positions and normals.
void Faces(xfile::PackedData& d, std::initializer_list<std::initializer_list<uint32_t>> faces) {
    d.Dword(uint32_t(faces.size()));
    for (const auto& f : faces) {
        d.Dword(uint32_t(f.size()));
        for (uint32_t i : f) d.Dword(i);
    }
}

void Material(xfile::PackedData& d, float r, float g, float b) {
    // Eleven floats in the order of the Material template: diffuse with alpha, power 20, specular
    // 0.9 and emissive 0.1. The skinned test reads them back in these fields.
    d.Floats({r, g, b, 1.0f, 20.0f, 0.9f, 0.9f, 0.9f, 0.1f, 0.0f, 0.0f});
}

// The count is written once, for the vertices, and also covers the weights after them, so both
// lists must have the same length.
void Bone(xfile::XObject& mesh, const char* name, std::initializer_list<uint32_t> vertices,
          std::initializer_list<float> weights, float tx) {
    xfile::XObject& w = mesh.Add("SkinWeights");
    w.data.String(name).Dword(uint32_t(vertices.size()));
    for (uint32_t v : vertices) w.data.Dword(v);
    for (float f : weights) w.data.Float(f);
    // The offset matrix row by row; tx is the first value of the fourth row and comes back as _41.
    w.data.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, 0, 0, 1});
}

// Positions 0-3 a square, 4 a copy of 1, 5 beside it; faces: the square, then (4, 5, 2) whose
// corner at 2 names another normal, so 2 splits.
std::vector<xfile::XObject> Objects() {
    std::vector<xfile::XObject> objects;
    objects.emplace_back("Material", "Skin");
    Material(objects.back().data, 0.992f, 0.827f, 0.694f);

    // The reference holds only until the next emplace_back on objects, which may move the
    // elements. Body must therefore be complete before Fin is added.
    xfile::XObject& body = objects.emplace_back("Mesh", "Body");
    body.data.Dword(6).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0});
    Faces(body.data, {{0, 1, 2, 3}, {4, 5, 2}});
    xfile::XObject& normals = body.Add("MeshNormals");
    normals.data.Dword(2).Floats({0, 0, 1, 1, 0, 0});
    // The third corner of the triangle is position 2 with normal 1, while the square uses position
    // 2 with normal 0. That makes the one split, vertex 6.
    Faces(normals.data, {{0, 0, 0, 0}, {0, 0, 1}});
    xfile::XObject& uv = body.Add("MeshTextureCoords");
    // Position 4 has the same pair as its original 1, and position 5 has u = 1.
    uv.data.Dword(6).Floats({0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 1, 0});
    xfile::XObject& list = body.Add("MeshMaterialList");
    // Two materials and two face entries: the square takes material 1, the triangle material 0.
    // The entries are crossed so that a mix-up of the order would show.
    list.data.Dword(2).Dword(2).Dword(1).Dword(0);
    // Added before the inline material, so the referenced one is material 0 and the white one
    // material 1.
    list.AddReference("Skin");
    xfile::XObject& white = list.Add("Material");
    Material(white.data, 1, 1, 1);
    white.Add("TextureFilename").data.String("maps\\29map.bmp");
    body.Add("XSkinMeshHeader").data.Word(2).Word(2).Word(2);
    // Six entries, five original vertices, then the original of each position: entry 4 names 1,
    // the others name themselves.
    body.Add("VertexDuplicationIndices").data.Dword(6).Dword(5).Dword(0).Dword(1).Dword(2).Dword(3).Dword(1).Dword(5);
    // The weights of a position add up to 1 over both bones: 0.5 + 0.5 at 1 and 0.25 + 0.75 at 2.
    // Neither bone names the copy 4, so its weights have to come from position 1.
    Bone(body, "BN_A", {0, 1, 2}, {1.0f, 0.5f, 0.25f}, 7);
    Bone(body, "BN_B", {1, 2, 5}, {0.5f, 0.75f, 1.0f}, 0);

    // Positions and one face, nothing else, so the loader has to do without normals, texture
    // coordinates, materials and bones.
    xfile::XObject& rigid = objects.emplace_back("Mesh", "Fin");
    rigid.data.Dword(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    Faces(rigid.data, {{0, 1, 2}});

    xfile::XObject& empty = objects.emplace_back("Mesh", "Empty");
    empty.data.Dword(0).Dword(0);
    return objects;
}

class MeshLoad : public MeshTest, public ::testing::WithParamInterface<xfile::Encoding> {
   protected:
    void SetUp() override {
        MeshTest::SetUp();
        xfile::XWriter writer;
        ASSERT_EQ(writer.DeclareTemplates(xfile::kSkinTemplates), DXFILE_OK);
        // Local to SetUp, while the tests read the mesh objects after it has returned; the objects
        // kept in meshes have to stand without this memory.
        std::vector<uint8_t> bytes;
        ASSERT_EQ(writer.Write(Objects(), GetParam(), bytes), DXFILE_OK);
        IDirectXFile* file = nullptr;
        ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
        // The templates have to be registered before CreateEnumObject, which needs them to parse
        // the objects. The call takes a non-const pointer, hence the cast.
        ASSERT_EQ(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
        DXFILELOADMEMORY memory{bytes.data(), DWORD(bytes.size())};
        IDirectXFileEnumObject* objects = nullptr;
        ASSERT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
        IDirectXFileData* object = nullptr;
        // Each object arrives with a reference: a mesh passes it on to meshes, another object
        // gives it back at once. The top-level material is released here too, though Body still
        // refers to it. The order is that of Objects(): 0 is Body, 1 is Fin, 2 is Empty.
        while (objects->GetNextDataObject(&object) == DXFILE_OK) {
            const GUID* type = nullptr;
            ASSERT_EQ(object->GetType(&type), DXFILE_OK);
            if (*type == TID_D3DRMMesh)
                meshes.push_back(object);
            else
                object->Release();
        }
        objects->Release();
        file->Release();
        // The tests index meshes with 0 to 2 unchecked. A fatal failure in SetUp keeps the test
        // body from running, so they can rely on three.
        ASSERT_EQ(meshes.size(), 3u);
    }
    void TearDown() override {
        for (IDirectXFileData* m : meshes) m->Release();
        MeshTest::TearDown();
    }
    std::vector<IDirectXFileData*> meshes;
};

TEST_P(MeshLoad, skinned_mesh_gets_split_vertices_adjacency_materials_and_weights) {
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    // A non-null start value that is never dereferenced: the null checked after the call must have
    // been written by the loader.
    ID3DXBuffer* effects = reinterpret_cast<ID3DXBuffer*>(this);
    ID3DXSkinInfo* skin = nullptr;
    ID3DXMesh* mesh = nullptr;
    DWORD count = 0;
    const DWORD options = D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY | D3DXMESH_DONOTCLIP;
    ASSERT_EQ(D3DXLoadSkinMeshFromXof(meshes[0], options, dev, &adjacency, &materials, &effects, &count, &skin, &mesh),
              D3D_OK);
    EXPECT_EQ(effects, nullptr);
    EXPECT_EQ(mesh->GetFVF(), 0x112u);
    EXPECT_EQ(mesh->GetOptions(), options);
    ASSERT_EQ(mesh->GetNumVertices(), 7u);
    ASSERT_EQ(mesh->GetNumFaces(), 3u);

    void* p = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // The square becomes the fan (0, 1, 2), (0, 2, 3). The triangle (4, 5, 2) keeps the copy 4 as
    // a vertex of its own and gets 6 in place of 2.
    EXPECT_EQ(std::vector<WORD>(static_cast<WORD*>(p), static_cast<WORD*>(p) + 9),
              (std::vector<WORD>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    mesh->UnlockIndexBuffer();
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    const auto* v = static_cast<const MeshVertex*>(p);
    EXPECT_EQ(v[6].x, 1.0f);  // the copy of 2, with the other normal
    EXPECT_EQ(v[6].y, 1.0f);
    EXPECT_EQ(v[6].nx, 1.0f);
    // Vertex 2 keeps the normal of the face that used it first.
    EXPECT_EQ(v[2].nz, 1.0f);
    EXPECT_EQ(v[6].u, 0.5f);
    EXPECT_EQ(v[5].u, 1.0f);
    mesh->UnlockVertexBuffer();
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
    // The square's material 1 goes to both of its triangles, the last face has material 0.
    EXPECT_EQ(std::vector<DWORD>(attributes, attributes + 3), (std::vector<DWORD>{1, 1, 0}));
    mesh->UnlockAttributeBuffer();

    // The copy 4 of 1 meets the square across 1-2.
    ASSERT_EQ(adjacency->GetBufferSize(), 36u);
    const auto* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    // For adjacency the last face (4, 5, 6) counts as (1, 5, 2). Its edge 6-4 is then 2-1 and
    // meets edge 1-2 of face 0, so entry 1 is 2 and entry 8 is 0. Faces 0 and 1 meet at the
    // diagonal; the other five edges are open.
    EXPECT_EQ(std::vector<DWORD>(adj, adj + 9),
              (std::vector<DWORD>{0xFFFFFFFF, 2, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}));

    ASSERT_EQ(count, 2u);
    const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    EXPECT_EQ(m[0].MatD3D.Diffuse.g, 0.827f);  // by reference
    EXPECT_EQ(m[0].MatD3D.Power, 20.0f);
    EXPECT_EQ(m[0].MatD3D.Specular.r, 0.9f);
    EXPECT_EQ(m[0].MatD3D.Emissive.r, 0.1f);
    EXPECT_EQ(m[0].pTextureFilename, nullptr);
    EXPECT_STREQ(m[1].pTextureFilename, "maps\\29map.bmp");

    ASSERT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(0), "BN_A");
    EXPECT_STREQ(skin->GetBoneName(1), "BN_B");
    EXPECT_EQ(skin->GetBoneOffsetMatrix(0)->_41, 7.0f);
    ASSERT_EQ(skin->GetNumBoneInfluences(0), 5u);
    DWORD vertices[5];
    float weights[5];
    ASSERT_EQ(skin->GetBoneInfluence(0, vertices, weights), D3D_OK);
    // The bone names 0, 1 and 2. Vertex 4 follows as the copy of 1 with its 0.5, and vertex 6 as
    // the split of 2 with its 0.25.
    EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 5), (std::vector<DWORD>{0, 1, 2, 4, 6}));
    EXPECT_EQ(std::vector<float>(weights, weights + 5), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.5f, 0.25f}));
    ASSERT_EQ(skin->GetBoneInfluence(1, vertices, weights), D3D_OK);
    // Named 1, 2 and 5, plus 4 and 6 again: five influences, so the arrays fit this bone as well.
    EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 5), (std::vector<DWORD>{1, 2, 4, 5, 6}));

    // Each count falls to 0, so none of the four objects holds a reference to another.
    EXPECT_EQ(adjacency->Release(), 0u);
    EXPECT_EQ(materials->Release(), 0u);
    EXPECT_EQ(skin->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST_P(MeshLoad, rigid_mesh_gets_skin_information_without_bones_and_no_materials) {
    ID3DXBuffer* adjacency = nullptr;
    // Starts non-null, and count at 5, so that the null and the 0 below show that the loader
    // writes both even without a material list.
    ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(this);
    ID3DXSkinInfo* skin = nullptr;
    ID3DXMesh* mesh = nullptr;
    DWORD count = 5;
    // The effects output is optional: null is accepted here.
    ASSERT_EQ(D3DXLoadSkinMeshFromXof(meshes[1], D3DXMESH_SYSTEMMEM, dev, &adjacency, &materials, nullptr, &count, &skin,
                                      &mesh),
              D3D_OK);
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ));
    EXPECT_EQ(mesh->GetNumVertices(), 3u);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(count, 0u);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetNumBones(), 0u);
    adjacency->Release();
    skin->Release();
    mesh->Release();
}

TEST_P(MeshLoad, empty_mesh_has_no_data_and_returns_nothing) {
    ID3DXBuffer* adjacency = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(this);
    // Materials, effects and count may all be left out. The mesh pointer starts non-null, so a
    // failing call has to clear it.
    EXPECT_EQ(D3DXLoadSkinMeshFromXof(meshes[2], D3DXMESH_SYSTEMMEM, dev, &adjacency, nullptr, nullptr, nullptr, &skin,
                                      &mesh),
              D3DXERR_LOADEDMESHASNODATA);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(skin, nullptr);
    EXPECT_EQ(adjacency, nullptr);
}

// Each test runs on both encodings with the same expectations, so a difference between the two
// readers shows as one failing variant.
INSTANTIATE_TEST_SUITE_P(Encodings, MeshLoad, ::testing::Values(xfile::Encoding::Binary, xfile::Encoding::Text),
                         [](const auto& info) { return info.param == xfile::Encoding::Binary ? "binary" : "text"; });

}  // namespace
