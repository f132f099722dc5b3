// The volume fog's targets, depth passes, member drawing and composite.
#include "Z9VolumeFog.h"

#include <Assets.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "C3World.h"
#include "CParameter.h"
#include "Log.h"
#include "TextureCache.h"
#include "MeshVertex.h"
#include "Z9CodecTexture.h"
#include "Z9Seabox.h"
#include "Z9SquareShader.h"
#include "Z9VolumeLight.h"
#include "Z9WaveForm.h"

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
    passDirtyRect[0] = passDirtyRect[1] = WholeTarget();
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

    // The members that draw this frame, gathered through their own Render (which decides whether
    // they draw) before any target is touched.
    passMembers.clear();
    gathering = true;
    for (int32_t i = 0; i < members.count; ++i) {
        C3Object* member = members.items[i];
        if (member->distanceCulled || ((member->flags & culled) && !(member->flags & alwaysVisible))) continue;
        member->renderHost = this;
        member->Render();
        member->renderHost = nullptr;
    }
    gathering = false;
    // Nothing to draw and both sums already 0: the passes would leave the targets as they are,
    // so only the states they leave behind are set.
    if (!plainPath && sceneDepthCleared && passMembers.empty() && !passTargetDirty[0] && !passTargetDirty[1]) {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        SetPointFilter(D3DTEXF_LINEAR, 4);
        return 0;
    }

    SetPointFilter(D3DTEXF_POINT, 4);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Scene depth: the greatest encoded depth everywhere. No member draws into it, so it keeps
    // that from one clear after its creation to its release (and needs no switch to it after).
    if (!sceneDepthCleared || plainPath) {
        (void)SetTargets();
        FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0));
        if (SUCCEEDED(device->BeginScene())) device->EndScene();
        sceneDepthCleared = true;
    }
    // Every pixel the passes write has alpha 1 (the scene depth's, or the codec's two texels
    // summed), so the scene's alpha test never drops one; off, the programs have no kill.
    DWORD alphaTest = 0;
    device->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    if (!plainPath) device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // Back faces, then front faces, each summed in its own target.
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[1]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    VolumePass(0);
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[2]));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    VolumePass(1);
    passMembers.clear();

    SetPointFilter(D3DTEXF_LINEAR, 4);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
    (void)RestoreTargets();
    if (haveViewport) device->SetViewport(&viewport);
    return 0;
}

void Z9VolumeFog::ScreenRect::Join(const ScreenRect& other) {
    if (other.Empty()) return;
    if (Empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

Z9VolumeFog::ScreenRect Z9VolumeFog::WholeTarget() const {
    return {0, 0, int32_t(targetWidth), int32_t(targetHeight)};
}

namespace {

// The corners' box of a vertex array's positions.
void VertexBox(const MeshVertex* v, uint32_t n, D3DXVECTOR3& lo, D3DXVECTOR3& hi) {
    lo = hi = v[0].position;
    for (uint32_t i = 1; i < n; ++i) {
        const D3DXVECTOR3& p = v[i].position;
        lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
}

}  // namespace

Z9VolumeFog::ScreenRect Z9VolumeFog::MemberScreenRect(C4VertexObject* member) const {
    const ScreenRect whole = WholeTarget();
    if (plainPath || !member || member->meshCount < 1) return whole;
    // The box of the positions in the member's vertex buffer, in the space worldViewProjT takes.
    // Only the members whose buffer contents are known here: the others may have rewritten theirs.
    D3DXVECTOR3 lo, hi;
    const MeshRecord& record = member->meshRecords[0];
    if (dynamic_cast<Z9VolumeLight*>(member)) {
        // The slab its restore writes into the shared box buffer.
        lo = D3DXVECTOR3(-20.0f, -1.0f, -20.0f);
        hi = D3DXVECTOR3(20.0f, 0.0f, 20.0f);
    } else if ((dynamic_cast<Z9Seabox*>(member) || dynamic_cast<Z9WaveForm*>(member)) && record.vertices &&
               record.vertexCount > 0 && record.stride == sizeof(MeshVertex) && !record.externalVertexBuffer) {
        // The static mesh, which is what their record's buffer holds (a wave's moved copy has a
        // buffer of its own).
        VertexBox(static_cast<const MeshVertex*>(record.vertices), record.vertexCount, lo, hi);
    } else {
        return whole;
    }
    // Clip coordinates of the eight corners (worldViewProjT holds the matrix's columns as rows).
    const D3DXMATRIX& m = member->worldViewProjT;
    float corner[8][4];
    for (int c = 0; c < 8; ++c) {
        const float p[4] = {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z, 1.0f};
        for (int r = 0; r < 4; ++r)
            corner[c][r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3] * p[3];
    }
    // The box cut at a plane just in front of the eye (nearer than any near plane a member's
    // projection has, so nothing drawn is cut away): its corners in front of the plane and where
    // its edges cross it. Their projections bound every pixel the box's faces can reach.
    constexpr float kEyePlane = 1e-3f;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool any = false;
    auto take = [&](const float* q) {
        const float x = q[0] / q[3], y = q[1] / q[3];
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
        any = true;
    };
    for (int c = 0; c < 8; ++c) {
        if (!std::isfinite(corner[c][0]) || !std::isfinite(corner[c][1]) || !std::isfinite(corner[c][3])) return whole;
        if (corner[c][3] >= kEyePlane) take(corner[c]);
        for (int bit = 1; bit < 8; bit <<= 1) {
            const int d = c | bit;
            if (d == c) continue;
            const float wa = corner[c][3] - kEyePlane, wb = corner[d][3] - kEyePlane;
            if (!((wa < 0) != (wb < 0))) continue;
            const float t = wa / (wa - wb);
            float q[4];
            for (int r = 0; r < 4; ++r) q[r] = corner[c][r] + t * (corner[d][r] - corner[c][r]);
            q[3] = kEyePlane;
            take(q);
        }
    }
    if (!any) return {};
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return whole;
    // To pixels (y down), widened by two pixels for the half-pixel shift and the rounding.
    const float w = float(targetWidth), h = float(targetHeight);
    auto clampTo = [](float v, float top) { return int32_t(std::clamp(v, -1.0f, top + 1.0f)); };
    ScreenRect r;
    r.left = std::max(0, clampTo(std::floor((x0 + 1.0f) * 0.5f * w) - 2.0f, w));
    r.right = std::min(int32_t(targetWidth), clampTo(std::ceil((x1 + 1.0f) * 0.5f * w) + 2.0f, w));
    r.top = std::max(0, clampTo(std::floor((1.0f - y1) * 0.5f * h) - 2.0f, h));
    r.bottom = std::min(int32_t(targetHeight), clampTo(std::ceil((1.0f - y0) * 0.5f * h) + 2.0f, h));
    if (r.Empty()) return {};
    return r;
}

// The target is cleared before the first draw, and only where an earlier pass left something; a
// pass that draws nothing into a clean target costs no full-screen work.
void Z9VolumeFog::VolumePass(int pass) {
    IDirect3DDevice9* device = CurrentApp->device;
    passCleared = false;
    passDraws = 0;
    if (SUCCEEDED(device->BeginScene())) {
        ScreenRect drawn;
        for (C4VertexObject* member : passMembers) drawn.Join(MemberScreenRect(member));
        if (plainPath && !passMembers.empty()) passTargetDirty[pass] = true;
        if (passTargetDirty[pass] && !passDirtyRect[pass].Empty()) {
            const ScreenRect& d = plainPath ? WholeTarget() : passDirtyRect[pass];
            const D3DRECT rect{d.left, d.top, d.right, d.bottom};
            FATAL_CHECK(device->Clear(1, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0));
            passCleared = true;
        }
        for (C4VertexObject* member : passMembers) DrawMember(member);
        device->EndScene();
        passDirtyRect[pass] = drawn;
    } else if (passTargetDirty[pass]) {
        FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
        passDirtyRect[pass] = {};
    }
    passTargetDirty[pass] = passDraws > 0 && !passDirtyRect[pass].Empty();
}

void Z9VolumeFog::RenderMember(C3Object* object) {
    auto* member = dynamic_cast<C4VertexObject*>(object);
    if (!member || member->meshCount < 1 || !codec) return;
    const MeshRecord& record = member->meshRecords[0];
    if (!record.vertexBuffer || !record.indexBuffer) return;
    if (gathering) {
        passMembers.push_back(member);
        return;
    }
    // Outside a pass (a caller of its own): clear nothing, draw into the bound target.
    DrawMember(member);
}

void Z9VolumeFog::DrawMember(C4VertexObject* member) {
    const MeshRecord& record = member->meshRecords[0];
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
    if (plainPath) {
        device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    } else {
        // Outside the rectangles the members drew into both sums are 0, so the thickness is 0:
        // alpha 0 over the scene, or black added to it. The quad stays whole (its texture
        // coordinates stay as they are) and the scissor test limits it to where fog can be.
        ScreenRect fog;
        for (int pass = 0; pass < 2; ++pass)
            if (passTargetDirty[pass]) fog.Join(passDirtyRect[pass]);
        DWORD alphaTest = 0, zEnable = 0, zFunc = 0;
        device->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
        device->GetRenderState(D3DRS_ZENABLE, &zEnable);
        device->GetRenderState(D3DRS_ZFUNC, &zFunc);
        // The alpha test drops only alpha below 1/255, where the blend changes less than a step;
        // the quad lies at depth 0, which LESSEQUAL passes everywhere. Neither changes a pixel
        // beyond rounding, and both keep llvmpipe from shading the quad without a kill.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        const bool depthPasses = zFunc == D3DCMP_LESSEQUAL || zFunc == D3DCMP_ALWAYS;
        if (depthPasses) device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        DWORD scissorTest = 0;
        RECT callerScissor{};
        device->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissorTest);
        const bool haveScissor = SUCCEEDED(device->GetScissorRect(&callerScissor));
        const RECT scissor{fog.left, fog.top, fog.right, fog.bottom};
        device->SetScissorRect(&scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, scissorTest);
        if (haveScissor) device->SetScissorRect(&callerScissor);
        if (depthPasses) device->SetRenderState(D3DRS_ZENABLE, zEnable);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
    }

    SetPointFilter(D3DTEXF_LINEAR, 4);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    return 0;
}
