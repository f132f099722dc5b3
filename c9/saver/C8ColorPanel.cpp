// The colour swatch: its quad, and a draw that takes colour and alpha from the texture factor.
#include "C8ColorPanel.h"

#include <Assets.h>

#include <cstring>

#include "C3World.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

C8ColorPanel* CurrentColorPanel = nullptr;

namespace {

constexpr D3DVERTEXELEMENT9 kColorPanelDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kColorPanelShaders[] = {
    {2, kColorPanelDeclaration, ColorPanelVertexShaderAsset.stream, ColorPanelVertexShaderAssetSize},
};

// Opaque, no fog, both sides. Colour and alpha both come from the texture factor: an alpha left
// to the texture of an earlier draw would let the alpha test cut holes into the swatch, and a
// live stage 1 would tint it.
// clang-format off
StateBlockScript colorPanelScript[] = {
    D3DRS_ZWRITEENABLE, TRUE, D3DRS_ALPHABLENDENABLE, FALSE, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DRS_FOGENABLE, FALSE, D3DRS_FOGCOLOR, 0,
    D3DRS_CULLMODE, D3DCULL_NONE,
    1, 2, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
    2, 2, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR,
    1, 1, 1, D3DTOP_DISABLE,
    2, 1, 1, D3DTOP_DISABLE,
    -1,
};
// clang-format on

// The start-up horizon colour: no settings exist yet, so it is 0 like every script's.
[[maybe_unused]] const bool kScriptFilled = [] {
    colorPanelScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

constexpr float kHeightPerWidth = 1.33f;
constexpr uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};

}  // namespace

C8ColorPanel::C8ColorPanel(float l, float t, float s) : top(t), left(l), size(s) {
    SetName("C8ColorPanel");
    flags |= alwaysVisible;
    shaderTable = kColorPanelShaders;
    shaderCount = 1;
    stateBlockScript = colorPanelScript;
}

int C8ColorPanel::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    HRESULT hr = device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                                            D3DPOOL_DEFAULT, &vertexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    hr = device->CreateIndexBuffer(sizeof kIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                   &indexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;

    const float right = left + size, bottom = top - size * kHeightPerWidth;
    const Vertex vertices[4] = {
        {left, top, 0, 0, 0}, {left, bottom, 0, 0, 1}, {right, top, 0, 1, 0}, {right, bottom, 0, 1, 1}};
    void* locked = nullptr;
    hr = vertexBuffer->Lock(0, 0, &locked, 0);
    if (FATAL_CHECK(hr)) return hr;
    std::memcpy(locked, vertices, sizeof vertices);
    vertexBuffer->Unlock();
    hr = indexBuffer->Lock(0, 0, &locked, 0);
    if (FATAL_CHECK(hr)) return hr;
    std::memcpy(locked, kIndices, sizeof kIndices);
    indexBuffer->Unlock();
    return C4VertexObject::RestoreDeviceObjects();
}

int C8ColorPanel::InvalidateDeviceObjects() {
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

int C8ColorPanel::Render() {
    if (!visible) return 0;
    C3World* w = CurrentApp->world;
    IDirect3DDevice9* device = CurrentApp->device;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], kNoPixelShader, declarations[0]);
    w->vbServer->SetStream(0, vertexBuffer, sizeof(Vertex), 1);
    w->vbServer->SetIndices(indexBuffer, 1);
    // Drawn opaque whatever the colour's own alpha.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, color | 0xFF000000u);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    return 0;
}

int C8ColorPanel::FinalCleanup() {
    if (CurrentColorPanel == this) CurrentColorPanel = nullptr;
    return C4VertexObject::FinalCleanup();
}
