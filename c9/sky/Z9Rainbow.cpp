// The rainbow: its trigger, the show's fade with the sun's place, and its drawing through the
// sun's vertex shader without a pixel shader.
#include "Z9Rainbow.h"

#include <Assets.h>

#include <cmath>
#include <new>

#include "C3Camera.h"
#include "CParameter.h"
#include "Log.h"

Z9Rainbow* CurrentRainbow = nullptr;

namespace {

constexpr D3DVERTEXELEMENT9 kRainbowDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// The sun's texts: its view-facing square is the billboard; its pixel shader stays unused.
constinit const ShaderDescriptor kRainbowShaders[] = {
    {2, kRainbowDeclaration, SunVertexShaderAsset.stream, SunVertexShaderAssetSize},
    {4, kRainbowDeclaration, SunPixelShaderAsset.stream, SunPixelShaderAssetSize},
};

// Colour from the texel, alpha from the texture factor, added onto the scene with depth kept.
// The stages are recorded on every device: the rainbow draws without a pixel shader. The stop
// word keeps the recording from running past the list.
StateBlockScript rainbowScript[] = {
    D3DRS_ZWRITEENABLE,
    0,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_ONE,
    D3DRS_FOGENABLE,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    D3DRS_TEXTUREFACTOR,
    0x40000000,
    1,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TEXTURE,
    2,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TFACTOR,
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

bool FirstFourNumbers(const D3DXMATRIX& m) {
    for (int i = 0; i < 4; ++i)
        if (std::isnan(m.m[0][i])) return false;
    return true;
}

float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

}  // namespace

Z9Rainbow::Z9Rainbow() {
    SetName("Z9Rainbow");
    flags |= alwaysVisible;
    quad = new (std::nothrow) Z9SquareShader;
    AddTexture(RainbowAsset.stream, RainbowAssetSize);
    stateBlockScript = rainbowScript;
    shaderTable = kRainbowShaders;
    shaderCount = 2;
}

// A rainbow never cleaned up (one made by hand) still frees its quad.
Z9Rainbow::~Z9Rainbow() { delete quad; }

void Z9Rainbow::Trigger(float time, const D3DXVECTOR3& point) {
    if (time - start < kShowSeconds) return;
    start = time;
    position = point;
}

int Z9Rainbow::RestoreDeviceObjects() {
    if (quad) {
        const HRESULT hr = quad->RestoreDeviceObjects();
        if (FAILED(hr)) return hr;
    }
    return C4VertexObject::RestoreDeviceObjects();
}

int Z9Rainbow::InvalidateDeviceObjects() {
    if (quad) quad->InvalidateDeviceObjects();
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

void Z9Rainbow::Update(float now, float prev) {
    const float d = now - start;
    if (d >= kShowSeconds) {
        alpha = 0;
    } else {
        // A triangle rising over the first second and falling over the second.
        alpha = kPeakAlpha * Clamp01(d <= 1 ? d : 2 - d);
        // Seen only with the sun behind the eye.
        const D3DXVECTOR4& l = CurrentApp->world->sunDirection;
        D3DXVECTOR3 toSun(-l.x, -l.y, -l.z), toEye(0, 0, 0);
        D3DXVec3Normalize(&toSun, &toSun);
        if (CurrentCamera) CurrentCamera->GetPosition(&toEye);
        toEye -= position;
        D3DXVec3Normalize(&toEye, &toEye);
        alpha *= Clamp01(D3DXVec3Dot(&toEye, &toSun));
    }
    C4VertexObject::Update(now, prev);
}

int Z9Rainbow::Render() {
    if (!CurrentCamera || !quad) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    D3DXMATRIX viewT, projectionT;
    D3DXMatrixTranspose(&viewT, &CurrentCamera->view);
    if (!FirstFourNumbers(viewT)) return 0;
    device->SetVertexShaderConstantF(0, viewT, 4);
    D3DXMatrixTranspose(&projectionT, &CurrentCamera->projection);
    if (!FirstFourNumbers(projectionT)) return 0;
    device->SetVertexShaderConstantF(4, projectionT, 4);
    const float centre[4] = {position.x, position.y, position.z, 1};
    const float scaling[4] = {kSize, 0, 0, 1};
    device->SetVertexShaderConstantF(8, centre, 1);
    device->SetVertexShaderConstantF(9, scaling, 1);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(static_cast<int>(alpha * 255.0f)) << 24);
    FATAL_CHECK(device->SetTexture(0, textures[0]));
    quad->Bind();
    w->vsServer->SetShaders(shaders[0], 0, declarations[0]);
    DWORD passes = 0;
    FATAL_CHECK(device->ValidateDevice(&passes));
    FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
    return 0;
}

int Z9Rainbow::FinalCleanup() {
    delete quad;
    quad = nullptr;
    return C4VertexObject::FinalCleanup();
}
