// The sand's drawing and its normal generator.
#include "Z9Sand.h"

#include <Assets.h>

#include <new>

#include "BeachDraw.h"
#include "C4BlendTexture.h"
#include "C8NormalGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "StaticMeshes.h"

namespace {

constinit const ShaderDescriptor kSandShaders[] = {
    {2, beach::kMeshVertexDeclaration, SandVertexShaderAsset.stream, SandVertexShaderAssetSize},
    {4, beach::kMeshVertexDeclaration, SandPixelShaderAsset.stream, SandPixelShaderAssetSize},
};

// Opaque, no fog, back faces culled; the fog colour is filled at start-up.
StateBlockScript sandScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    0,
    D3DRS_SRCBLEND,
    D3DBLEND_ONE,
    D3DRS_DESTBLEND,
    D3DBLEND_ZERO,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_CCW,
    -1,
};

}  // namespace

Z9Sand::Z9Sand() {
    SetName("Z9Sand");
    flags |= alwaysVisible;
    useStrips = 0;
    cullDistance = 1000.0f;
    // The order of these two calls matters: Render takes the sand image as textures[0] and the
    // ripple map as textures[1].
    AddTexture(SandAsset.stream, SandAssetSize);
    AddTexture(SandBumpAsset.stream, SandBumpAssetSize);
    shaderTable = kSandShaders;
    shaderCount = 2;
    beach::FillFogColor(sandScript);
    stateBlockScript = sandScript;
}

int Z9Sand::InitDeviceObjects() {
    // A device change runs this again: the record and the generator of the first run stay.
    if (meshCount == 0) AddMeshRecord(&SandMeshRecord);
    if (!normalGenerator) {
        // The allocation may fail without throwing. The pointer then stays null, Render leaves out
        // the generated normals, and the next device initialisation tries again. After AddChild
        // the world owns the generator, so this class must not delete it.
        normalGenerator = new (std::nothrow) C8NormalGenerator(0.0f);
        if (normalGenerator) {
            normalGenerator->mode = 2;
            CurrentApp->world->AddChild(normalGenerator);
        }
    }
    // Kept outside the creation block so that it runs on each call, also for a generator that
    // survived a device change. Without a blend texture the source is cleared, so no old slot
    // remains in use.
    if (normalGenerator)
        normalGenerator->source = CurrentBlendTexture ? CurrentBlendTexture->GetTextureSlot() : nullptr;
    return C4VertexObject::InitDeviceObjects();
}

// Vertex constants follow on from BeginDraw: the world matrix in c4-c7, the sun in c8, the bump
// scale in c9. Texture stages do not match the object's texture indices: stage 1 is the generated
// normal map, stage 2 the blend texture, and the object's second image goes to stage 3.
int Z9Sand::Render() {
    beach::BeginDraw(*this);
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetVertexShaderConstantF(4, &worldT.m[0][0], 4);
    const float bumpScale[4] = {0, 0, 0, 1};
    device->SetVertexShaderConstantF(9, bumpScale, 1);
    const float bumpZoom[4] = {0.3f, 0.3f, 0, 0.1f};
    device->SetPixelShaderConstantF(2, bumpZoom, 1);
    const D3DXVECTOR4 light = beach::SunLightVector();
    device->SetVertexShaderConstantF(8, &light.x, 1);
    // Both sources are optional, so each is checked before its stage is set; the sand is drawn
    // either way.
    if (normalGenerator) device->SetTexture(1, normalGenerator->GetTexture());
    if (CurrentBlendTexture) device->SetTexture(2, CurrentBlendTexture->GetTexture());
    device->SetTexture(3, textures[1]);
    device->SetTexture(0, textures[0]);
    const MeshRecord& record = meshRecords[0];
    FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount, 0,
                                             static_cast<UINT>(record.indexCount)));
    return 0;
}
