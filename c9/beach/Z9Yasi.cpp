// The palm trees' drawing, subset by subset.
#include "Z9Yasi.h"

#include <Assets.h>

#include "BeachDraw.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshSubsetCuller.h"
#include "StaticMeshes.h"

namespace {

constinit const ShaderDescriptor kPalmShaders[] = {
    {2, beach::kMeshVertexDeclaration, YasiVertexShaderAsset.stream, YasiVertexShaderAssetSize},
    {4, beach::kMeshVertexDeclaration, YasiPixelShaderAsset.stream, YasiPixelShaderAssetSize},
};

// Blended by the images' alpha, no fog, both sides of the fronds drawn.
StateBlockScript palmScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_INVSRCALPHA,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    -1,
};

}  // namespace

// No images are added here: they come from PalmSubsets in InitDeviceObjects, which writes them by
// index.
Z9Yasi::Z9Yasi() {
    SetName("Z9Yasi");
    flags |= alwaysVisible;
    useStrips = 0;
    AddMeshRecord(&PalmMeshRecord);
    shaderTable = kPalmShaders;
    shaderCount = 2;
    beach::FillFogColor(palmScript);
    stateBlockScript = palmScript;
}

int Z9Yasi::InitDeviceObjects() {
    // The images are assigned before the base class runs, so their sources are in place for its
    // device step. Assigning overwrites the slots and the count, so repeated runs do not pile up
    // textures.
    PalmSubsets.AssignTextures(this);
    PalmSubsets.BuildBoxes();
    C4VertexObject::InitDeviceObjects();
    return 0;
}

void Z9Yasi::Update(float now, float prev) {
    C4VertexObject::Update(now, prev);
    // The boxes hold plain mesh coordinates and are compared directly with the camera's position.
    // Giving this object a position or scale of its own would therefore require moving the boxes
    // too.
    PalmSubsets.UpdateVisibility();
}

int Z9Yasi::Render() {
    beach::BeginDraw(*this);
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetVertexShaderConstantF(4, &worldT.m[0][0], 4);
    const D3DXVECTOR4 light = beach::SunLightVector();
    device->SetVertexShaderConstantF(8, &light.x, 1);
    const MeshRecord& record = meshRecords[0];
    // The ranges come from PalmSubsets but index the buffers of mesh record 0, so both must
    // describe the same mesh. Subsets are drawn in table order, without sorting by depth.
    for (uint32_t j = 0; j < PalmSubsets.rangeCount; ++j) {
        const D3DXATTRIBUTERANGE& range = PalmSubsets.ranges[j];
        if (range.FaceStart == DWORD(-1) || PalmSubsets.culled[j] == 1) continue;
        // The attribute id picks the image. With four textures the ids 0 to 3 are valid; a higher
        // id, or an image that has no texture, skips the subset.
        if (range.AttribId >= static_cast<DWORD>(textureCount) || !textures[range.AttribId]) continue;
        device->SetTexture(0, textures[range.AttribId]);
        FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount,
                                                 3 * range.FaceStart, range.FaceCount));
    }
    return 0;
}
