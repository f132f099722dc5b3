// The sun's placement, its fade with the sun point's visibility and its three layers.
#include "C8Sun.h"

#include <Assets.h>

#include <cmath>
#include <cstring>
#include <new>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "SpriteTrim.h"

namespace {

// Places the sun at a fixed distance from the eye and draws it as three additive layers in the
// glare pass. InitDeviceObjects registers the images first, because RestoreDeviceObjects reads
// them to build the trimmed quads. Update then sets the position and moves the fade up or down
// with visibility. Render and GlareHull share that position and LayerProjection, so the reported
// bounds match what is drawn.
constexpr D3DVERTEXELEMENT9 kSunDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kSunShaders[] = {
    {2, kSunDeclaration, SunVertexShaderAsset.stream, SunVertexShaderAssetSize},
    {4, kSunDeclaration, SunPixelShaderAsset.stream, SunPixelShaderAssetSize},
};

// Added onto the glare target, depth kept, no fog, both sides.
StateBlockScript sunScript[] = {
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
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    -1,
};

// Slot 11 is the value after D3DRS_FOGCOLOR and has to follow that entry if the script is
// rearranged.
[[maybe_unused]] const bool kScriptFilled = [] {
    sunScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

// Layer sizes in view units and the weights of the texel's channels, before the fade.
struct SunLayer {
    // An index into the textures in the order InitDeviceObjects adds them.
    int32_t texture;
    float size;
    float coef[3];
    uint32_t channels;  // the texel's channels that coef weighs: elsewhere alpha is 0
};
// Each mask names exactly the channels with a non-zero weight: 0, 0.1, 0.1 goes with green and
// blue. A weight added without its channel would let the trim cut away visible texels.
constexpr SunLayer kLayers[] = {
    {0, 240.0f, {0.0f, 0.1f, 0.1f}, sky::kGreen | sky::kBlue},
    {1, 30.0f, {0.0f, 0.5f, 0.5f}, sky::kGreen | sky::kBlue},
    {2, 240.0f, {0.15f, 0.15f, 0.0f}, sky::kRed | sky::kGreen},
};
constexpr int kLayerCount = 3;

struct QuadVertex {
    float x, y, z, u, v;
};

// Tests row 0 only, which after the transpose is the first constant register of the matrix.
bool FirstFourNumbers(const D3DXMATRIX& m) {
    for (int i = 0; i < 4; ++i)
        if (std::isnan(m.m[0][i])) return false;
    return true;
}

}  // namespace

C8Sun::C8Sun() {
    SetName("C8Sun");
    flags |= alwaysVisible;
    cullDistance = 1000.0f;
    fade = 0.0f;
    stateBlockScript = sunScript;
    // The allocation may yield null; the methods that use the quad check for it, and Render then
    // draws nothing.
    quad = new (std::nothrow) Z9SquareShader;
}

int C8Sun::InitDeviceObjects() {
    AddTexture(SunRaysAsset.stream, SunRaysAssetSize);
    AddTexture(SunDiscAsset.stream, SunDiscAssetSize);
    AddTexture(SunGlowAsset.stream, SunGlowAssetSize);
    shaderTable = kSunShaders;
    shaderCount = 2;
    return C4VertexObject::InitDeviceObjects();
}

int C8Sun::RestoreDeviceObjects() {
    if (quad) {
        const HRESULT hr = quad->RestoreDeviceObjects();
        if (FAILED(hr)) return hr;
    }
    // A failure here is not reported: trimBuffer stays null and Render falls back to the whole
    // quad.
    MakeTrimBuffer();
    return C4VertexObject::RestoreDeviceObjects();
}

void C8Sun::MakeTrimBuffer() {
    // The images' boxes are read once. Alpha is the weighted sum of those channels: 0 where they
    // are, which adds nothing and fails the alpha test.
    static QuadVertex cut[kLayerCount][4];
    static bool found = false;
    if (!found) {
        // The count guards the indexing of the texture sources below. If one layer fails, none is
        // trimmed, and the next restore starts again from the first.
        found = textureCount >= kLayerCount;
        for (int i = 0; i < kLayerCount && found; ++i) {
            const SunLayer& layer = kLayers[i];
            sky::TexelBox box;
            found = sky::FindTexelBox(CurrentApp->device, textureSources[layer.texture], textureSizes[layer.texture],
                                      layer.channels, &box);
            if (!found) break;
            // The layer samples (u, 1 - v): the image's rows run against the quad's v.
            const sky::UvRect r = sky::SampleRect(box, 0);
            // The flip also swaps the ends: rows from 0.25 to 0.5 become v from 0.5 to 0.75,
            // keeping v0 below v1.
            const float v0 = 1 - r.v.hi, v1 = 1 - r.v.lo;
            // Position and texture coordinate are the same numbers, so a smaller fan shows the
            // same part of the image at the same place.
            const QuadVertex fan[4] = {{r.u.lo, v0, 0, r.u.lo, v0},
                                       {r.u.hi, v0, 0, r.u.hi, v0},
                                       {r.u.hi, v1, 0, r.u.hi, v1},
                                       {r.u.lo, v1, 0, r.u.lo, v1}};
            std::memcpy(cut[i], fan, sizeof fan);
        }
    }
    if (!found) return;
    if (FAILED(CurrentApp->device->CreateVertexBuffer(sizeof cut, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &trimBuffer,
                                                      nullptr))) {
        trimBuffer = nullptr;
        return;
    }
    void* to = nullptr;
    if (SUCCEEDED(trimBuffer->Lock(0, 0, &to, 0))) {
        std::memcpy(to, cut, sizeof cut);
        trimBuffer->Unlock();
    }
}

int C8Sun::InvalidateDeviceObjects() {
    if (quad) quad->InvalidateDeviceObjects();
    if (trimBuffer) trimBuffer->Release();
    trimBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

void C8Sun::Update(float now, float prev) {
    if (!CurrentCamera) return;
    const D3DXVECTOR4& l = CurrentApp->world->sunDirection;
    D3DXVECTOR3 eye;
    CurrentCamera->GetPosition(&eye);
    // The light direction points away from the sun, hence the minus. Following the eye keeps the
    // sun at a constant distance however far the camera moves.
    position = eye - kDistance * D3DXVECTOR3(l.x, l.y, l.z);
    C4VertexObject::Update(now, prev);
    const bool visible = CurrentCamera->IsPointVisible(this) != 0;
    // Clears whatever the base's Update left in this flag, so that the point test alone decides
    // it.
    flags &= ~culled;
    if (!visible) flags |= culled;
    // The first visible update gives fade = dt, below the floor of 0.2 that holds afterwards.
    const float dt = now - prev;
    // The fade changes by 1 per unit of time. From 1, a hidden sun reaches the floor of 0.2 after
    // 0.8 units and stays there; a sun hidden from the start jumps from 0 to 0.2.
    if (visible)
        fade = std::fmin(fade + dt, 1.0f);
    else
        fade = std::fmax(fade - dt, 0.2f);
}

// Reads CurrentCamera without a check, so callers must test it first, as GlareHull and Render do.
D3DXMATRIX C8Sun::LayerProjection() const {
    D3DXMATRIX projection;
    const float aspect = static_cast<float>(CurrentApp->backBufferDesc.Width) /
                         static_cast<float>(CurrentApp->backBufferDesc.Height);
    D3DXMatrixPerspectiveFovLH(&projection, CurrentCamera->GetFOV(), aspect, 10.0f, 1000.0f);
    return projection;
}

int C8Sun::GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) {
    if (GetSetting(SettingId::Sun) == 0 || !CurrentCamera || !quad) return 0;
    const D3DXMATRIX projection = LayerProjection();
    D3DXVECTOR4 centre;
    const D3DXVECTOR4 at(position.x, position.y, position.z, 1);
    // Offsetting the corners after the view transform keeps the square parallel to the screen.
    centre = Transform(at, CurrentCamera->view);
    // The layers move the centre across the view by (u - 0.5, v - 0.5) times their size.
    float half = 0;
    // The layers share one centre, so the largest size, 240, gives a half-width of 120 that
    // encloses the others.
    for (const SunLayer& layer : kLayers) half = std::fmax(half, layer.size * 0.5f);
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR4 v(centre.x + corners[i][0], centre.y + corners[i][1], centre.z, centre.w);
        out[i] = Transform(v, projection);
    }
    return 4;
}

int C8Sun::Render() {
    if (GetSetting(SettingId::Sun) == 0 || !(flags & glarePass) || !CurrentCamera || !quad) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    D3DXMATRIX viewT, projectionT;
    D3DXMatrixTranspose(&viewT, &CurrentCamera->view);
    // A matrix with NaN in its first row ends the draw here, before any device state has been
    // changed.
    if (!FirstFourNumbers(viewT)) return 0;
    const D3DXMATRIX projection = LayerProjection();
    D3DXMatrixTranspose(&projectionT, &projection);
    if (!FirstFourNumbers(projectionT)) return 0;
    device->SetVertexShaderConstantF(0, viewT, 4);
    device->SetVertexShaderConstantF(4, projectionT, 4);
    w->sbServer->SetSB(stateBlock);
    quad->Bind();
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    const float centre[4] = {position.x, position.y, position.z, 1};
    device->SetVertexShaderConstantF(8, centre, 1);
    const bool cutQuads = cutFill && trimBuffer;
    // Replaces the vertex stream for all three layers; without a trim buffer the draws start at
    // vertex 0 of the bound quad.
    if (cutQuads) w->vbServer->SetStream(0, trimBuffer, sizeof(QuadVertex), 1);
    for (int i = 0; i < kLayerCount; ++i) {
        const SunLayer& layer = kLayers[i];
        const float scaling[4] = {layer.size, layer.size, layer.size, 1};
        // Fading scales the weights, not the blend state: at the floor of 0.2 a weight of 0.5
        // becomes 0.1.
        const float coef[4] = {layer.coef[0] * fade, layer.coef[1] * fade, layer.coef[2] * fade, 0};
        device->SetVertexShaderConstantF(9, scaling, 1);
        device->SetPixelShaderConstantF(1, coef, 1);
        FATAL_CHECK(device->SetTexture(0, textures[layer.texture]));
        // The fans lie one after another in layer order, so layer 2 starts at vertex 8.
        FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLEFAN, cutQuads ? 4 * static_cast<UINT>(i) : 0, 2));
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return 0;
}

int C8Sun::FinalCleanup() {
    delete quad;
    // Render, GlareHull and the device callbacks test this pointer, and a second cleanup then
    // deletes null, which does nothing.
    quad = nullptr;
    return C4VertexObject::FinalCleanup();
}
