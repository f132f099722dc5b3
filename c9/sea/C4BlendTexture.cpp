// The blend texture: four scrolled height frames multiplied into one target every frame.
#include "C4BlendTexture.h"

#include <Assets.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "C8MenuData.h"
#include "CParameter.h"
#include "ImageTables.h"
#include "Log.h"

// Registers the height frames once, then on each Update draws a full-target quad that samples four
// of them into renderTargets[0]. RestoreDeviceObjects must have run first: it makes the target and
// quad and takes references to the device's own target and depth surface. Update binds the state
// block and the quad, lets the virtual RenderPass draw, then puts those two surfaces back. The
// scroll phases and the state script are globals, so they outlive any one object and a change to
// them reaches every user.
C4BlendTexture* CurrentBlendTexture = nullptr;
namespace {
constexpr float kStartBlendPhases[4] = {0.0f, 0.1f, 0.5f, 0.6f};
}  // namespace

float BlendPhases[4] = {kStartBlendPhases[0], kStartBlendPhases[1], kStartBlendPhases[2], kStartBlendPhases[3]};

void ResetBlendPhases() { std::memcpy(BlendPhases, kStartBlendPhases, sizeof BlendPhases); }

namespace {

constexpr D3DVERTEXELEMENT9 kQuadDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kBlendShaders[] = {
    {2, kQuadDeclaration, BlendTextureVertexShaderAsset.stream, BlendTextureVertexShaderAssetSize},
    {4, kQuadDeclaration, BlendTexturePixelShaderAsset.stream, BlendTexturePixelShaderAssetSize},
};

// Taking off a whole number keeps the fraction, so 1000.25 becomes 0.25 and the float does not
// lose precision by growing. Negative phases pass unchanged.
float WrapPhase(float p) { return p > 1000.0f ? p - 1000.0f : p; }

}  // namespace

// No depth, no blending, no fog, both sides; the fog colour is filled at start-up. Shared by the
// three kinds of water texture.
StateBlockScript waterTextureScript[] = {
    D3DRS_ZWRITEENABLE,
    0,
    D3DRS_ALPHABLENDENABLE,
    0,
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

// Clip-space corners, drawn as a fan of two triangles.
const C4BlendTexture::QuadVertex C4BlendTexture::kScreenQuad[4] = {
    {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};

HRESULT CreateScreenQuad(IDirect3DVertexBuffer9** out) {
    IDirect3DDevice9* device = CurrentApp->device;
    // Four vertices of 20 bytes. The default pool does not survive a device reset, so owners make
    // the quad again at every restore.
    HRESULT hr = device->CreateVertexBuffer(sizeof C4BlendTexture::kScreenQuad, D3DUSAGE_WRITEONLY, 0,
                                            D3DPOOL_DEFAULT, out, nullptr);
    if (FAILED(hr)) return hr;
    void* locked = nullptr;
    if (FAILED(hr = (*out)->Lock(0, 0, &locked, 0))) return hr;
    std::memcpy(locked, C4BlendTexture::kScreenQuad, sizeof C4BlendTexture::kScreenQuad);
    return (*out)->Unlock();
}

void AdvanceBlendPhases(float now, float prev) {
    const float dt = now - prev;
    float* p = BlendPhases;
    // The speed swings between -0.06 and 0.14 a second, so this layer at times drifts backwards;
    // the next one swings between -0.04 and 0.06.
    p[0] = WrapPhase(p[0] + dt * (0.5f * std::sin(0.2f * now) + 0.2f) * 0.2f);
    p[1] = WrapPhase(p[1] + dt * (0.5f * std::sin(0.5f * now) + 0.1f) * 0.1f);
    p[2] = WrapPhase(p[2] + dt * 0.3f);
    p[3] = WrapPhase(p[3] + dt * 0.5f);
}

C4BlendTexture::C4BlendTexture() {
    SetName("C4BlendTexture");
    // RenderPass picks textures by index 0 to 31, so the table must hold at least 32 frames in
    // animation order.
    for (size_t i = 0; i < BlendFrameTable.count; ++i)
        AddTexture(BlendFrameTable.data[i], BlendFrameTable.size[i]);
    shaderTable = kBlendShaders;
    shaderCount = 2;
    // Word 11 is the value that follows D3DRS_FOGCOLOR. Inserting a pair before it in the shared
    // script means changing this index, here and in C8PerturbTex.
    waterTextureScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    stateBlockScript = waterTextureScript;
}

int C4BlendTexture::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    // Half-float channels keep finer steps than eight bits when four heights are multiplied.
    const D3DFORMAT format = CurrentApp->advancedMode ? D3DFMT_A16B16G16R16F : D3DFMT_A8R8G8B8;
    for (int32_t i = 0; i < targetCount && i < kMaxTargets; ++i) {
        FATAL_CHECK(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                          &renderTargets[i], nullptr));
        FATAL_CHECK(renderTargets[i]->GetSurfaceLevel(0, &renderSurfaces[i]));
    }
    HRESULT hr = CreateScreenQuad(&quadBuffer);
    if (FAILED(hr)) {
        LogLine("VIRU BT::RD3\n");
        return hr;
    }
    // Both getters add a reference, which InvalidateDeviceObjects must drop before the device can
    // be reset.
    if (FAILED(hr = device->GetRenderTarget(0, &savedRenderTarget))) {
        LogLine("VIRU BT::RD5\n");
        return hr;
    }
    if (FAILED(hr = device->GetDepthStencilSurface(&savedDepthStencil))) {
        LogLine("VIRU BT::RD6\n");
        return hr;
    }
    return C4VertexObject::RestoreDeviceObjects();
}

int C4BlendTexture::InvalidateDeviceObjects() {
    // Runs over all slots, not targetCount; unused ones are null and skipped, and clearing the
    // rest makes a second call harmless.
    for (int i = 0; i < kMaxTargets; ++i) {
        if (renderSurfaces[i]) renderSurfaces[i]->Release();
        if (renderTargets[i]) renderTargets[i]->Release();
        renderSurfaces[i] = nullptr;
        renderTargets[i] = nullptr;
    }
    for (IDirect3DSurface9** s : {&savedRenderTarget, &savedDepthStencil}) {
        if (*s) (*s)->Release();
        *s = nullptr;
    }
    if (quadBuffer) quadBuffer->Release();
    quadBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

void C4BlendTexture::Update(float now, float prev) {
    IDirect3DDevice9* device = CurrentApp->device;
    // A skipped frame leaves the phases where they were, since only RenderPass advances them.
    if (FAILED(device->BeginScene())) return;
    CurrentApp->world->sbServer->SetSB(stateBlock);
    FATAL_CHECK(device->SetStreamSource(0, quadBuffer, 0, sizeof(QuadVertex)));
    RenderPass(now, prev);
    // Without this the main scene would be drawn into the small texture. Setting the target also
    // resets the viewport to its full size.
    FATAL_CHECK(device->SetRenderTarget(0, savedRenderTarget));
    FATAL_CHECK(device->SetDepthStencilSurface(savedDepthStencil));
    FATAL_CHECK(device->EndScene());
}

void C4BlendTexture::RenderPass(float now, float prev) {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetRenderTarget(0, renderSurfaces[0]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    CurrentApp->world->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    // 25 frames a second through the 32 frames, the four stages a quarter of the loop apart.
    const int frame = static_cast<int>(25.0f * now);
    // At 2 seconds frame is 50, so the stages take textures 18, 26, 2 and 10.
    for (int k = 0; k < 4; ++k) device->SetTexture(k, textures[(frame + 8 * k) & 31]);
    // Must come before the constants are filled, or they would show the previous frame's phases.
    AdvanceBlendPhases(now, prev);
    const float* p = BlendPhases;
    const float c = std::cos(0.05f * now);
    // One constant per stage. Stages 0 and 2 move their two coordinates in opposite senses, 1 and
    // 3 in the same sense. The c * c term swings between 0 and 1 about every 63 seconds.
    const float constants[16] = {p[0], 1 - p[0], 0, 1,     p[1], p[1] + 1, 0, 1,
                                 p[2], 1 - p[2], 0, c * c, p[3], p[3] + 1, 0, 1};
    for (int k = 0; k < 4; ++k) device->SetVertexShaderConstantF(k, constants + 4 * k, 1);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

IDirect3DTexture9* C4BlendTexture::GetTexture() { return renderTargets[0]; }

IDirect3DTexture9** C4BlendTexture::GetTextureSlot() { return &renderTargets[0]; }
