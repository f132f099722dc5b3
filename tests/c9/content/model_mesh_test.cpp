// The surfer model's meshes through the D3DX skinned-mesh loader on a headless device: counts,
// materials and textures, the body's bones and weights, and its conversion for palette skinning.
#include <algorithm>
#include <functional>
#include <cmath>
#include <map>

#include "mesh_fixture.h"
#include "model_fixture.h"

namespace {

// Parses the model file from memory and checks each mesh that the loader builds from it. SetUp
// enumerates the top-level objects and hands each to Collect, which descends through the frames
// and stores every mesh it meets in a map keyed by frame name. The tests look meshes up in that
// map and compare them with fixed numbers, bone names and the frame tree of the model fixture. The
// map owns the loaded interfaces until TearDown releases them, so tests only borrow them and
// release just what they obtain themselves.
constexpr DWORD kLoadOptions = D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY | D3DXMESH_DONOTCLIP;

// The order is part of the check: entry b must be the name of bone b in the body's skin info, and
// the bone tests use b for both.
constexpr const char* kBones[19] = {"BN_Koshi", "BN_Momo", "BN_MomoL", "BN_Atama", "BN_Mune", "BN_Kata", "BN_HARA",
                                    "BN_NinoUde", "BN_TenoHira", "BN_Yubisaki", "BN_Sune", "BN_AshiKou", "BN_Ude", "BN_NinoUdeL",
                                    "BN_TenoHiraL", "BN_YubisakiL", "BN_SuneL", "BN_AshiKouL", "BN_UdeL"};

// The loaded parts of one mesh object.
struct Loaded {
    // The pointers are owned references, but copying the struct adds none. After a copy, only one
    // of the two may call Release.
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD materialCount = 0;
    void Release() {
        // The casts give the list one element type. A part the loader left null is skipped, so a
        // partly filled entry can be released too.
        for (IUnknown* p : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(skin), static_cast<IUnknown*>(materials),
                            static_cast<IUnknown*>(adjacency)})
            if (p) p->Release();
    }
    // The buffer is a plain array of D3DXMATERIAL. Nothing checks i, so callers first assert
    // materialCount.
    const D3DXMATERIAL* Material(DWORD i) const { return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) + i; }
};

class ModelMeshes : public meshtest::MeshTest {
   protected:
    void SetUp() override {
        MeshTest::SetUp();
        const std::vector<uint8_t> file = modeltest::JoinedFile();
        IDirectXFile* dx = nullptr;
        ASSERT_EQ(DirectXFileCreate(&dx), DXFILE_OK);
        // The parser needs the template definitions before it can read objects of those types, so
        // they are registered before the enumeration starts.
        ASSERT_EQ(dx->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
        // This only points at the bytes of file, which stays alive until SetUp returns, after the
        // enumerator has been released.
        DXFILELOADMEMORY memory{const_cast<uint8_t*>(file.data()), DWORD(file.size())};
        IDirectXFileEnumObject* e = nullptr;
        ASSERT_EQ(dx->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &e), DXFILE_OK);
        IDirectXFileData* data = nullptr;
        while (e->GetNextDataObject(&data) == DXFILE_OK) {
            // The empty owner means that a mesh outside any named frame is stored under "".
            Collect(data, "");
            data->Release();
        }
        e->Release();
        dx->Release();
    }
    void TearDown() override {
        // The meshes were created on the fixture's device, so they are released before the base
        // class tears down.
        for (auto& [name, l] : loaded) l.Release();
        loaded.clear();
        MeshTest::TearDown();
    }
    // Loads every mesh under the name of its nearest named frame.
    void Collect(IDirectXFileData* data, const std::string& owner) {
        const GUID* type = nullptr;
        // An ASSERT in this helper leaves only the current call. The caller still releases its
        // object and goes on with the next one.
        ASSERT_EQ(data->GetType(&type), DXFILE_OK);
        if (*type == TID_D3DRMMesh) {
            Loaded l;
            ASSERT_EQ(D3DXLoadSkinMeshFromXof(data, kLoadOptions, dev, &l.adjacency, &l.materials, nullptr, &l.materialCount,
                                              &l.skin, &l.mesh),
                      D3D_OK)
                << owner;
            // The references pass to the map here: l has no destructor, so leaving the scope
            // releases nothing.
            loaded[owner] = l;
            return;
        }
        // Objects that are neither mesh nor frame end the walk here, and their children are not
        // visited.
        if (*type != TID_D3DRMFrame) return;
        std::string name = owner;
        DWORD length = 0;
        // The first call, without a buffer, asks only for the length. A frame without a name keeps
        // the owner's, so its meshes count towards the nearest named frame above.
        if (data->GetName(nullptr, &length) == DXFILE_OK && length > 0) {
            name.assign(length, '\0');
            ASSERT_EQ(data->GetName(name.data(), &length), DXFILE_OK);
            // The length includes the closing zero. Cutting at it makes the key equal to a plain
            // literal such as "Body".
            name = name.c_str();
        }
        IDirectXFileObject* child = nullptr;
        while (data->GetNextObject(&child) == DXFILE_OK) {
            IDirectXFileData* childData = nullptr;
            // A child may also be a reference or binary object. Those do not offer this interface
            // and are passed over. The query adds a reference of its own, so childData and child
            // are each released.
            if (child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)) == S_OK) {
                Collect(childData, name);
                childData->Release();
            }
            child->Release();
        }
    }
    std::map<std::string, Loaded> loaded;
};

// The loader's texture key: the part after the last backslash, lower case.
std::string TextureKey(const char* name) {
    std::string s = name;
    // Without a backslash rfind returns npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "a\Eye1.BMP" becomes "eye1.bmp".
    s = s.substr(s.rfind('\\') + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

struct RigidCase {
    const char* frame;
    DWORD vertices, faces;
    const char* texture;  // null: none
    float r, g, b;
};

TEST_F(ModelMeshes, the_nine_rigid_meshes_load_with_their_counts_one_material_and_no_bones) {
    const RigidCase cases[] = {
        {"Ear", 74, 140, nullptr, 0.992f, 0.827f, 0.694f},    {"Ear01", 74, 140, nullptr, 0.992f, 0.827f, 0.694f},
        {"LeftEye", 106, 180, "eye1.bmp", 1, 1, 1},           {"LeftEye01", 106, 180, "eye1.bmp", 1, 1, 1},
        {"HairA00", 720, 1008, "hair1.bmp", 1, 1, 1},         {"Board", 194, 384, nullptr, 0.85f, 0.85f, 0.85f},
        {"FinLeft", 46, 54, nullptr, 0.212f, 0.357f, 0.996f}, {"FinCenter", 46, 54, nullptr, 0.212f, 0.357f, 0.996f},
        {"FinRight", 46, 54, nullptr, 0.212f, 0.357f, 0.996f}};
    // The nine rigid meshes and the body.
    EXPECT_EQ(loaded.size(), 10u);
    for (const RigidCase& c : cases) {
        // Checked before the lookup below, because operator[] would insert an empty entry with
        // null pointers for a missing frame.
        ASSERT_TRUE(loaded.count(c.frame)) << c.frame;
        const Loaded& l = loaded[c.frame];
        EXPECT_EQ(l.mesh->GetNumVertices(), c.vertices) << c.frame;
        EXPECT_EQ(l.mesh->GetNumFaces(), c.faces) << c.frame;
        EXPECT_EQ(l.mesh->GetFVF(), meshtest::kMeshFvf) << c.frame;
        EXPECT_EQ(l.skin->GetNumBones(), 0u) << c.frame;
        ASSERT_EQ(l.materialCount, 1u) << c.frame;
        const D3DXMATERIAL* m = l.Material(0);
        EXPECT_FLOAT_EQ(m->MatD3D.Diffuse.r, c.r) << c.frame;
        EXPECT_FLOAT_EQ(m->MatD3D.Diffuse.g, c.g) << c.frame;
        EXPECT_FLOAT_EQ(m->MatD3D.Diffuse.b, c.b) << c.frame;
        if (c.texture) {
            ASSERT_NE(m->pTextureFilename, nullptr) << c.frame;
            // The stored name carries a path, so comparing it unstripped with the bare file name
            // would fail.
            EXPECT_NE(std::string(m->pTextureFilename).find('\\'), std::string::npos) << c.frame;
            EXPECT_EQ(TextureKey(m->pTextureFilename), c.texture) << c.frame;
        } else {
            EXPECT_EQ(m->pTextureFilename, nullptr) << c.frame;
        }
    }
    EXPECT_NEAR(loaded["Board"].Material(0)->MatD3D.Emissive.r, 0.176f, 1e-6f);
}

TEST_F(ModelMeshes, the_body_loads_with_its_counts_and_four_materials_of_which_faces_use_two) {
    ASSERT_TRUE(loaded.count("Body"));
    const Loaded& body = loaded["Body"];
    EXPECT_EQ(body.mesh->GetNumVertices(), 2798u);
    EXPECT_EQ(body.mesh->GetNumFaces(), 4786u);
    ASSERT_EQ(body.materialCount, 4u);
    const D3DMATERIAL9& skin = body.Material(0)->MatD3D;
    EXPECT_FLOAT_EQ(skin.Diffuse.r, 0.992f);
    EXPECT_FLOAT_EQ(skin.Diffuse.g, 0.827f);
    EXPECT_FLOAT_EQ(skin.Diffuse.b, 0.694f);
    EXPECT_FLOAT_EQ(skin.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(skin.Specular.g, 0.9f);
    EXPECT_FLOAT_EQ(skin.Emissive.r, 0.098f);
    EXPECT_FLOAT_EQ(skin.Emissive.g, 0.0f);
    EXPECT_EQ(body.Material(0)->pTextureFilename, nullptr);
    ASSERT_NE(body.Material(1)->pTextureFilename, nullptr);
    EXPECT_EQ(TextureKey(body.Material(1)->pTextureFilename), "29map.bmp");
    EXPECT_FLOAT_EQ(body.Material(1)->MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(body.Material(2)->pTextureFilename, nullptr);
    EXPECT_EQ(body.Material(3)->pTextureFilename, nullptr);
    DWORD* attributes = nullptr;
    ASSERT_EQ(body.mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
    std::map<DWORD, int> used;
    for (DWORD f = 0; f < 4786; ++f) ++used[attributes[f]];
    body.mesh->UnlockAttributeBuffer();
    // The size is checked before the lookups below, because operator[] would add a missing id. Two
    // ids, both 0 and 1, leave materials 2 and 3 without faces.
    EXPECT_EQ(used.size(), 2u);
    EXPECT_GT(used[0], 0);
    EXPECT_GT(used[1], 0);
}

TEST_F(ModelMeshes, the_body_has_nineteen_named_bones_weighting_every_vertex_to_one) {
    const Loaded& body = loaded["Body"];
    ASSERT_NE(body.skin, nullptr);
    ASSERT_EQ(body.skin->GetNumBones(), 19u);
    // Influences are listed by bone, so weights and counts are gathered per vertex over all bones
    // and judged after the loop.
    std::vector<float> sums(2798, 0.0f);
    std::vector<int> counts(2798, 0);
    for (DWORD b = 0; b < 19; ++b) {
        EXPECT_STREQ(body.skin->GetBoneName(b), kBones[b]);
        EXPECT_NE(modeltest::TopLevel()[0]->FindFrame(kBones[b]), nullptr) << kBones[b];
        const DWORD n = body.skin->GetNumBoneInfluences(b);
        EXPECT_GT(n, 0u) << kBones[b];
        std::vector<DWORD> vertices(n);
        std::vector<float> weights(n);
        ASSERT_EQ(body.skin->GetBoneInfluence(b, vertices.data(), weights.data()), D3D_OK);
        for (DWORD i = 0; i < n; ++i) sums[vertices[i]] += weights[i], ++counts[vertices[i]];
    }
    for (DWORD v = 0; v < 2798; ++v) {
        ASSERT_NEAR(sums[v], 1.0f, 1e-4f) << v;
        ASSERT_GE(counts[v], 1) << v;
        ASSERT_LE(counts[v], 3) << v;
    }
    // Some vertex must really reach the limit of three, or the bound above would be looser than
    // the data.
    EXPECT_NE(std::find(counts.begin(), counts.end(), 3), counts.end());
    DWORD perVertex = 0, perFace = 0;
    ASSERT_EQ(body.skin->GetMaxVertexInfluences(&perVertex), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(body.mesh->GetIndexBuffer(&indices), D3D_OK);
    EXPECT_EQ(body.skin->GetMaxFaceInfluences(indices, 4786, &perFace), D3D_OK);
    indices->Release();
    EXPECT_EQ(perVertex, 3u);
    EXPECT_LE(perFace, 3u);
}

TEST_F(ModelMeshes, the_body_converts_to_three_influences_in_two_bone_combinations) {
    const Loaded& body = loaded["Body"];
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* combinations = nullptr;
    DWORD count = 0, maxInfluence = 0;
    // A palette of 19 has room for every bone at once, so the mesh need not be split for lack of
    // entries. What divides it is the material: one combination for each of the two ids in use.
    ASSERT_EQ(body.skin->ConvertToIndexedBlendedMesh(body.mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, 19,
                                                     static_cast<const DWORD*>(body.adjacency->GetBufferPointer()), nullptr,
                                                     nullptr, nullptr, &maxInfluence, &count, &combinations, &blended),
              D3D_OK);
    // Three influences need only two stored weights, as the third is 1 minus their sum. The last
    // of the three beta slots holds four byte-sized bone indices. The flags add up as 0x00A +
    // 0x1000 + 0x010 + 0x100 = 0x111A.
    EXPECT_EQ(blended->GetFVF(), DWORD(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(blended->GetFVF(), 0x111Au);
    EXPECT_EQ(maxInfluence, 3u);
    ASSERT_EQ(count, 2u);
    const auto* c = static_cast<const D3DXBONECOMBINATION*>(combinations->GetBufferPointer());
    EXPECT_EQ(c[0].AttribId, 0u);
    EXPECT_EQ(c[1].AttribId, 1u);
    EXPECT_EQ(c[0].FaceCount + c[1].FaceCount, 4786u);
    // c points into this buffer, so it is released only after the last read.
    combinations->Release();
    blended->Release();
}

TEST_F(ModelMeshes, bone_offsets_undo_the_rest_placement_of_their_frames) {
    const Loaded& body = loaded["Body"];
    // The rest placement of a frame: its transforms multiplied up the tree.
    std::function<bool(const modeltest::Node&, const std::string&, D3DXMATRIX, D3DXMATRIX&)> find =
        [&](const modeltest::Node& n, const std::string& name, D3DXMATRIX parent, D3DXMATRIX& out) {
            D3DXMATRIX local;
            // The first child of every frame visited must be its transform: 16 floats, 64 bytes.
            std::memcpy(&local, n.children[0]->data.data(), 64);
            D3DXMATRIX world;
            // Row vectors: the local transform applies first, then the parent's, so local stands
            // on the left.
            D3DXMatrixMultiply(&world, &local, &parent);
            if (n.name == name) return out = world, true;
            for (const modeltest::Node* c : n.Frames())
                if (find(*c, name, world, out)) return true;
            return false;
        };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (DWORD b = 0; b < 19; ++b) {
        D3DXMATRIX rest, product;
        ASSERT_TRUE(find(*modeltest::TopLevel()[0], kBones[b], identity, rest)) << kBones[b];
        // The offset takes a vertex from mesh space into the bone's space and the rest placement
        // takes it back, so the product is the identity. A bone resting 5 up needs an offset of 5
        // down.
        D3DXMatrixMultiply(&product, body.skin->GetBoneOffsetMatrix(b), &rest);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-4f) << kBones[b];
    }
}

}  // namespace
