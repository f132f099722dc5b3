// The vertex layouts of the static scenery meshes.
#pragma once

#include <d3d9.h>

#include <cstdint>

// Position, normal and one texture coordinate pair (FVF 0x112, 32 bytes); declaration:
// position FLOAT3 at 0, normal FLOAT3 at 12, texture coordinate 0 FLOAT2 at 24.
struct MeshVertex {
    static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

    MeshVertex() = default;
    // constexpr so that the linked-in arrays are constant data, ready before any initialiser.
    constexpr MeshVertex(const D3DVECTOR& position, const D3DVECTOR& normal, float u, float v)
        : position(position), normal(normal), u(u), v(v) {}

    D3DVECTOR position;
    D3DVECTOR normal;
    float u;
    float v;
};
static_assert(sizeof(MeshVertex) == 32);
static_assert(MeshVertex::kFvf == 0x112);

// Position and normal (FVF 0x12, 24 bytes): the shore buildings' vertices.
struct PositionNormalVertex {
    static constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

    D3DVECTOR position;
    D3DVECTOR normal;
};
static_assert(sizeof(PositionNormalVertex) == 24);
static_assert(PositionNormalVertex::kFvf == 0x12);
