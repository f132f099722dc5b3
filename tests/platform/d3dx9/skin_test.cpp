// ID3DXSkinInfo: bones, influences, and the invariants of ConvertToIndexedBlendedMesh (palettes,
// weights, and that palette skinning of the result moves every vertex as the input skin does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "mesh_fixture.h"

namespace {

using meshtest::kMeshFvf;
using meshtest::MeshTest;
using meshtest::MeshVertex;

using VertexBones = std::vector<std::map<DWORD, float>>;  // vertex -> bone -> weight

// Gives every vertex 1 + (v % maxBones) bones around its column's bone, with weights summing to 1.
VertexBones AssignBones(DWORD columns, DWORD rows, DWORD bones, DWORD maxBones) {
    // The seed is fixed, so with a given standard library every run gets the same weights and a
    // failure can be repeated.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> weight(0.1f, 1.0f);
    VertexBones out;
    for (DWORD r = 0; r <= rows; ++r)
        for (DWORD c = 0; c <= columns; ++c) {
            // Vertices are numbered row by row with columns + 1 to a row, so this function's
            // output is indexed by the same numbers as the grid's vertices.
            const DWORD v = DWORD(out.size());
            // Spreads the bones evenly over the columns: with 8 columns and 19 bones, column 0
            // starts at bone 0, column 1 at 19 / 9 = 2 and column 8 at 152 / 9 = 16. Neighbouring
            // vertices therefore share bones, and distant ones do not.
            const int base = int(std::min(bones - 1, c * bones / (columns + 1)));
            std::map<DWORD, float> list;
            // Bones base, base + 1, base - 1, base + 2, base - 2, ...
            for (int i = 0; list.size() < std::min(bones, 1 + v % maxBones); ++i) {
                // A candidate outside the skeleton is skipped without counting, so a vertex at the
                // edge still gets its full number: from base 0 the tries 0, 1, -1, 2 give bones 0,
                // 1 and 2. The std::min in the loop condition is what ends the loop when there are
                // fewer bones than wanted.
                const int b = base + (i % 2 ? (i + 1) / 2 : -(i / 2));
                if (b >= 0 && b < int(bones)) list[DWORD(b)] = weight(rng);
            }
            // Raw weights are at least 0.1, so with up to four bones the smallest share is about
            // 0.1 / 3.1 = 0.03. That is far above the 1e-6 below which the conversion test treats
            // a slot as unused.
            float sum = 0;
            for (auto& [b, w] : list) sum += w;
            for (auto& [b, w] : list) w /= sum;
            out.push_back(list);
        }
    return out;
}

// Turns the vertex-to-bone lists round into the bone-to-vertex lists that SetBoneInfluence takes,
// with the vertices of each bone in ascending order. The caller owns the returned reference.
// EXPECT is used because ASSERT can only return from a void function.
ID3DXSkinInfo* MakeSkin(const VertexBones& influences, DWORD bones) {
    ID3DXSkinInfo* skin = nullptr;
    EXPECT_EQ(D3DXCreateSkinInfoFVF(DWORD(influences.size()), kMeshFvf, bones, &skin), D3D_OK);
    for (DWORD b = 0; b < bones; ++b) {
        std::vector<DWORD> vertices;
        std::vector<float> weights;
        for (DWORD v = 0; v < influences.size(); ++v)
            if (auto it = influences[v].find(b); it != influences[v].end()) {
                vertices.push_back(v);
                weights.push_back(it->second);
            }
        // A bone that moves no vertex is set too, with a count of 0, and still gets its name.
        EXPECT_EQ(skin->SetBoneInfluence(b, DWORD(vertices.size()), vertices.data(), weights.data()), D3D_OK);
        EXPECT_EQ(skin->SetBoneName(b, ("bone" + std::to_string(b)).c_str()), D3D_OK);
    }
    return skin;
}

// Random affine bone matrices: 3x3 entries in [-1, 1], translations in [-3, 3].
std::vector<D3DXMATRIX> BoneMatrices(DWORD bones) {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<D3DXMATRIX> out(bones);
    for (D3DXMATRIX& m : out) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m[r][c] = unit(rng);
        for (int c = 0; c < 3; ++c) m.m[3][c] = 3 * unit(rng);
        // The fourth column stays 0, 0, 0, 1, which keeps w at 1 and lets Transform leave out the
        // division by w.
        m._14 = m._24 = m._34 = 0;
        m._44 = 1;
    }
    return out;
}

// Row vector times matrix with an implied w of 1, so the translation comes from the fourth row.
D3DXVECTOR3 Transform(const float* p, const D3DXMATRIX& m) {
    return D3DXVECTOR3(p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41, p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42,
                       p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43);
}

// One vertex of a blended mesh: n - 1 stored weights and the implied last one, four slots.
struct Blended {
    // A decoded copy, not the raw layout: the stored vertex has between zero and three weights, so
    // the later fields move with the influence count. Weights not read stay 0. The slots index a
    // combination's BoneId, so they mean nothing without that combination.
    float position[3];
    float weights[4] = {};
    uint8_t slots[4];
    float rest[5];  // normal and texture pair
};

// The blended position codes go up in steps of two from D3DFVF_XYZB1 = 6, so 6 gives 1, 8 gives 2,
// 10 gives 3 and 12 gives 4. The last beta holds the packed slots, yet the count needs no
// correction, because the last weight is implied and takes its place.
DWORD InfluencesOf(DWORD fvf) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    return position == D3DFVF_XYZ ? 1 : (position - 3) / 2;
}

// Needs influences from 1 to 4. For 3 the two weights lie at byte 12, the slots at 20 and the 20
// bytes of normal and pair at 24, which ends the vertex at 44.
Blended Read(const uint8_t* p, DWORD influences) {
    Blended b;
    std::memcpy(b.position, p, 12);
    std::memcpy(b.weights, p + 12, 4 * (influences - 1));
    float sum = 0;
    for (DWORD i = 0; i + 1 < influences; ++i) sum += b.weights[i];
    // The last weight is what the others leave of 1, so rounding can make it slightly negative.
    // With one influence nothing is stored and it is exactly 1.
    b.weights[influences - 1] = 1.0f - sum;
    std::memcpy(b.slots, p + 12 + 4 * (influences - 1), 4);
    std::memcpy(b.rest, p + 16 + 4 * (influences - 1), 20);
    return b;
}

// Face f's neighbour across each edge, 0xFFFFFFFF on the border.
std::vector<DWORD> Adjacency(const std::vector<WORD>& indices) {
    // Keys are directed edges. Two faces with the same winding run along their shared edge in
    // opposite directions, so the neighbour is found by looking up the reversed edge. For faces
    // {0,2,1} and {1,2,3}, edge 1 of face 0 is (2,1), and (1,2) belongs to face 1. Vertices match
    // by index, not by position.
    std::map<std::pair<WORD, WORD>, DWORD> edges;
    const DWORD faces = DWORD(indices.size() / 3);
    for (DWORD f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) edges[{indices[3 * f + e], indices[3 * f + (e + 1) % 3]}] = f;
    std::vector<DWORD> out(indices.size(), 0xFFFFFFFFu);
    for (DWORD f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e)
            if (auto it = edges.find({indices[3 * f + (e + 1) % 3], indices[3 * f + e]}); it != edges.end())
                out[3 * f + e] = it->second;
    return out;
}

struct ConvertCase {
    const char* name;
    // maxBones must not exceed 4, because the expected-format table in the test and the arrays in
    // Blended end there.
    DWORD columns, rows, bones, maxBones, paletteSize;
    bool twoAttributes;
    DWORD expectedCombinations;  // 0: more than one an attribute
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures in
// place of its raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class Convert : public MeshTest, public ::testing::WithParamInterface<ConvertCase> {};

// Every output corner is traced back to its input through faceRemap and the vertex remap, so the
// checks hold for whatever order the conversion chooses for faces and vertices.
TEST_P(Convert, palettes_weights_and_skinned_positions_match_the_input_skin) {
    const ConvertCase& c = GetParam();
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = Grid(c.columns, c.rows, D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY, c.twoAttributes, &vertices,
                           &indices);
    ASSERT_NE(mesh, nullptr);
    const VertexBones influences = AssignBones(c.columns, c.rows, c.bones, c.maxBones);
    ID3DXSkinInfo* skin = MakeSkin(influences, c.bones);
    const std::vector<DWORD> adjacency = Adjacency(indices);
    const DWORD faces = mesh->GetNumFaces();

    // The conversion writes through bare pointers, so both arrays need their full size beforehand:
    // three entries a face for the neighbours and one a face for the remap.
    std::vector<DWORD> adjacencyOut(3 * faces), faceRemap(faces);
    ID3DXBuffer* vertexRemap = nullptr;
    ID3DXBuffer* table = nullptr;
    ID3DXMesh* out = nullptr;
    DWORD maxInfluences = 0, count = 0;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, c.paletteSize,
                                                adjacency.data(), adjacencyOut.data(), faceRemap.data(), &vertexRemap,
                                                &maxInfluences, &count, &table, &out),
              D3D_OK);

    // The format: n bones a vertex, n - 1 weights, packed indices, then normal and pair; 16-bit indices.
    EXPECT_EQ(maxInfluences, std::min(c.maxBones, c.bones));
    // Indexed by the influence count; entry 0 is only a filler. Three influences mean
    // D3DFVF_XYZB3: two weights and, as the third beta, the packed slots.
    static constexpr DWORD positions[5] = {0, D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3, D3DFVF_XYZB4};
    EXPECT_EQ(out->GetFVF(), positions[maxInfluences] | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1);
    const DWORD n = InfluencesOf(out->GetFVF());
    const UINT stride = out->GetNumBytesPerVertex();
    // 12 bytes of position, 4 * (n - 1) of weights, 4 of slots, 12 of normal and 8 of texture pair
    // add up to 32 + 4 * n.
    EXPECT_EQ(stride, 32 + 4 * n);
    EXPECT_EQ(out->GetNumFaces(), faces);
    // The optimisation flag passed above is not a creation option, and the input's own options are
    // not inherited, so only the managed flag may show.
    EXPECT_EQ(out->GetOptions(), DWORD(D3DXMESH_MANAGED));
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(out->GetIndexBuffer(&ib), D3D_OK);
    D3DINDEXBUFFER_DESC ibDesc;
    ib->GetDesc(&ibDesc);
    EXPECT_EQ(ibDesc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(ibDesc.Pool, D3DPOOL_MANAGED);
    // GetIndexBuffer added a reference; without this release the count of 0 expected from the
    // buffer's owner at the end could not be relied on.
    ib->Release();

    // Where the number depends on how faces are grouped, only a lower bound is checked: for two
    // attributes the total must be at least 3.
    if (c.expectedCombinations)
        EXPECT_EQ(count, c.expectedCombinations);
    else
        EXPECT_GT(count, c.twoAttributes ? 2u : 1u);
    // The bone lists lie in the same buffer as the combinations, paletteSize entries for each, and
    // BoneId points at them. The combinations are therefore valid only until the table is
    // released.
    ASSERT_EQ(table->GetBufferSize(), count * (sizeof(D3DXBONECOMBINATION) + c.paletteSize * sizeof(DWORD)));
    const auto* combos = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    const auto* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    const DWORD outVertices = out->GetNumVertices();
    ASSERT_EQ(vertexRemap->GetBufferSize(), outVertices * sizeof(DWORD));

    void* vp = nullptr;
    void* ip = nullptr;
    DWORD* attributes = nullptr;
    ASSERT_EQ(out->LockVertexBuffer(D3DLOCK_READONLY, &vp), D3D_OK);
    ASSERT_EQ(out->LockIndexBuffer(D3DLOCK_READONLY, &ip), D3D_OK);
    ASSERT_EQ(out->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
    const auto* outIndices = static_cast<const WORD*>(ip);
    const std::vector<D3DXMATRIX> matrices = BoneMatrices(c.bones);

    // Each combination must start where the one before ended. Together with the comparison to the
    // face count after the loop, this shows that no face is left out or covered twice.
    DWORD nextFace = 0;
    std::set<DWORD> attributesSeen;
    for (DWORD g = 0; g < count; ++g) {
        const D3DXBONECOMBINATION& combo = combos[g];
        SCOPED_TRACE("combination " + std::to_string(g));
        // Combinations cover the faces in order, one attribute each, attributes ascending.
        EXPECT_EQ(combo.FaceStart, nextFace);
        nextFace += combo.FaceCount;
        // The set is sorted, so rbegin is the largest attribute so far. Equality is allowed, since
        // one attribute may need several combinations in a row.
        EXPECT_TRUE(attributesSeen.empty() || combo.AttribId >= *attributesSeen.rbegin());
        attributesSeen.insert(combo.AttribId);

        // Used slots first, distinct bones, then 0xFFFFFFFF to the end.
        DWORD used = 0;
        while (used < c.paletteSize && combo.BoneId[used] != 0xFFFFFFFFu) ++used;
        // An empty palette would also leave the set below without a largest element to read.
        EXPECT_GT(used, 0u);
        for (DWORD s = used; s < c.paletteSize; ++s) EXPECT_EQ(combo.BoneId[s], 0xFFFFFFFFu) << "slot " << s;
        std::set<DWORD> distinct(combo.BoneId, combo.BoneId + used);
        EXPECT_EQ(distinct.size(), used);
        EXPECT_LT(*distinct.rbegin(), c.bones);

        for (DWORD f = combo.FaceStart; f < combo.FaceStart + combo.FaceCount; ++f) {
            EXPECT_EQ(attributes[f], combo.AttribId);
            // faceRemap goes from an output face to the input face it came from.
            const DWORD source = faceRemap[f];
            for (int k = 0; k < 3; ++k) {
                const WORD at = outIndices[3 * f + k];
                // This range is what a draw call passes as its minimum index and vertex count, so
                // each index of the combination has to fall inside it. The indices count from the
                // start of the whole buffer, not from VertexStart.
                ASSERT_GE(at, combo.VertexStart);
                ASSERT_LT(at, combo.VertexStart + combo.VertexCount);
                const DWORD v = remap[at];
                // Several output vertices may map to one input vertex, because slots are relative
                // to a palette and a vertex shared by two combinations can need two versions.
                // Corner k must stay corner k, which also keeps the winding and the edge numbers
                // used for the neighbours.
                ASSERT_EQ(v, indices[3 * source + k]) << "face " << f << " corner " << k;
                const Blended b = Read(static_cast<const uint8_t*>(vp) + size_t(at) * stride, n);
                const MeshVertex& s = vertices[v];

                // Every bone with a weight lies in the palette; the weights are the input's.
                std::map<DWORD, float> got;
                for (DWORD i = 0; i < n; ++i) {
                    // The tolerance is for the implied last weight, which may fall just below 0
                    // through rounding.
                    EXPECT_GE(b.weights[i], -1e-6f);
                    // A vertex with fewer bones than the format holds has slots of weight 0, and
                    // what those slots contain is not checked.
                    if (b.weights[i] <= 1e-6f) continue;
                    // An assertion, since the next line uses the slot to index the palette.
                    ASSERT_LT(b.slots[i], used);
                    got[combo.BoneId[b.slots[i]]] += b.weights[i];
                }
                // Comparing the sizes finds bones that were added or lost; the loop after it then
                // compares weight by weight.
                ASSERT_EQ(got.size(), influences[v].size()) << "vertex " << v;
                for (const auto& [bone, w] : influences[v]) EXPECT_NEAR(got[bone], w, 1e-6f) << "bone " << bone;

                // Palette skinning of the output equals the input skin.
                D3DXVECTOR3 expected(0, 0, 0), actual(0, 0, 0);
                // Transform reads x, y and z as three consecutive floats from the address of x.
                // The input side blends by bone number, the output side by palette slot, and both
                // must reach the same point.
                for (const auto& [bone, w] : influences[v]) expected += Transform(&s.x, matrices[bone]) * w;
                for (DWORD i = 0; i < n; ++i)
                    if (b.weights[i] != 0.0f && b.slots[i] < used) actual += Transform(b.position, matrices[combo.BoneId[b.slots[i]]]) * b.weights[i];
                EXPECT_NEAR(actual.x, expected.x, 1e-5f);
                EXPECT_NEAR(actual.y, expected.y, 1e-5f);
                EXPECT_NEAR(actual.z, expected.z, 1e-5f);
                // Compared byte for byte, 12 of normal and 8 of texture pair: the conversion has
                // to copy them unchanged, so no tolerance applies.
                EXPECT_EQ(std::memcmp(b.rest, &s.nx, 20), 0) << "normal and pair of vertex " << v;
            }
            // Neighbours are the input's, renumbered.
            for (int e = 0; e < 3; ++e) {
                // adjacencyOut holds output face numbers, so the neighbour goes through faceRemap
                // before it can be compared with the input's adjacency. A border edge must stay a
                // border edge, even where a split has given the two sides separate vertices.
                const DWORD neighbour = adjacencyOut[3 * f + e];
                if (neighbour == 0xFFFFFFFFu)
                    EXPECT_EQ(adjacency[3 * source + e], 0xFFFFFFFFu);
                else
                    EXPECT_EQ(faceRemap[neighbour], adjacency[3 * source + e]);
            }
        }
    }
    EXPECT_EQ(nextFace, faces);
    EXPECT_EQ(attributesSeen.size(), c.twoAttributes ? 2u : 1u);
    out->UnlockAttributeBuffer();
    out->UnlockIndexBuffer();
    out->UnlockVertexBuffer();

    // The attribute table: one range an attribute, covering its combinations.
    DWORD ranges = 0;
    // With a null table the call only reports the number of ranges.
    ASSERT_EQ(out->GetAttributeTable(nullptr, &ranges), D3D_OK);
    EXPECT_EQ(ranges, attributesSeen.size());

    // Each release must be the last one, which shows that no object keeps a reference to another
    // after the conversion.
    EXPECT_EQ(table->Release(), 0u);
    EXPECT_EQ(vertexRemap->Release(), 0u);
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(skin->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

// A palette with room for every bone needs one combination an attribute: 19 bones in 19 slots with
// two attributes give 2. With 12 bones in 6 slots the count is left open. The names become part of
// the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Skins, Convert,
    ::testing::Values(ConvertCase{"palette_holds_every_bone", 8, 4, 19, 3, 19, true, 2},
                      ConvertCase{"bones_beyond_the_palette_split_it", 12, 3, 12, 3, 6, true, 0},
                      ConvertCase{"one_attribute_split_many_times", 16, 2, 16, 2, 4, false, 0},
                      ConvertCase{"one_bone_a_vertex", 6, 3, 5, 1, 5, false, 1},
                      ConvertCase{"four_bones_a_vertex", 6, 3, 8, 4, 28, true, 2},
                      ConvertCase{"palette_of_28_with_fewer_bones", 10, 5, 19, 3, 28, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshTest, skin_info_keeps_names_offsets_and_influences) {
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(6, kMeshFvf, 3, &skin), D3D_OK);
    EXPECT_EQ(skin->GetNumBones(), 3u);
    EXPECT_EQ(skin->GetFVF(), kMeshFvf);
    // A bone without a name and a bone beyond the count both answer null. With three bones, index
    // 3 is the first one outside.
    EXPECT_EQ(skin->GetBoneName(0), nullptr);
    EXPECT_EQ(skin->GetBoneName(3), nullptr);

    std::string name = "BN_Koshi";
    ASSERT_EQ(skin->SetBoneName(1, name.c_str()), D3D_OK);
    name[0] = 'X';  // the skin keeps its own copy
    EXPECT_STREQ(skin->GetBoneName(1), "BN_Koshi");
    EXPECT_EQ(skin->SetBoneName(3, "out"), D3DERR_INVALIDCALL);

    // Offsets start as identity.
    const D3DXMATRIX* offset = skin->GetBoneOffsetMatrix(2);
    ASSERT_NE(offset, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(offset->m[r][c], r == c ? 1.0f : 0.0f);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    ASSERT_EQ(skin->SetBoneOffsetMatrix(2, &m), D3D_OK);
    // The translation is in the fourth row, so _42 is the y part.
    EXPECT_EQ(skin->GetBoneOffsetMatrix(2)->_42, 2.0f);
    EXPECT_EQ(skin->GetBoneOffsetMatrix(3), nullptr);

    const DWORD vertices[3] = {0, 4, 5};
    const float weights[3] = {1.0f, 0.25f, 0.5f};
    ASSERT_EQ(skin->SetBoneInfluence(0, 3, vertices, weights), D3D_OK);
    // Vertices 4 and 5 already belong to bone 0, so they now have two influences while vertex 0
    // has one; the maximum expected below is therefore 2.
    const DWORD other[2] = {4, 5};
    const float otherWeights[2] = {0.75f, 0.5f};
    ASSERT_EQ(skin->SetBoneInfluence(2, 2, other, otherWeights), D3D_OK);
    EXPECT_EQ(skin->GetNumBoneInfluences(0), 3u);
    EXPECT_EQ(skin->GetNumBoneInfluences(1), 0u);
    DWORD gotVertices[3];
    float gotWeights[3];
    ASSERT_EQ(skin->GetBoneInfluence(0, gotVertices, gotWeights), D3D_OK);
    EXPECT_EQ(gotVertices[1], 4u);
    EXPECT_EQ(gotWeights[2], 0.5f);
    DWORD most = 0;
    ASSERT_EQ(skin->GetMaxVertexInfluences(&most), D3D_OK);
    EXPECT_EQ(most, 2u);

    // A vertex beyond the skin or a bone beyond the count changes nothing.
    const DWORD outside[1] = {6};
    // Vertex 6 is the first beyond a skin of six. The count read afterwards is still 3, so the
    // rejected call has not replaced the earlier list.
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, outside, weights), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneInfluence(3, 1, vertices, weights), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->GetNumBoneInfluences(0), 3u);
    EXPECT_EQ(skin->Release(), 0u);
}

TEST_F(MeshTest, max_face_influences_counts_the_distinct_bones_of_the_worst_face) {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = Grid(1, 1, D3DXMESH_SYSTEMMEM, false, &vertices, &indices);  // faces {0,2,1}, {1,2,3}
    ASSERT_NE(mesh, nullptr);
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(4, kMeshFvf, 4, &skin), D3D_OK);
    const float one[2] = {0.5f, 0.5f};
    // Vertex 0 has bones 0 and 3, vertex 1 has 0 and 1, vertex 2 has 1 and vertex 3 has 2. Face 1
    // thus uses bones 0, 1 and 2, also three. Adding up influences without removing repeats would
    // give 5 for face 0 and 4 for face 1.
    const DWORD bone0[2] = {0, 1}, bone1[2] = {1, 2}, bone2[1] = {3}, bone3[1] = {0};
    ASSERT_EQ(skin->SetBoneInfluence(0, 2, bone0, one), D3D_OK);
    ASSERT_EQ(skin->SetBoneInfluence(1, 2, bone1, one), D3D_OK);
    ASSERT_EQ(skin->SetBoneInfluence(2, 1, bone2, one), D3D_OK);
    ASSERT_EQ(skin->SetBoneInfluence(3, 1, bone3, one), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
    DWORD most = 0;
    ASSERT_EQ(skin->GetMaxFaceInfluences(ib, 2, &most), D3D_OK);
    EXPECT_EQ(most, 3u);  // face 0: bones 0, 3 (vertex 0), 1 (vertex 2), 0, 1 (vertex 1)
    // Limited to the first face, the answer stays 3, because that face reaches the maximum by
    // itself.
    ASSERT_EQ(skin->GetMaxFaceInfluences(ib, 1, &most), D3D_OK);
    EXPECT_EQ(most, 3u);
    EXPECT_EQ(skin->GetMaxFaceInfluences(ib, 3, &most), D3DERR_INVALIDCALL);  // more faces than the buffer holds
    ib->Release();
    skin->Release();
    mesh->Release();
}

TEST_F(MeshTest, more_than_four_bones_on_a_vertex_keep_the_four_largest_scaled_to_one) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &mesh), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
    const WORD corners[3] = {0, 1, 2};
    std::memcpy(p, corners, sizeof(corners));
    mesh->UnlockIndexBuffer();
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(3, kMeshFvf, 5, &skin), D3D_OK);
    // The weights sum to 1 and grow with the bone number, so bone 0 is the one to be dropped and
    // the other four sum to 0.9.
    const float weights[5] = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f};
    const DWORD all[3] = {0, 1, 2};
    for (DWORD b = 0; b < 5; ++b) {
        // Vertex 0 gets all five bones, vertex 1 only bone 0 and vertex 2 only bone 4, the rest
        // being passed as explicit zeros. Bone 0 is still needed by vertex 1, so the face uses
        // five bones and the palette must have five slots.
        const float w[3] = {weights[b], b == 0 ? 1.0f : 0.0f, b == 4 ? 1.0f : 0.0f};
        ASSERT_EQ(skin->SetBoneInfluence(b, 3, all, w), D3D_OK);
    }
    ID3DXMesh* out = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD count = 0, most = 0;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_SYSTEMMEM, 5, nullptr, nullptr, nullptr, nullptr, &most,
                                                &count, &table, &out),
              D3D_OK);
    EXPECT_EQ(most, 4u);
    EXPECT_EQ(out->GetFVF(), DWORD(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1));
    const auto* combo = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    ASSERT_EQ(out->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    const Blended b = Read(static_cast<const uint8_t*>(p), 4);  // output vertex 0 is input vertex 0
    std::map<DWORD, float> got;
    // Slots are turned back into bone numbers, because neither the order of the palette nor that
    // of the weights within the vertex is part of the check.
    for (int i = 0; i < 4; ++i) got[combo->BoneId[b.slots[i]]] += b.weights[i];
    out->UnlockVertexBuffer();
    EXPECT_EQ(got.count(0), 0u) << "the smallest weight goes";
    // Bone 1 goes from 0.15 to 0.1667 and bone 4 from 0.3 to 0.3333. Without scaling, the stored
    // weights would keep their old values and the implied last one would take up the missing 0.1.
    for (DWORD bone = 1; bone < 5; ++bone) EXPECT_NEAR(got[bone], weights[bone] / 0.9f, 1e-6f) << bone;
    table->Release();
    out->Release();
    skin->Release();
    mesh->Release();
}

TEST_F(MeshTest, vertices_no_face_uses_are_kept_after_the_combinations) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 4, D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &mesh), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &p), D3D_OK);
    // x is the vertex number plus 1, so it identifies each vertex after reordering, and vertex 0
    // cannot be mistaken for zeroed memory.
    for (int v = 0; v < 4; ++v) static_cast<MeshVertex*>(p)[v].x = float(v + 1);
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
    const WORD corners[3] = {3, 1, 2};  // vertex 0 is unused
    std::memcpy(p, corners, sizeof(corners));
    mesh->UnlockIndexBuffer();
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(4, kMeshFvf, 1, &skin), D3D_OK);
    const DWORD all[4] = {0, 1, 2, 3};
    const float ones[4] = {1, 1, 1, 1};
    ASSERT_EQ(skin->SetBoneInfluence(0, 4, all, ones), D3D_OK);
    ID3DXMesh* out = nullptr;
    ID3DXBuffer* table = nullptr;
    ID3DXBuffer* remap = nullptr;
    DWORD count = 0;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_SYSTEMMEM, 1, nullptr, nullptr, nullptr, &remap, nullptr,
                                                &count, &table, &out),
              D3D_OK);
    ASSERT_EQ(count, 1u);
    const auto* combo = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    EXPECT_EQ(combo->VertexStart, 0u);
    // The combination covers only the three vertices the face uses, which places the unused one at
    // index 3, outside any draw.
    EXPECT_EQ(combo->VertexCount, 3u);
    ASSERT_EQ(out->GetNumVertices(), 4u);
    // Output vertex 3 must map to input vertex 0, and the x read from its bytes below must be that
    // vertex's 1.0: the remap and the data are checked separately.
    EXPECT_EQ(static_cast<const DWORD*>(remap->GetBufferPointer())[3], 0u);
    ASSERT_EQ(out->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    float x;
    std::memcpy(&x, static_cast<const uint8_t*>(p) + 3 * out->GetNumBytesPerVertex(), 4);
    EXPECT_EQ(x, 1.0f);
    out->UnlockVertexBuffer();
    remap->Release();
    table->Release();
    out->Release();
    skin->Release();
    mesh->Release();
}

// Two quads on top of each other in model space: one moves with bone 0, the other with bones 1
// (weight 0.75) and 2 (0.25). A palette of two splits them into two combinations; drawn as
// the system draws them (each slot's transposed bone rows from c4, three a slot), they land
// left and right of the centre.
TEST_F(MeshTest, palette_skinned_draws_of_each_combination_land_where_the_bones_put_them) {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(4, 8, D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &mesh), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &p), D3D_OK);
    // Bit 0 of c picks the x side and bit 1 the y side, so corners 0 to 3 are (-0.4, -0.4), (0.4,
    // -0.4), (-0.4, 0.4) and (0.4, 0.4). Both quads get identical positions, and only the bones
    // can separate them.
    for (int q = 0; q < 2; ++q)
        for (int c = 0; c < 4; ++c)
            static_cast<MeshVertex*>(p)[4 * q + c] = {c & 1 ? 0.4f : -0.4f, c & 2 ? 0.4f : -0.4f, 0.5f, 0, 0, 1, 0, 0};
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
    const WORD quads[12] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    std::memcpy(p, quads, sizeof(quads));
    mesh->UnlockIndexBuffer();
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(8, kMeshFvf, 3, &skin), D3D_OK);
    const DWORD first[4] = {0, 1, 2, 3}, second[4] = {4, 5, 6, 7};
    const float ones[4] = {1, 1, 1, 1}, most[4] = {0.75f, 0.75f, 0.75f, 0.75f}, rest[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    ASSERT_EQ(skin->SetBoneInfluence(0, 4, first, ones), D3D_OK);
    ASSERT_EQ(skin->SetBoneInfluence(1, 4, second, most), D3D_OK);
    ASSERT_EQ(skin->SetBoneInfluence(2, 4, second, rest), D3D_OK);
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD count = 0;
    ASSERT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, 2, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                &count, &table, &blended),
              D3D_OK);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(blended->GetNumBytesPerVertex(), 40u);

    // Two bones a vertex: the weight, then the slots in the colour register's order z, y.
    const char* vs =
        "vs_2_0\n"
        "dcl_position v0\n"
        "dcl_blendweight v1\n"
        "dcl_blendindices v2\n"
        "mul r0, v2.zyxw, c0.x\n"
        "mova a0.x, r0.x\n"
        "dp4 r1.x, v0, c[a0.x + 4]\n"
        "dp4 r1.y, v0, c[a0.x + 5]\n"
        "dp4 r1.z, v0, c[a0.x + 6]\n"
        "mul r1.xyz, r1, v1.x\n"
        "mova a0.x, r0.y\n"
        "dp4 r2.x, v0, c[a0.x + 4]\n"
        "dp4 r2.y, v0, c[a0.x + 5]\n"
        "dp4 r2.z, v0, c[a0.x + 6]\n"
        "add r3.x, c0.y, -v1.x\n"
        "mad r1.xyz, r2, r3.x, r1\n"
        "mov r1.w, c0.y\n"
        "mov oPos, r1\n"
        "mov oD0, c1\n";
    const char* ps = "ps_2_0\ndcl v0\nmov oC0, v0\n";
    ID3DXBuffer* code = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(D3DXAssembleShader(vs, UINT(std::strlen(vs)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader), D3D_OK);
    // The shader object no longer needs the bytecode, and code is about to be overwritten by the
    // second assembly, so this reference has to go first.
    code->Release();
    ASSERT_EQ(D3DXAssembleShader(ps, UINT(std::strlen(ps)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader), D3D_OK);
    code->Release();
    // The offsets follow the blended vertex for two influences: weight at 12, slots at 16, normal
    // at 20, pair at 32, ending at the 40 bytes checked above. The slots are declared as D3DCOLOR
    // although the FVF calls them UBYTE4, and the shader's swizzle depends on that.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);

    // The second quad ends at 0.75 * 0.7 + 0.25 * -0.1 = +0.5; weights paired with the wrong
    // slots would put it at +0.1.
    const float boneX[3] = {-0.5f, 0.7f, -0.1f};
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(blended->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(blended->GetIndexBuffer(&ib), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Culling is off, so the result does not depend on the winding of the quads.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetVertexDeclaration(decl);
    dev->SetVertexShader(vertexShader);
    dev->SetPixelShader(pixelShader);
    dev->SetStreamSource(0, vb, 0, blended->GetNumBytesPerVertex());
    dev->SetIndices(ib);
    // A slot byte s is read as s / 255, so 3 * 255.003 turns slot 1 into about 3.00004, at or just
    // above the whole register offset and never below it. The 1 in c0.y serves as the constant for
    // the implied weight and for w.
    const float scale[4] = {3 * 255.003f, 1, 0, 0};
    dev->SetVertexShaderConstantF(0, scale, 1);
    const auto* combos = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    for (DWORD g = 0; g < count; ++g) {
        for (DWORD slot = 0; slot < 2; ++slot) {
            const DWORD bone = combos[g].BoneId[slot];
            // The combination of bone 0 fills one slot only. Its vertices have weight 0 for the
            // other, so that slot's registers need no value.
            if (bone == 0xFFFFFFFFu) continue;
            // A translation along x, transposed: each register is one column of the matrix, so the
            // offset is in the first row's w and dp4 yields x + boneX.
            const float rows[12] = {1, 0, 0, boneX[bone], 0, 1, 0, 0, 0, 0, 1, 0};
            dev->SetVertexShaderConstantF(4 + 3 * slot, rows, 3);
        }
        // The colour is chosen by bone, not by g, so red marks the first quad whichever
        // combination comes first.
        dev->SetVertexShaderConstantF(1, colours[combos[g].BoneId[0] == 0 ? 0 : 1], 1);
        // The base vertex is 0 because the indices are already absolute, and FaceStart is
        // multiplied by 3 because the draw call wants its start as an index, not as a face.
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, combos[g].VertexStart, combos[g].VertexCount,
                                            3 * combos[g].FaceStart, combos[g].FaceCount),
                  D3D_OK);
    }
    ASSERT_EQ(dev->EndScene(), D3D_OK);

    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &target), D3D_OK);
    // GetRenderTargetData needs a system-memory surface of the target's exact size and format.
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(dev->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, 0), D3D_OK);
    // Pitch is in bytes, hence the division by 4 to step in pixels. The mask removes alpha and
    // leaves only the colour to compare.
    auto at = [&](int x, int y) { return static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0xFFFFFF; };
    // Pixel x samples at x / 8 - 1: the quads cover [-0.9, -0.1] and [0.1, 0.9]; a second quad
    // moved by one of its bones alone, or with swapped weights, would miss x = 9 or x = 15.
    EXPECT_EQ(at(0, 8), 0x000000u);
    EXPECT_EQ(at(1, 8), 0xFF0000u);
    EXPECT_EQ(at(7, 8), 0xFF0000u);
    EXPECT_EQ(at(8, 8), 0x000000u);
    EXPECT_EQ(at(9, 8), 0x00FF00u);
    EXPECT_EQ(at(15, 8), 0x00FF00u);
    copy->UnlockRect();

    // The device holds references to what is bound, so everything is unbound before the releases
    // below, and later use of the device starts without these shaders and buffers.
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    dev->SetVertexDeclaration(nullptr);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    copy->Release();
    target->Release();
    vb->Release();
    ib->Release();
    decl->Release();
    vertexShader->Release();
    pixelShader->Release();
    table->Release();
    blended->Release();
    skin->Release();
    mesh->Release();
}

struct BadConvert {
    const char* name;
    DWORD skinVertices, bones, paletteSize;
    // When false, the call gets a null pointer for the output mesh.
    bool withOut;
};
void PrintTo(const BadConvert& c, std::ostream* os) { *os << c.name; }

class ConvertErrors : public MeshTest, public ::testing::WithParamInterface<BadConvert> {};

TEST_P(ConvertErrors, are_invalid_calls_that_return_nothing) {
    const BadConvert& c = GetParam();
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = Grid(1, 1, D3DXMESH_SYSTEMMEM, false, &vertices, &indices);
    ASSERT_NE(mesh, nullptr);
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(c.skinVertices, kMeshFvf, c.bones, &skin), D3D_OK);
    // Vertex v moves with bones v and v + 4 (when they exist): a face has six bones.
    for (DWORD b = 0; b < c.bones; ++b) {
        const DWORD v = b % 4;
        const float w = 0.5f;
        if (v < c.skinVertices) {
            ASSERT_EQ(skin->SetBoneInfluence(b, 1, &v, &w), D3D_OK);
        }
    }
    // Both start as non-null values that are never dereferenced, so the null checks below can only
    // pass if the failing call itself clears them.
    ID3DXMesh* out = reinterpret_cast<ID3DXMesh*>(this);
    ID3DXBuffer* table = reinterpret_cast<ID3DXBuffer*>(this);
    DWORD count = 0;
    EXPECT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, c.paletteSize, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, &count, &table, c.withOut ? &out : nullptr),
              D3DERR_INVALIDCALL);
    // Without an output pointer the call could not reach out, which still holds its starting
    // value; table must be cleared in either case.
    if (c.withOut) {
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(table, nullptr);
    skin->Release();
    mesh->Release();
}

// The grid has four vertices and faces {0,2,1} and {1,2,3}. In the first case face 0 uses bones 0,
// 4, 2, 6, 1 and 5, six for a palette of five, and a face cannot be split. In the second, two
// slots would be enough for the two bones, so only the vertex count of 5 is at odds.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertErrors,
    ::testing::Values(BadConvert{"face_bones_beyond_the_palette", 4, 8, 5, true},
                      BadConvert{"skin_for_another_vertex_count", 5, 2, 2, true},
                      BadConvert{"skin_without_bones", 4, 0, 4, true},
                      BadConvert{"palette_of_nothing", 4, 2, 0, true},
                      BadConvert{"no_mesh_out", 4, 2, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
