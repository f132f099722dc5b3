// The shore waves' foam, its scrolling and its depth bias.
#include "Z9Namiuchi.h"

#include <Assets.h>

#include <cmath>

#include "BeachDraw.h"
#include "C3Camera.h"
#include "CParameter.h"
#include "Log.h"
#include "StaticMeshes.h"

namespace {

constinit const ShaderDescriptor kShoreWaveShaders[] = {
    {2, beach::kMeshVertexDeclaration, NamiuchiVertexShaderAsset.stream, NamiuchiVertexShaderAssetSize},
    {4, beach::kMeshVertexDeclaration, NamiuchiPixelShaderAsset.stream, NamiuchiPixelShaderAssetSize},
};

// Added onto what lies behind, so the foam only brightens; no fog, back faces culled.
StateBlockScript shoreWaveScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_ONE,
    D3DRS_DESTBLEND,
    D3DBLEND_ONE,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_CCW,
    -1,
};

}  // namespace

// The script is one static array that the object only points to. Its fog colour is computed here,
// so a horizon setting changed later does not reach it through this class.
Z9Namiuchi::Z9Namiuchi() {
    SetName("Z9Namiuchi");
    flags |= alwaysVisible;
    useStrips = 0;
    cullDistance = 1000.0f;
    AddTexture(FoamAsset.stream, FoamAssetSize);
    shaderTable = kShoreWaveShaders;
    shaderCount = 2;
    beach::FillFogColor(shoreWaveScript);
    stateBlockScript = shoreWaveScript;
}

int Z9Namiuchi::InitDeviceObjects() {
    if (meshCount == 0) AddMeshRecord(&ShoreWaveMeshRecord);
    return C4VertexObject::InitDeviceObjects();
}

void Z9Namiuchi::Update(float now, float prev) {
    // Taken from the absolute time and not summed up per frame, so the pattern does not depend on
    // the frame rate: now = 10 gives 0.5.
    scroll = now * 0.05f;
    C4VertexObject::Update(now, prev);
}

// Heights below 1 count as 1, which avoids a division by zero and limits the bias to -0.0001; an
// eye at height 10 or -10 gets -0.00001. The negated comparison also turns a NaN height into 1.
float Z9Namiuchi::DepthBiasFor(float eyeY) {
    float a = std::fabs(eyeY);
    if (!(a >= 1.0f)) a = 1.0f;
    return -0.0001f / a;
}

int Z9Namiuchi::Render() {
    beach::BeginDraw(*this);
    IDirect3DDevice9* device = CurrentApp->device;
    const float shift[4] = {scroll, 0, 0, 0};
    device->SetVertexShaderConstantF(4, shift, 1);
    // Without a camera the eye height stays 0, which yields the strongest bias.
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    device->SetRenderState(D3DRS_DEPTHBIAS, beach::FloatBits(DepthBiasFor(eye.y)));
    device->SetTexture(0, textures[0]);
    const MeshRecord& record = meshRecords[0];
    FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount, 0,
                                             static_cast<UINT>(record.indexCount)));
    // The state-block script has no entry for the depth bias, so it is put back by hand here;
    // otherwise the draws that follow would inherit the foam's offset.
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    return 0;
}
