// Per-subset culling of a static mesh: one box per attribute range, tested against the current
// camera's side planes every frame, so the owner's draw can skip the subsets out of view.
//
// One instance (PalmSubsets) is set up at program start with the palm mesh's static arrays; the
// boxes are built at each InitDeviceObjects of the owner, the flags in each Update.
#pragma once

#include <d3dx9math.h>

#include <cstdint>

#include "EmbeddedAsset.h"
#include "MeshRecord.h"

class C4VertexObject;

struct MeshSubsetCuller {
    static constexpr uint32_t kMaxRanges = 100;

    void Set(const D3DXATTRIBUTERANGE* ranges, uint32_t rangeCount, const void* vertices,
             const uint16_t* indices, const AssetDescriptor* textures, uint32_t textureCount,
             uint32_t stride);
    // The table's images become the object's textures 0 to textureCount - 1.
    void AssignTextures(C4VertexObject* object) const;
    void BuildBoxes();
    // 1 when the eye stands over the box's footprint or a corner or the centre lies inside the
    // four side planes; 0 otherwise.
    int IsSubsetVisible(uint32_t range) const;
    void UpdateVisibility();

    const D3DXATTRIBUTERANGE* ranges = nullptr;
    uint32_t rangeCount = 0;
    const void* vertices = nullptr;
    const uint16_t* indices = nullptr;
    const AssetDescriptor* textures = nullptr;
    uint32_t textureCount = 0;
    uint32_t stride = 0;
    D3DXVECTOR3 boxMax[kMaxRanges];
    D3DXVECTOR3 boxMin[kMaxRanges];
    int32_t culled[kMaxRanges] = {};
};

// The palm trees' culler, set at start-up.
extern MeshSubsetCuller PalmSubsets;
