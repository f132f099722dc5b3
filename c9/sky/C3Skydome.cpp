// The sky dome: polar texture coordinates over the gradient image and the three sky colours.
#include "C3Skydome.h"

#include <Assets.h>

#include <cmath>

#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshVertex.h"
#include "SkyColors.h"
#include "StaticMeshes.h"

namespace {

// Draws the dome behind the scene with a gradient image and three colours taken from the settings.
// RestoreDeviceObjects lets the base class make the mesh buffers, then rewrites the vertices with
// texture coordinates from PolarCoordinate, which depend only on the mesh and its height. Render
// binds the result and sends the colours as pixel shader constants, so a changed setting shows in
// the next frame.
constexpr D3DVERTEXELEMENT9 kSkyDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kSkyShaders[] = {
    {2, kSkyDeclaration, SkydomeVertexShaderAsset.stream, SkydomeVertexShaderAssetSize},
    {4, kSkyDeclaration, SkydomePixelShaderAsset.stream, SkydomePixelShaderAssetSize},
};

// Opaque, depth written, no fog; behind the stop word the texel itself for devices without
// pixel shaders. The fog colour is filled at start-up.
StateBlockScript skydomeScript[] = {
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
    3,
    1,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TEXTURE,
    2,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TEXTURE,
    1,
    1,
    1,
    D3DTOP_DISABLE,
    2,
    1,
    1,
    D3DTOP_DISABLE,
    -1,
};

// Entry 11 is the value behind D3DRS_FOGCOLOR and has to follow if states are inserted before it.
[[maybe_unused]] const bool kScriptFilled = [] {
    skydomeScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

float Clamp01(float x) {
    if (!(x >= 0)) return 0;  // below 0, or not a number
    return x > 1 ? 1 : x;
}

}  // namespace

C3Skydome::C3Skydome() {
    SetName("C3Skydome");
    AddMeshRecord(&SkyDomeMeshRecord);
    AddTexture(SkyGradientAsset.stream, SkyGradientAssetSize);
    flags |= alwaysVisible;
    // Lowers the whole dome by 2 units; the texture coordinates come from the mesh's own heights
    // and do not change with it.
    position = D3DXVECTOR3(0, -2, 0);
    shaderTable = kSkyShaders;
    shaderCount = 2;
    stateBlockScript = skydomeScript;
    // Render draws the index buffer as a plain triangle list.
    useStrips = 0;
}

// Maps the top of the dome, y = h, to the image centre and the rim, y = 0, to a circle of radius
// 0.5 that touches the image edges. At y = h/2 the radius is 1/3, so a point towards +x gets u =
// 0.833 and v = 0.5. A y above h makes acos return not-a-number, which Clamp01 turns into 0.
void C3Skydome::PolarCoordinate(float x, float y, float z, float h, float* u, float* v) {
    const float r = std::acos(y / h) / 3.14159265f;
    const float a = std::atan2(x, z);
    *u = Clamp01(0.5f + r * std::sin(a));
    *v = Clamp01(0.5f + r * std::cos(a));
}

// Each vertex is copied whole from the record's system-memory source before u and v are replaced,
// so the locked buffer is never read and the step can be repeated after every device reset.
int C3Skydome::RestoreDeviceObjects() {
    HRESULT hr = C4VertexObject::RestoreDeviceObjects();
    if (FATAL_CHECK(hr)) return hr;
    MeshRecord& m = meshRecords[0];
    void* locked = nullptr;
    if (FATAL_CHECK(hr = m.vertexBuffer->Lock(0, 0, &locked, 0))) return hr;
    const auto* from = static_cast<const MeshVertex*>(m.vertices);
    auto* to = static_cast<MeshVertex*>(locked);
    // A flat record would divide by 0; its points all take the rim.
    const float h = boundsMax.y > 0 ? boundsMax.y : 1.0f;
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        to[i] = from[i];
        PolarCoordinate(from[i].position.x, from[i].position.y, from[i].position.z, h, &to[i].u, &to[i].v);
    }
    m.vertexBuffer->Unlock();
    return 0;
}

int C3Skydome::InvalidateDeviceObjects() {
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

void C3Skydome::Update(float now, float prev) {
    // Cleared before the base update so that the dome enters it without roll.
    rotZ = 0;
    C4VertexObject::Update(now, prev);
}

int C3Skydome::Render() {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    // Four registers, 0 to 3, take the 4x4 matrix.
    device->SetVertexShaderConstantF(0, worldViewProjT, 4);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    MeshRecord& m = meshRecords[0];
    // The stride of 32 is position 12, normal 12 and coordinates 8, as in kSkyDeclaration.
    w->vbServer->SetStream(0, m.vertexBuffer, 32, 1);
    w->vbServer->SetIndices(m.indexBuffer, 1);
    device->SetTexture(0, textures[0]);
    float high[4], low[4], lowAdd[4];
    sky::UnpackColor(GetSetting(SettingId::SkyHighColor), high);
    sky::UnpackColor(GetSetting(SettingId::SkyLowColor), low);
    sky::UnpackColor(GetSetting(SettingId::SkyLowAddColor1), lowAdd);
    // The register numbers are fixed by the pixel shader: 1 takes the added low colour, 2 the high
    // one and 3 the low one.
    device->SetPixelShaderConstantF(2, high, 1);
    device->SetPixelShaderConstantF(3, low, 1);
    device->SetPixelShaderConstantF(1, lowAdd, 1);
    // indexCount is passed as the primitive count, so it has to count triangles, not single
    // indices.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m.vertexCount, 0, static_cast<UINT>(m.indexCount));
    return 0;
}
