// ID3DXMesh: creation options, locks over the device's buffers, reference counts, clones and
// the attribute table.
#include <gtest/gtest.h>

#include "mesh_fixture.h"

namespace {

using meshtest::kMeshFvf;
using meshtest::MeshTest;
using meshtest::MeshVertex;

struct PoolCase {
    const char* name;
    DWORD options;
    // The pools and usages expected of the vertex and the index buffer, kept apart since options
    // can address either one.
    D3DPOOL vbPool, ibPool;
    DWORD vbUsage, ibUsage;
};
// Found by GoogleTest through the argument's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class MeshPools : public MeshTest, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(MeshPools, buffers_take_the_pools_and_usages_of_the_options) {
    const PoolCase& c = GetParam();
    ID3DXMesh* mesh = nullptr;
    // Different numbers of faces and vertices, so that an exchange of the two would show in the
    // sizes below.
    ASSERT_EQ(D3DXCreateMeshFVF(5, 7, c.options, kMeshFvf, dev, &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 5u);
    EXPECT_EQ(mesh->GetNumVertices(), 7u);
    EXPECT_EQ(mesh->GetFVF(), kMeshFvf);
    // 12 bytes of position, 12 of normal and 8 of texture coordinates.
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(mesh->GetOptions(), c.options);

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
    D3DVERTEXBUFFER_DESC vd;
    D3DINDEXBUFFER_DESC id;
    ASSERT_EQ(vb->GetDesc(&vd), D3D_OK);
    ASSERT_EQ(ib->GetDesc(&id), D3D_OK);
    // 7 vertices of 32 bytes are 224; further down, 5 faces of three 2-byte indices are 30.
    EXPECT_EQ(vd.Size, 7u * 32);
    EXPECT_EQ(vd.FVF, kMeshFvf);
    EXPECT_EQ(vd.Pool, c.vbPool);
    EXPECT_EQ(vd.Usage, c.vbUsage);
    EXPECT_EQ(id.Size, 5u * 3 * 2);
    EXPECT_EQ(id.Format, D3DFMT_INDEX16);
    EXPECT_EQ(id.Pool, c.ibPool);
    EXPECT_EQ(id.Usage, c.ibUsage);
    vb->Release();
    ib->Release();
    EXPECT_EQ(mesh->Release(), 0u);
}

// The plain options act on both buffers, those with VB or IB on one. In loader_options,
// D3DXMESH_DONOTCLIP therefore reaches both usages while the write-only flag stays with the vertex
// buffer; mixed_pools puts the two buffers in different pools.
INSTANTIATE_TEST_SUITE_P(
    Options, MeshPools,
    ::testing::Values(
        PoolCase{"default", 0, D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, 0, 0},
        PoolCase{"managed", D3DXMESH_MANAGED, D3DPOOL_MANAGED, D3DPOOL_MANAGED, 0, 0},
        PoolCase{"system_memory", D3DXMESH_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DPOOL_SYSTEMMEM, 0, 0},
        PoolCase{"loader_options", D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY | D3DXMESH_DONOTCLIP, D3DPOOL_SYSTEMMEM,
                 D3DPOOL_SYSTEMMEM, D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP, D3DUSAGE_DONOTCLIP},
        PoolCase{"mixed_pools", D3DXMESH_VB_MANAGED | D3DXMESH_IB_SYSTEMMEM | D3DXMESH_IB_WRITEONLY, D3DPOOL_MANAGED,
                 D3DPOOL_SYSTEMMEM, 0, D3DUSAGE_WRITEONLY}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCreation {
    const char* name;
    DWORD faces, vertices, options, fvf;
    // A flag instead of a pointer, because the table is built when the tests are registered,
    // before any fixture has a device.
    bool withDevice;
};
void PrintTo(const BadCreation& c, std::ostream* os) { *os << c.name; }

class MeshCreationErrors : public MeshTest, public ::testing::WithParamInterface<BadCreation> {};

TEST_P(MeshCreationErrors, are_invalid_calls_that_return_no_mesh) {
    const BadCreation& c = GetParam();
    // Not null at the start and never dereferenced, so the null below proves that the failing call
    // clears the output.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(this);
    EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, c.withDevice ? dev : nullptr, &mesh),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
}

// Each case breaks one argument and leaves the others valid. 16-bit indices reach 65536 vertices
// (0 to 0xFFFF), and 0x10001 is one more.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MeshCreationErrors,
    ::testing::Values(BadCreation{"no_faces", 0, 3, 0, kMeshFvf, true},
                      BadCreation{"no_vertices", 1, 0, 0, kMeshFvf, true},
                      BadCreation{"thirty_two_bit_indices", 1, 3, D3DXMESH_32BIT, kMeshFvf, true},
                      BadCreation{"more_vertices_than_16_bit_indices_reach", 1, 0x10001, 0, kMeshFvf, true},
                      BadCreation{"format_without_position", 1, 3, 0, D3DFVF_NORMAL | D3DFVF_TEX1, true},
                      BadCreation{"no_device", 1, 3, 0, kMeshFvf, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshTest, locks_read_and_write_the_device_buffers_also_when_write_only) {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    // 3 x 2 quads give 12 vertices and 12 faces with 36 indices. Grid fills them through the
    // mesh's own locks, so writing is already tested here.
    ID3DXMesh* mesh = Grid(3, 2, D3DXMESH_SYSTEMMEM | D3DXMESH_WRITEONLY, false, &vertices, &indices);
    ASSERT_NE(mesh, nullptr);

    // What the mesh's locks wrote is in the buffers the device draws from.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
    void* p = nullptr;
    // Offset and size 0 lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(p, vertices.data(), vertices.size() * sizeof(MeshVertex)), 0);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(p, indices.data(), indices.size() * sizeof(WORD)), 0);
    ib->Unlock();

    // And the mesh's own locks read them back.
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // One vertex and one index are enough here, as the comparisons above cover the full contents.
    EXPECT_EQ(static_cast<const MeshVertex*>(p)[5].x, vertices[5].x);
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    EXPECT_EQ(static_cast<const WORD*>(p)[7], indices[7]);
    mesh->UnlockIndexBuffer();
    vb->Release();
    ib->Release();
    mesh->Release();
}

TEST_F(MeshTest, buffer_and_device_getters_add_a_reference_and_the_mesh_holds_its_own) {
    // Counts are compared with this start value, because the fixture and the device itself may
    // hold references already.
    const ULONG before = DeviceRefs();
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_MANAGED, kMeshFvf, dev, &mesh), D3D_OK);
    // The mesh and its two buffers each hold the device.
    EXPECT_EQ(DeviceRefs(), before + 3);

    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(mesh->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device, dev);
    EXPECT_EQ(DeviceRefs(), before + 4);
    // The getter's reference was the fourth, and giving it back leaves the three of the mesh and
    // its buffers.
    EXPECT_EQ(device->Release(), before + 3);

    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    EXPECT_EQ(vb->AddRef(), 3u);  // the mesh's, the getter's, this one
    EXPECT_EQ(vb->Release(), 2u);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);

    EXPECT_EQ(mesh->AddRef(), 2u);
    EXPECT_EQ(mesh->Release(), 1u);
    ID3DXBaseMesh* base = nullptr;
    ASSERT_EQ(mesh->QueryInterface(IID_ID3DXBaseMesh, reinterpret_cast<void**>(&base)), S_OK);
    // Both interfaces share one count: QueryInterface raised it to 2, and releasing through base
    // brings it back to 1.
    EXPECT_EQ(base->Release(), 1u);
    // The mesh ends here and gives up its references to the buffers and the device. The getters'
    // references to vb and ib are now the last ones.
    EXPECT_EQ(mesh->Release(), 0u);

    // Buffers taken from the mesh outlive it.
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    vb->Unlock();
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    // The buffers held the device to the end, so the count returns to its start only after both
    // are released.
    EXPECT_EQ(DeviceRefs(), before);
}

struct CloneCase {
    const char* name;
    DWORD fvf;
    // Which of the source's components the target format has too; a missing one is not looked for
    // in the clone.
    bool normal, uv;
};
void PrintTo(const CloneCase& c, std::ostream* os) { *os << c.name; }

class MeshClone : public MeshTest, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(MeshClone, keeps_the_components_both_formats_have_and_zeroes_the_others) {
    const CloneCase& c = GetParam();
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = Grid(3, 2, D3DXMESH_SYSTEMMEM, true, &vertices, &indices);
    ASSERT_NE(mesh, nullptr);
    // Attribute, first face, face count, first vertex, vertex count. The halves need not match the
    // attributes Grid stored, where columns 1 and 2 have attribute 1 and so 8 of the 12 faces; the
    // test wants to see the table copied as it was set.
    const D3DXATTRIBUTERANGE ranges[2] = {{0, 0, 6, 0, 12}, {1, 6, 6, 0, 12}};
    ASSERT_EQ(mesh->SetAttributeTable(ranges, 2), D3D_OK);

    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, c.fvf, dev, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), c.fvf);
    // The clone takes the options of the call, not those of its source.
    EXPECT_EQ(clone->GetOptions(), DWORD(D3DXMESH_MANAGED));
    EXPECT_EQ(clone->GetNumVertices(), mesh->GetNumVertices());
    EXPECT_EQ(clone->GetNumFaces(), mesh->GetNumFaces());
    const UINT stride = D3DXGetFVFVertexSize(c.fvf);
    ASSERT_EQ(clone->GetNumBytesPerVertex(), stride);

    // Positions first; the normal right after the position part; the pair last.
    const UINT positionBytes = D3DXGetFVFVertexSize(c.fvf & D3DFVF_POSITION_MASK);
    void* p = nullptr;
    ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    for (size_t i = 0; i < vertices.size(); ++i) {
        // The stride depends on the case, so vertices are found by bytes and their parts copied
        // out, not read through a struct.
        const auto* v = static_cast<const uint8_t*>(p) + i * stride;
        const MeshVertex& s = vertices[i];
        float f[3];
        std::memcpy(f, v, 12);
        EXPECT_EQ(f[0], s.x);
        EXPECT_EQ(f[1], s.y);
        EXPECT_EQ(f[2], s.z);
        // The source has no blend data. For the plain formats positionBytes is 12 and the loop
        // doesn't run.
        for (UINT b = 12; b < positionBytes; ++b) EXPECT_EQ(v[b], 0) << "blend data of vertex " << i;
        if (c.normal) {
            std::memcpy(f, v + positionBytes, 12);
            EXPECT_EQ(f[0], s.nx);
            EXPECT_EQ(f[1], s.ny);
            EXPECT_EQ(f[2], s.nz);
        }
        if (c.uv) {
            // The texture pair is the last part of every format here that has it, so it starts 8
            // bytes before the end.
            std::memcpy(f, v + stride - 8, 8);
            EXPECT_EQ(f[0], s.u);
            EXPECT_EQ(f[1], s.v);
        }
        if (c.fvf & D3DFVF_DIFFUSE) {
            uint32_t colour;
            // The colour follows the normal, at byte 24 in the case with_diffuse_colour, and has
            // no counterpart in the source.
            std::memcpy(&colour, v + positionBytes + (c.normal ? 12 : 0), 4);
            EXPECT_EQ(colour, 0u);
        }
    }
    clone->UnlockVertexBuffer();

    ASSERT_EQ(clone->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    EXPECT_EQ(std::memcmp(p, indices.data(), indices.size() * 2), 0);
    clone->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    ASSERT_EQ(clone->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
    // Entries go by face, two a quad. Grid splits at columns / 2 = 1, so column 0 has attribute 0.
    EXPECT_EQ(attributes[0], 0u);
    EXPECT_EQ(attributes[4], 1u);  // row 0, column 2
    clone->UnlockAttributeBuffer();
    DWORD count = 0;
    // With no array the call just reports the count; with one, count is first the room and then
    // the number of ranges.
    ASSERT_EQ(clone->GetAttributeTable(nullptr, &count), D3D_OK);
    ASSERT_EQ(count, 2u);
    D3DXATTRIBUTERANGE got[2];
    ASSERT_EQ(clone->GetAttributeTable(got, &count), D3D_OK);
    // The structs are five DWORDs without padding, so comparing bytes is the same as comparing
    // fields.
    EXPECT_EQ(std::memcmp(got, ranges, sizeof(ranges)), 0);

    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MeshClone,
    ::testing::Values(CloneCase{"same_format", kMeshFvf, true, true},
                      CloneCase{"position_normal", D3DFVF_XYZ | D3DFVF_NORMAL, true, false},
                      CloneCase{"position_texture", D3DFVF_XYZ | D3DFVF_TEX1, false, true},
                      CloneCase{"with_diffuse_colour", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, true, true},
                      CloneCase{"blended_three_bones",
                                D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshTest, clone_round_trip_through_a_blended_format_restores_the_vertices) {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    ID3DXMesh* mesh = Grid(2, 2, D3DXMESH_SYSTEMMEM, false, &vertices, &indices);
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* blended = nullptr;
    ID3DXMesh* back = nullptr;
    // The two blend values move normal and texture pair 8 bytes back, so a vertex has 40 bytes and
    // both parts must be moved again on the way home.
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX1, dev, &blended), D3D_OK);
    ASSERT_EQ(blended->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &back), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(back->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    // Components are copied and never computed, so the result can be compared bit for bit.
    EXPECT_EQ(std::memcmp(p, vertices.data(), vertices.size() * sizeof(MeshVertex)), 0);
    back->UnlockVertexBuffer();
    back->Release();
    blended->Release();
    mesh->Release();
}

TEST_F(MeshTest, clone_to_a_format_without_position_fails_and_returns_no_mesh) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &mesh), D3D_OK);
    // Starts as a valid pointer without a reference of its own; the mesh itself is still released
    // through mesh.
    ID3DXMesh* clone = mesh;
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_NORMAL, dev, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
    mesh->Release();
}

TEST_F(MeshTest, attribute_table_is_empty_until_set_and_refuses_ranges_outside_the_mesh) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(4, 6, D3DXMESH_SYSTEMMEM, kMeshFvf, dev, &mesh), D3D_OK);
    DWORD count = 99;
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 0u);
    // The count is the required output: without it the call fails.
    EXPECT_EQ(mesh->GetAttributeTable(nullptr, nullptr), D3DERR_INVALIDCALL);

    // Every face starts with attribute 0.
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(attributes[f], 0u);
    mesh->UnlockAttributeBuffer();

    // Faces 2 to 4 of a mesh whose last face is 3 (2 + 3 > 4). In the next range the faces fit,
    // but 5 + 2 is more than the 6 vertices.
    const D3DXATTRIBUTERANGE faceOverflow = {0, 2, 3, 0, 6};
    const D3DXATTRIBUTERANGE vertexOverflow = {0, 0, 4, 5, 2};
    EXPECT_EQ(mesh->SetAttributeTable(&faceOverflow, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->SetAttributeTable(&vertexOverflow, 1), D3DERR_INVALIDCALL);
    // The refused calls left no part of their ranges behind.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 0u);

    // The ranges cover the 4 faces, and the last one ends exactly at vertex 6, which is still
    // inside. The attributes 0, 2 and 5 have gaps, so an identifier can't be mistaken for a
    // position in the table.
    const D3DXATTRIBUTERANGE ranges[3] = {{0, 0, 1, 0, 3}, {2, 1, 2, 1, 4}, {5, 3, 1, 3, 3}};
    ASSERT_EQ(mesh->SetAttributeTable(ranges, 3), D3D_OK);
    D3DXATTRIBUTERANGE got[3] = {};
    count = 2;  // room for two: only two are written
    ASSERT_EQ(mesh->GetAttributeTable(got, &count), D3D_OK);
    // Reports the full number of ranges although there was room for two, so a caller can see that
    // some are missing.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(got[1].AttribId, 2u);
    EXPECT_EQ(got[1].VertexCount, 4u);
    // Still the 0 from the initializer; a third range written past the given room would have put 5
    // here.
    EXPECT_EQ(got[2].AttribId, 0u);
    mesh->Release();
}

}  // namespace
