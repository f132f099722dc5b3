// One indexed triangle mesh as the engine sees it: its arrays, format, subsets and buffers.
#pragma once

#include <d3d9.h>

#include <cstdint>

#if __has_include(<d3dx9mesh.h>)
#include <d3dx9mesh.h>
#else
// Stands in for the D3DX type when its mesh header is not installed; the fields keep the order and
// width of the library's own.
typedef struct _D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
} D3DXATTRIBUTERANGE;
#endif

struct MeshRecord {
    MeshRecord() = default;
    // The default member values are set before the assignment runs, so CopyRanges finds a null
    // pointer to delete and not a random one.
    MeshRecord(const MeshRecord& other) { *this = other; }
    MeshRecord& operator=(const MeshRecord& other);
    ~MeshRecord();

    void Fill(uint32_t vertexCount, void* vertices, int32_t indexCount, uint16_t* indices, uint32_t fvf,
              uint32_t stride, const D3DXATTRIBUTERANGE* attributeRanges, int32_t attributeCount);
    void FreeAttributeRanges();

    const void* sourceKey = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
    // Counts triangles in GetAreaPolygons, which reads three entries of indices for each.
    int32_t indexCount = 0;
    uint32_t fvf = 0;
    uint32_t stride = 0;
    int32_t externalVertexBuffer = 0;
    // Non-zero leaves vertices and indices to the caller; zero lets the destructor delete them, so
    // they must then come from new[].
    int32_t callerOwned = 0;
    D3DXATTRIBUTERANGE* attributeRanges = nullptr;
    int32_t attributeCount = 0;

private:
    void CopyRanges(const D3DXATTRIBUTERANGE* ranges, int32_t n);
};
