// The subset boxes and their test against the current camera.
#include "MeshSubsetCuller.h"

#include <StaticMeshData.h>

#include <cstring>

#include "C3Camera.h"
#include "C4VertexObject.h"
#include "ImageTables.h"
#include "MeshVertex.h"
#include "Log.h"

MeshSubsetCuller PalmSubsets;

namespace {

// The palm images by attribute id: bark, frond, frond strip, crown.
constexpr uint32_t kPalmImageCount = 4;

// Start-up, before any scene object: the arrays are constant-initialised, and the texture table
// is read through its address only when an object takes its images.
[[maybe_unused]] const bool kPalmSubsetsSet =
    (PalmSubsets.Set(meshdata::PalmRanges, meshdata::kPalmRangeCount, meshdata::PalmVertices,
                     meshdata::PalmIndices, PalmTextureTable.entries, kPalmImageCount, sizeof(MeshVertex)),
     true);

}  // namespace

void MeshSubsetCuller::Set(const D3DXATTRIBUTERANGE* newRanges, uint32_t newRangeCount,
                           const void* newVertices, const uint16_t* newIndices,
                           const AssetDescriptor* newTextures, uint32_t newTextureCount, uint32_t newStride) {
    ranges = newRanges;
    rangeCount = newRangeCount < kMaxRanges ? newRangeCount : kMaxRanges;
    vertices = newVertices;
    indices = newIndices;
    textures = newTextures;
    textureCount = newTextureCount;
    stride = newStride;
}

void MeshSubsetCuller::AssignTextures(C4VertexObject* object) const {
    for (uint32_t i = 0; i < textureCount; ++i) {
        object->textureSources[i] = textures[i].data;
        object->textureSizes[i] = textures[i].size;
    }
    object->textureCount = static_cast<int32_t>(textureCount);
}

void MeshSubsetCuller::BuildBoxes() {
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    for (uint32_t j = 0; j < rangeCount; ++j) {
        const D3DXATTRIBUTERANGE& r = ranges[j];
        if (r.FaceStart == DWORD(-1)) continue;
        D3DXVECTOR3 lo(10000, 10000, 10000), hi(-10000, -10000, -10000);
        for (uint32_t k = 0; k < 3 * r.FaceCount; ++k) {
            float p[3];
            std::memcpy(p, bytes + size_t(indices[3 * r.FaceStart + k]) * stride, sizeof p);
            for (int c = 0; c < 3; ++c) {
                if (p[c] < lo[c]) lo[c] = p[c];
                if (p[c] > hi[c]) hi[c] = p[c];
            }
        }
        boxMin[j] = lo;
        boxMax[j] = hi;
        LogLine("%d : %f-%f / %f-%f / %f-%f \n", int(j), lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
    }
}

int MeshSubsetCuller::IsSubsetVisible(uint32_t j) const {
    if (!CurrentCamera) return 1;
    D3DXVECTOR3 eye;
    CurrentCamera->GetPosition(&eye);
    const D3DXVECTOR3& lo = boxMin[j];
    const D3DXVECTOR3& hi = boxMax[j];
    // An eye over the footprint may look straight down into it: no corner need be in view.
    if (lo.x <= eye.x && eye.x <= hi.x && lo.z <= eye.z && eye.z <= hi.z) return 1;
    D3DXVECTOR3 points[9];
    for (int c = 0; c < 8; ++c)
        points[c] = D3DXVECTOR3((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
    points[8] = (lo + hi) * 0.5f;
    for (const D3DXVECTOR3& p : points) {
        const D3DXVECTOR3 d = p - eye;
        bool inside = true;
        for (const D3DXVECTOR3& n : CurrentCamera->sidePlanes) inside = inside && D3DXVec3Dot(&d, &n) < 0;
        if (inside) return 1;
    }
    return 0;
}

void MeshSubsetCuller::UpdateVisibility() {
    for (uint32_t j = 0; j < rangeCount; ++j)
        if (ranges[j].FaceStart != DWORD(-1)) culled[j] = IsSubsetVisible(j) ? 0 : 1;
}
