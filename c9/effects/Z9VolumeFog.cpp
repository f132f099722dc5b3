// The volume fog's targets, depth passes, member drawing and composite.
#include "Z9VolumeFog.h"

#include <Assets.h>

#include <new>

#include "C3World.h"
#include "CParameter.h"
#include "Log.h"
#include "TextureCache.h"
#include "Z9CodecTexture.h"
#include "Z9SquareShader.h"

Z9VolumeFog* CurrentSceneFog = nullptr;

namespace {

constexpr D3DVERTEXELEMENT9 kVolumeDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constexpr D3DVERTEXELEMENT9 kQuadDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// 0, 1: the members' depth pass; 2, 3: the composite.
constinit const ShaderDescriptor kFogShaders[] = {
    {2, kVolumeDeclaration, VolumeFogVolumeVertexShaderAsset.stream, VolumeFogVolumeVertexShaderAssetSize},
    {4, kVolumeDeclaration, VolumeFogVolumePixelShaderAsset.stream, VolumeFogVolumePixelShaderAssetSize},
    {2, kQuadDeclaration, VolumeFogQuadVertexShaderAsset.stream, VolumeFogQuadVertexShaderAssetSize},
    {4, kQuadDeclaration, VolumeFogCompositePixelShaderAsset.stream, VolumeFogCompositePixelShaderAssetSize},
};

// Depth writes on, no blending or fog; the stages select the texture for devices without pixel
// shaders. The passes and the composite set their own blending on top.
StateBlockScript fogScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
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

template <typename T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

Z9VolumeFog::Z9VolumeFog() {
    SetName("Z9VolumeFog");
    flags |= alwaysVisible;
    targetCount = kTargetCount;
    useDepth = 1;
    shaderTable = kFogShaders;
    shaderCount = 4;
    stateBlockScript = fogScript;
}

void Z9VolumeFog::AddFogVolume(C4VertexObject* member) {
    if (!member) return;
    if (members.count >= kMaxMembers) {
        LogLine("VIRU Max Fog Objects\n");
        return;
    }
    members.Add(member);
}

int Z9VolumeFog::InitDeviceObjects() {
    decodeVector = Z9CodecTexture::DecodeVectorFor(exponent);
    // A device change runs this again: the codec made the first time stays the fog's.
    if (!codec) {
        codec = new (std::nothrow) Z9CodecTexture(exponent);
        if (codec) CurrentApp->world->AddChild(codec);
    }
    if (!square) square = new (std::nothrow) Z9SquareShader;
    targetWidth = CurrentApp->backBufferDesc.Width;
    targetHeight = CurrentApp->backBufferDesc.Height;
    return C4VertexObject::InitDeviceObjects();
}

int Z9VolumeFog::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    if (square) {
        const HRESULT hr = square->RestoreDeviceObjects();
        if (FAILED(hr)) return hr;
    }
    if (useRampImage == 1) {
        const HRESULT hr =
            CreateTextureFromAsset(device, FogRampAsset.stream, FogRampAssetSize, &rampTexture, D3DFMT_A8B8G8R8);
        if (FATAL_CHECK(hr)) return hr;
    }
    for (uint32_t i = 0; i < targetCount && i < kTargetCount; ++i) {
        HRESULT hr = device->CreateTexture(targetWidth, targetHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, &targetTextures[i], nullptr);
        if (FATAL_CHECK(hr)) return hr;
        hr = targetTextures[i]->GetSurfaceLevel(0, &targetSurfaces[i]);
        if (FATAL_CHECK(hr)) return hr;
    }
    if (useDepth) {
        const HRESULT hr = device->CreateDepthStencilSurface(targetWidth, targetHeight, D3DFMT_D24X8,
                                                             D3DMULTISAMPLE_NONE, 0, FALSE, &depthSurface, nullptr);
        if (FATAL_CHECK(hr)) return hr;
    }
    // New targets hold nothing yet: each is cleared before its first use.
    sceneDepthCleared = false;
    passTargetDirty[0] = passTargetDirty[1] = true;
    HRESULT hr = device->GetRenderTarget(0, &savedColorSurface);
    if (FATAL_CHECK(hr)) return hr;
    hr = device->GetDepthStencilSurface(&savedDepthSurface);
    if (FATAL_CHECK(hr)) return hr;
    return C4VertexObject::RestoreDeviceObjects();
}

int Z9VolumeFog::InvalidateDeviceObjects() {
    if (square) square->InvalidateDeviceObjects();
    if (rampTexture) ReleaseCachedTexture(rampTexture);
    rampTexture = nullptr;
    for (uint32_t i = 0; i < kTargetCount; ++i) {
        Release(targetTextures[i]);
        Release(targetSurfaces[i]);
    }
    Release(depthSurface);
    Release(savedColorSurface);
    Release(savedDepthSurface);
    return C4VertexObject::InvalidateDeviceObjects();
}

int Z9VolumeFog::DeleteDeviceObjects() {
    delete square;
    square = nullptr;
    return C4VertexObject::DeleteDeviceObjects();
}

int Z9VolumeFog::FinalCleanup() {
    delete square;
    square = nullptr;
    return C4VertexObject::FinalCleanup();
}

void Z9VolumeFog::Update(float now, float prev) { C4VertexObject::Update(now, prev); }

HRESULT Z9VolumeFog::SetTargets() {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[0]));
    const HRESULT hr = device->SetDepthStencilSurface(useDepth ? depthSurface : nullptr);
    FATAL_CHECK(hr);
    return hr;
}

HRESULT Z9VolumeFog::RestoreTargets() {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetRenderTarget(0, savedColorSurface));
    const HRESULT hr = device->SetDepthStencilSurface(savedDepthSurface);
    FATAL_CHECK(hr);
    return hr;
}

void Z9VolumeFog::SetPointFilter(DWORD filter, int samplers) {
    IDirect3DDevice9* device = CurrentApp->device;
    for (int s = 0; s < samplers; ++s) {
        device->SetSamplerState(s, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, filter);
    }
}

int Z9VolumeFog::PreRender() {
    // Before the first restore, or after an invalidate, there is nothing to draw into.
    if (!targetSurfaces[0] || !targetSurfaces[1] || !targetSurfaces[2] || !savedColorSurface) return 0;
    // A distance-culled fog draws no composite this frame: its sums would go unread. The next
    // frame that draws one runs the passes first.
    if (distanceCulled) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    // Switching render target 0 resets the viewport to the target's size: keep the caller's.
    D3DVIEWPORT9 viewport{};
    const bool haveViewport = SUCCEEDED(device->GetViewport(&viewport));

    (void)SetTargets();
    SetPointFilter(D3DTEXF_POINT, 4);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Scene depth: the greatest encoded depth everywhere. No member draws into it, so it keeps
    // that from one clear after its creation to its release.
    if (!sceneDepthCleared) {
        FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0));
        if (SUCCEEDED(device->BeginScene())) device->EndScene();
        sceneDepthCleared = true;
    }

    // Back faces, then front faces, each summed in its own target.
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[1]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    VolumePass(0);
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[2]));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    VolumePass(1);

    SetPointFilter(D3DTEXF_LINEAR, 4);
    (void)RestoreTargets();
    if (haveViewport) device->SetViewport(&viewport);
    return 0;
}

// The target is cleared to 0 before the pass's first member draws into it; a pass that draws
// nothing clears it only when an earlier pass left something in it, so a fog with nothing to
// draw costs no full-screen work.
void Z9VolumeFog::VolumePass(int pass) {
    IDirect3DDevice9* device = CurrentApp->device;
    passCleared = false;
    passDraws = 0;
    if (SUCCEEDED(device->BeginScene())) {
        for (int32_t i = 0; i < members.count; ++i) {
            C3Object* member = members.items[i];
            if (member->distanceCulled || ((member->flags & culled) && !(member->flags & alwaysVisible))) continue;
            member->renderHost = this;
            member->Render();
            member->renderHost = nullptr;
        }
        device->EndScene();
    }
    if (!passCleared && passTargetDirty[pass]) FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
    passTargetDirty[pass] = passDraws > 0;
}

void Z9VolumeFog::RenderMember(C3Object* object) {
    auto* member = dynamic_cast<C4VertexObject*>(object);
    if (!member || member->meshCount < 1 || !codec) return;
    const MeshRecord& record = member->meshRecords[0];
    if (!record.vertexBuffer || !record.indexBuffer) return;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;

    w->sbServer->SetSB(stateBlock);
    device->SetPixelShaderConstantF(0, decodeVector, 1);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    // Every member's encoded depths add up in the target.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    w->vbServer->SetStream(0, record.vertexBuffer, record.stride, 1);
    w->vbServer->SetIndices(record.indexBuffer, 1);

    device->SetVertexShaderConstantF(0, member->worldViewProjT, 4);
    // d runs from 0 at eye distance kNear to 1 at `range`.
    const float nearFar[4] = {1.0f / (range - kNear), -kNear / (range - kNear), 0.0f, 1.0f};
    device->SetVertexShaderConstantF(5, nearFar, 1);
    const D3DXVECTOR4 shift = Z9CodecTexture::EncodeVectorFor(exponent);
    device->SetVertexShaderConstantF(4, shift, 1);
    device->SetTexture(0, *codec->GetTexture(1));
    device->SetTexture(1, *codec->GetTexture(0));
    device->SetTexture(3, targetTextures[0]);
    if (!passCleared) {
        FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
        passCleared = true;
    }
    ++passDraws;
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount, 0,
                                 static_cast<UINT>(record.indexCount));
}

int Z9VolumeFog::Render() {
    if (!targetTextures[1] || !targetTextures[2] || !square || !square->vertexBuffer) return 0;
    // Both sums are 0: the thickness is 0 everywhere and the composite would change nothing.
    if (!passTargetDirty[0] && !passTargetDirty[1]) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    SetPointFilter(D3DTEXF_POINT, 2);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    w->sbServer->SetSB(stateBlock);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, alphaBlend == 1 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, alphaBlend == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    w->vsServer->SetShaders(shaders[2], shaders[3], declarations[2]);
    square->Bind();
    FATAL_CHECK(device->SetTexture(0, targetTextures[1]));
    FATAL_CHECK(device->SetTexture(1, targetTextures[2]));
    IDirect3DTexture9* ramp = useRampImage == 1 ? rampTexture : (codec ? *codec->GetTexture(2) : nullptr);
    device->SetTexture(2, ramp);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float coef[4] = {decodeVector.x, decodeVector.y, decodeVector.z, density};
    device->SetPixelShaderConstantF(1, coef, 1);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);

    SetPointFilter(D3DTEXF_LINEAR, 4);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    return 0;
}
