// The loader's mesh from X-file Mesh data: vertex splitting, triangle fans, adjacency, the
// material buffer and the skin information.
#include <gtest/gtest.h>

#include "d3dx9/d3dx9_mesh_build.h"
#include "mesh_fixture.h"

namespace {

using d3dx9::XBone;
using d3dx9::XMaterial;
using d3dx9::XMesh;
using meshtest::MeshTest;
using meshtest::MeshVertex;

// The outputs of one build, released at the end of the test.
struct Built {
    // These start null and Build receives their addresses, so a pointer that is still null
    // afterwards means the build returned no object there. Each non-null pointer is one reference
    // owned by this struct.
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    // No test expects 99 materials, so the 0 checked for a mesh without a material list has to
    // come from the build.
    DWORD materialCount = 99;
    // A failing ASSERT returns from the test body, and this destructor still runs then, before the
    // fixture's TearDown. The tests therefore need no release code of their own for these four
    // objects.
    ~Built() {
        if (mesh) mesh->Release();
        if (skin) skin->Release();
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    }
    // Copies the vertices out, so the result stays valid after the unlock. The cast fits only a
    // mesh of FVF 0x112 with 32 bytes a vertex; the tests with other formats read indices and
    // adjacency instead.
    std::vector<MeshVertex> Vertices() {
        void* p = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        std::vector<MeshVertex> v(static_cast<MeshVertex*>(p), static_cast<MeshVertex*>(p) + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
        return v;
    }
    // Three 16-bit indices a face: the triangle t has the entries 3t to 3t+2.
    std::vector<WORD> Indices() {
        void* p = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        std::vector<WORD> i(static_cast<WORD*>(p), static_cast<WORD*>(p) + 3 * mesh->GetNumFaces());
        mesh->UnlockIndexBuffer();
        return i;
    }
    std::vector<DWORD> Attributes() {
        DWORD* p = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        std::vector<DWORD> a(p, p + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
        return a;
    }
    // The pointer belongs to the buffer and lasts as long as it. Entry 3t+e names the face across
    // edge e of triangle t, where edge e runs from corner e to corner (e+1)%3; 0xFFFFFFFF stands
    // for no neighbour.
    const DWORD* Adjacency() const { return static_cast<const DWORD*>(adjacency->GetBufferPointer()); }
};

// The vertex buffer is write-only for the device, yet the helpers of Built lock it for reading.
// The tests rely on the mesh's locks allowing that.
constexpr DWORD kLoadOptions = D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY | D3DXMESH_DONOTCLIP;

class MeshBuild : public MeshTest {
   protected:
    // Overwrites the pointers in b without releasing them, so b must hold no objects yet. A second
    // call on the same b is fine after a failure that left them null.
    HRESULT Build(const XMesh& x, Built* b) {
        return d3dx9::BuildSkinMesh(x, kLoadOptions, dev, &b->adjacency, &b->materials, &b->materialCount, &b->skin,
                                    &b->mesh);
    }
};

// A unit cube: 8 corners, 6 quads, one normal a side.
XMesh Cube() {
    XMesh x;
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary 101)
    // lies at (1, 0, 1).
    for (int i = 0; i < 8; ++i) x.positions.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    // The sides come in the order -z, +z, -y, +y, -x, +x, which the normals below follow. All are
    // wound the same way round, so two sides run along their common edge in opposite directions:
    // side 0 goes 0 to 2, side 4 goes 2 to 0.
    x.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    x.hasNormals = true;
    x.normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // All four corners of side f name normal f. A position lies on three sides and so meets three
    // different normals, which is what forces the splits.
    for (DWORD f = 0; f < 6; ++f) x.normalFaces.push_back({f, f, f, f});
    x.hasTexcoords = true;
    // One pair for each position, stored flat: position 3 has 0.375 at index 6 and 0.625 at index
    // 7. Since the pairs go with positions, not with corners, they cause no splits. Eighths are
    // exact in a float, so the tests can compare with equality.
    for (int i = 0; i < 8; ++i) x.texcoords.insert(x.texcoords.end(), {float(i) / 8, 1 - float(i) / 8});
    return x;
}

TEST_F(MeshBuild, corners_with_different_normals_split_a_position_and_keep_its_place_for_the_first) {
    const XMesh x = Cube();
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    EXPECT_EQ(b.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(b.mesh->GetOptions(), kLoadOptions);
    EXPECT_EQ(b.mesh->GetNumFaces(), 12u);
    EXPECT_EQ(b.mesh->GetNumVertices(), 24u);  // each corner meets three sides
    const std::vector<MeshVertex> v = b.Vertices();
    const std::vector<WORD> idx = b.Indices();
    for (int p = 0; p < 8; ++p) EXPECT_EQ(v[p].x, x.positions[p].x) << "position " << p << " keeps its index";
    // Triangle t comes from side t/2; the even one takes the corners 0, 1, 2 of the quad and the
    // odd one 0, 2, 3. For t = 5 that is side 2, {0, 1, 5, 4}, and the positions 0, 5, 4.
    for (DWORD t = 0; t < 12; ++t) {
        const DWORD side = t / 2;
        const DWORD fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int k = 0; k < 3; ++k) {
            // Looking the vertex up through the index buffer leaves open where the 16 extra copies
            // are stored; what counts is that each corner shows its position, its side's normal
            // and its position's texture pair.
            const MeshVertex& got = v[idx[3 * t + k]];
            const DWORD p = x.faces[side][fan[t % 2][k]];
            EXPECT_EQ(got.x, x.positions[p].x);
            EXPECT_EQ(got.y, x.positions[p].y);
            EXPECT_EQ(got.z, x.positions[p].z);
            EXPECT_EQ(got.nx, x.normals[side].x);
            EXPECT_EQ(got.ny, x.normals[side].y);
            EXPECT_EQ(got.nz, x.normals[side].z);
            EXPECT_EQ(got.u, x.texcoords[2 * p]);
            EXPECT_EQ(got.v, x.texcoords[2 * p + 1]);
        }
    }
    // A closed surface: every edge has a neighbour, and neighbours name each other.
    ASSERT_EQ(b.adjacency->GetBufferSize(), 12u * 3 * 4);
    const DWORD* adj = b.Adjacency();
    for (DWORD t = 0; t < 12; ++t)
        for (int e = 0; e < 3; ++e) {
            const DWORD n = adj[3 * t + e];
            // Rejects the 0xFFFFFFFF of an open edge, and has to stop the test here because n
            // indexes the table two lines below.
            ASSERT_LT(n, 12u);
            EXPECT_NE(n, t);
            EXPECT_TRUE(adj[3 * n] == t || adj[3 * n + 1] == t || adj[3 * n + 2] == t) << t << " / " << n;
        }
    // No material list: no materials; every face has attribute 0; skin information without bones.
    EXPECT_EQ(b.materials, nullptr);
    EXPECT_EQ(b.materialCount, 0u);
    for (DWORD a : b.Attributes()) EXPECT_EQ(a, 0u);
    ASSERT_NE(b.skin, nullptr);
    EXPECT_EQ(b.skin->GetNumBones(), 0u);
}

TEST_F(MeshBuild, one_normal_a_position_keeps_the_counts_and_a_polygon_becomes_a_fan) {
    XMesh x;
    // The points lie on the parabola y = x*x, so the polygon is convex and no three corners are in
    // line: no triangle of the fan is degenerate.
    for (int i = 0; i < 5; ++i) x.positions.push_back({float(i), float(i * i), 0});
    x.faces = {{0, 1, 2, 3, 4}};
    x.hasNormals = true;
    // Five different normals, but each position is used with just one of them. A split needs two
    // different normals at the same position, so the count stays at 5.
    x.normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    x.normalFaces = {{0, 1, 2, 3, 4}};
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    EXPECT_EQ(b.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(b.mesh->GetNumVertices(), 5u);
    // Corner 0 is joined with each following pair, so n corners give n-2 triangles: here 5 corners
    // give 3.
    EXPECT_EQ(b.Indices(), (std::vector<WORD>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    const DWORD* adj = b.Adjacency();
    EXPECT_EQ(adj[0], 0xFFFFFFFFu);  // the polygon's own border
    EXPECT_EQ(adj[1], 0xFFFFFFFFu);
    EXPECT_EQ(adj[2], 1u);  // the diagonal 2-0 joins the second triangle
    // Edge 2 of triangle 1 (0, 2, 3) is 3-0, which triangle 2 (0, 3, 4) shares.
    EXPECT_EQ(adj[5], 2u);
}

TEST_F(MeshBuild, duplicated_positions_join_their_originals_for_adjacency_and_weights) {
    // Two triangles along the edge 1-2; the second uses copies 3 (of 1) and 4 (of 2).
    XMesh x;
    x.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    x.faces = {{0, 2, 1}, {3, 4, 5}};
    // Entry i names the original of position i, and a position that is no copy names itself. Here
    // 3 maps to 1 and 4 to 2.
    x.duplicates = {0, 1, 2, 1, 2, 5};
    XBone bone;
    bone.name = "BN_Koshi";
    // Weights run parallel to vertices. Copy 3 is named with a weight other than that of its
    // original 1, and copy 4 is left out, so both ways to a copy's weight are covered.
    bone.vertices = {1, 2, 3};
    bone.weights = {0.5f, 0.25f, 0.75f};
    D3DXMatrixTranslation(&bone.offset, 4, 5, 6);
    x.bones = {bone};
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    const DWORD* adj = b.Adjacency();
    // Compared by index alone the two faces share nothing. With 3 taken as 1 and 4 as 2, edge 1 of
    // face 0 (entry 1) and edge 0 of face 1 (entry 3) are the same edge.
    EXPECT_EQ(adj[1], 1u);  // edge 2-1 of the first meets edge 1-2 (as 3-4) of the second
    EXPECT_EQ(adj[3], 0u);

    ASSERT_EQ(b.skin->GetNumBones(), 1u);
    EXPECT_STREQ(b.skin->GetBoneName(0), "BN_Koshi");
    // A translation sits in the fourth row of the matrix, so _41, _42 and _43 hold 4, 5 and 6.
    EXPECT_EQ(b.skin->GetBoneOffsetMatrix(0)->_43, 6.0f);
    // Must hold before GetBoneInfluence, which fills as many elements as the bone has influences
    // into arrays of four.
    ASSERT_EQ(b.skin->GetNumBoneInfluences(0), 4u);
    DWORD vertices[4];
    float weights[4];
    ASSERT_EQ(b.skin->GetBoneInfluence(0, vertices, weights), D3D_OK);
    // 3 keeps its own weight; 4, named nowhere, takes the weight of its original 2.
    EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 4), (std::vector<DWORD>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(weights, weights + 4), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.25f}));
}

TEST_F(MeshBuild, split_copies_of_a_position_share_its_weights) {
    XMesh x = Cube();
    XBone bone;
    bone.name = "only";
    // Opposite corners of the cube, so each influence can be told by its coordinates alone.
    bone.vertices = {0, 7};
    bone.weights = {1.0f, 0.5f};
    D3DXMatrixIdentity(&bone.offset);
    x.bones = {bone};
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    ASSERT_EQ(b.skin->GetNumBoneInfluences(0), 6u);  // three copies of each position
    DWORD vertices[6];
    float weights[6];
    ASSERT_EQ(b.skin->GetBoneInfluence(0, vertices, weights), D3D_OK);
    const std::vector<MeshVertex> v = b.Vertices();
    for (int i = 0; i < 6; ++i) {
        // The weight is checked by where the vertex lies, not by its index, so the order of the
        // influences doesn't matter.
        const bool corner0 = v[vertices[i]].x == 0 && v[vertices[i]].y == 0 && v[vertices[i]].z == 0;
        EXPECT_EQ(weights[i], corner0 ? 1.0f : 0.5f) << "vertex " << vertices[i];
    }
}

TEST_F(MeshBuild, materials_live_in_one_buffer_with_their_own_texture_names) {
    XMesh x = Cube();
    x.hasMaterialList = true;
    XMaterial skin;
    skin.material.Diffuse = {0.992f, 0.827f, 0.694f, 1.0f};
    skin.material.Power = 8;
    XMaterial textured;
    textured.material.Diffuse = {1, 1, 1, 1};
    textured.textured = true;
    textured.texture = "C:\\maps\\29map.bmp";
    x.materials = {skin, textured};
    x.faceMaterials = {0, 1, 1};  // the last entry repeats for the remaining sides
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    ASSERT_EQ(b.materialCount, 2u);
    ASSERT_NE(b.materials, nullptr);
    // The buffer starts with the array of D3DXMATERIAL, and the texture names are stored in the
    // same block. The two bounds checks below, the second counting the terminating zero, prove
    // that the names live and die with this one buffer.
    const auto* m = static_cast<const D3DXMATERIAL*>(b.materials->GetBufferPointer());
    const char* begin = static_cast<const char*>(b.materials->GetBufferPointer());
    EXPECT_EQ(m[0].MatD3D.Diffuse.g, 0.827f);
    EXPECT_EQ(m[0].MatD3D.Power, 8.0f);
    EXPECT_EQ(m[0].pTextureFilename, nullptr);
    ASSERT_NE(m[1].pTextureFilename, nullptr);
    EXPECT_STREQ(m[1].pTextureFilename, "C:\\maps\\29map.bmp");
    EXPECT_GE(m[1].pTextureFilename, begin);
    EXPECT_LE(m[1].pTextureFilename + std::strlen(m[1].pTextureFilename) + 1, begin + b.materials->GetBufferSize());
    // Both triangles of a quad take its material: side 0 gives two zeros, the other five sides ten
    // ones.
    EXPECT_EQ(b.Attributes(), (std::vector<DWORD>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(MeshBuild, a_mesh_without_vertices_or_faces_has_no_data_and_returns_nothing) {
    XMesh x;
    Built b;
    // A count other than 0 shows that the failing build resets it too.
    b.materialCount = 7;
    EXPECT_EQ(Build(x, &b), D3DXERR_LOADEDMESHASNODATA);
    EXPECT_EQ(b.mesh, nullptr);
    EXPECT_EQ(b.skin, nullptr);
    EXPECT_EQ(b.adjacency, nullptr);
    EXPECT_EQ(b.materialCount, 0u);
    // Positions without a face are still no data. The first call left b without objects, so it can
    // be used again.
    x.positions = {{0, 0, 0}};
    EXPECT_EQ(Build(x, &b), D3DXERR_LOADEDMESHASNODATA);
}

struct BadData {
    const char* name;
    // A plain function pointer, which the lambdas of the table convert to since they capture
    // nothing.
    void (*spoil)(XMesh&);
};
void PrintTo(const BadData& c, std::ostream* os) { *os << c.name; }

class MeshBuildErrors : public MeshBuild, public ::testing::WithParamInterface<BadData> {};

TEST_P(MeshBuildErrors, inconsistent_members_are_invalid_data) {
    XMesh x = Cube();
    // The untouched cube builds in the tests above, so the one member changed here is what makes
    // the data invalid.
    GetParam().spoil(x);
    Built b;
    EXPECT_EQ(Build(x, &b), D3DXERR_INVALIDDATA);
    EXPECT_EQ(b.mesh, nullptr);
    EXPECT_EQ(b.skin, nullptr);
}

// The cube has 8 positions and 6 normals, so 8 and 6 are the first indices out of range. Its
// texture coordinates are 16 floats; 14 leave the last position without a pair.
INSTANTIATE_TEST_SUITE_P(
    Members, MeshBuildErrors,
    ::testing::Values(BadData{"position_index_beyond_the_vertices", [](XMesh& x) { x.faces[2][1] = 8; }},
                      BadData{"face_of_two_corners", [](XMesh& x) { x.faces[0] = {0, 1}; }},
                      BadData{"normal_faces_fewer_than_faces", [](XMesh& x) { x.normalFaces.pop_back(); }},
                      BadData{"normal_face_of_another_size", [](XMesh& x) { x.normalFaces[1].pop_back(); }},
                      BadData{"normal_index_beyond_the_normals", [](XMesh& x) { x.normalFaces[3][0] = 6; }},
                      BadData{"texture_coordinates_fewer_than_positions", [](XMesh& x) { x.texcoords.resize(14); }},
                      BadData{"material_index_beyond_the_materials",
                              [](XMesh& x) {
                                  x.hasMaterialList = true;
                                  x.materials.resize(1);
                                  // Fewer entries than faces are allowed, as the last one repeats,
                                  // so it is index 1 with a single material that fails.
                                  x.faceMaterials = {0, 1};
                              }},
                      BadData{"bone_vertex_beyond_the_positions",
                              [](XMesh& x) {
                                  x.bones.resize(1);
                                  // One vertex with one weight, so the two lists agree and the
                                  // position number alone is wrong.
                                  x.bones[0].vertices = {8};
                                  x.bones[0].weights = {1};
                              }},
                      BadData{"duplicates_of_another_count", [](XMesh& x) { x.duplicates = {0, 1, 2}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshBuild, a_built_skin_converts_for_three_bone_palette_skinning) {
    XMesh x = Cube();
    // The weights add up to 1, and every vertex is bound to all three bones, the most that a
    // palette of three can serve.
    const float w[3] = {0.5f, 0.3f, 0.2f};
    for (DWORD b = 0; b < 3; ++b) {
        XBone bone;
        bone.name = "bone" + std::to_string(b);
        for (DWORD p = 0; p < 8; ++p) bone.vertices.push_back(p);
        bone.weights.assign(8, w[b]);
        D3DXMatrixIdentity(&bone.offset);
        x.bones.push_back(bone);
    }
    Built b;
    ASSERT_EQ(Build(x, &b), D3D_OK);
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD count = 0;
    ASSERT_EQ(b.skin->ConvertToIndexedBlendedMesh(b.mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, 3,
                                                  static_cast<const DWORD*>(b.adjacency->GetBufferPointer()), nullptr,
                                                  nullptr, nullptr, nullptr, &count, &table, &blended),
              D3D_OK);
    // Position with three blend values, the last of them four byte indices, then normal and one
    // texture pair. Two weights are stored; the third is what they leave to 1.
    EXPECT_EQ(blended->GetFVF(), 0x111Au);
    // 12 bytes of position, 8 for two weights, 4 for the indices, 12 of normal and 8 of texture
    // coordinates.
    EXPECT_EQ(blended->GetNumBytesPerVertex(), 44u);
    // All faces use the same three bones, which fit in one palette, so one bone combination covers
    // the mesh.
    EXPECT_EQ(count, 1u);
    table->Release();
    blended->Release();
}

}  // namespace
