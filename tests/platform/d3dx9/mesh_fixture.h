// A headless device for the mesh and skin tests, and a grid mesh of fixed pseudo-random vertices.
#pragma once

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "headless_device.h"

namespace meshtest {

// The mesh vertex of the system: position, normal, one texture coordinate pair (FVF 0x112).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class MeshTest : public HeadlessDeviceTest {
   protected:
    MeshTest() : HeadlessDeviceTest("meshes or buffers leaked") {}

    // The device's reference count, left unchanged.
    ULONG DeviceRefs() {
        dev->AddRef();
        return dev->Release();
    }

    // A grid of columns x rows quads (two faces each) in FVF 0x112; the faces of the column
    // halves get attributes 0 and 1 when `twoAttributes`, interleaved row by row.
    ID3DXMesh* Grid(DWORD columns, DWORD rows, DWORD options, bool twoAttributes, std::vector<MeshVertex>* vertices,
                    std::vector<WORD>* indices) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> jitter(-0.2f, 0.2f), unit(-1.0f, 1.0f);
        vertices->clear();
        indices->clear();
        for (DWORD r = 0; r <= rows; ++r)
            for (DWORD c = 0; c <= columns; ++c)
                vertices->push_back({float(c) + jitter(rng), float(r) + jitter(rng), unit(rng), unit(rng), unit(rng),
                                     unit(rng), float(c) / columns, float(r) / rows});
        std::vector<DWORD> attributes;
        for (DWORD r = 0; r < rows; ++r)
            for (DWORD c = 0; c < columns; ++c) {
                const WORD a = WORD(r * (columns + 1) + c), b = WORD(a + 1), d = WORD(a + columns + 1), e = WORD(d + 1);
                for (WORD i : {a, d, b, b, d, e}) indices->push_back(i);
                const DWORD attribute = twoAttributes && c >= columns / 2 ? 1 : 0;
                attributes.push_back(attribute);
                attributes.push_back(attribute);
            }
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(DWORD(indices->size() / 3), DWORD(vertices->size()), options, kMeshFvf, dev, &mesh),
                  D3D_OK);
        if (!mesh) return nullptr;
        void* p = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, &p), D3D_OK);
        std::memcpy(p, vertices->data(), vertices->size() * sizeof(MeshVertex));
        mesh->UnlockVertexBuffer();
        EXPECT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
        std::memcpy(p, indices->data(), indices->size() * sizeof(WORD));
        mesh->UnlockIndexBuffer();
        DWORD* attributeData = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(0, &attributeData), D3D_OK);
        std::memcpy(attributeData, attributes.data(), attributes.size() * sizeof(DWORD));
        mesh->UnlockAttributeBuffer();
        return mesh;
    }

};

}  // namespace meshtest
