// The surfer's reflection and refraction captures: the water patch, its depth from the six face
// views, the surfer into the cube, and the overlay of the patch in the render pass.
#include "C8SurferCam.h"

#include <Assets.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "C3Camera.h"
#include "C3World.h"
#include "C7ShadowMap.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "C8NormalGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshVertex.h"
#include "Z9CodecTexture.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

namespace {

constexpr D3DVERTEXELEMENT9 kPatchDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Entries of the shader table.
enum { kOverlayVertex, kReflectPixel, kRefractPixel, kDepthVertex, kDepthPixel, kShaderEntries };

constinit const ShaderDescriptor kSurferCamShaders[kShaderEntries] = {
    {2, kPatchDeclaration, SurferCamOverlayShaderAsset.stream, SurferCamOverlayShaderAssetSize},
    {4, kPatchDeclaration, SurferCamReflectShaderAsset.stream, SurferCamReflectShaderAssetSize},
    {4, kPatchDeclaration, SurferCamRefractShaderAsset.stream, SurferCamRefractShaderAssetSize},
    {2, kPatchDeclaration, SurferCamDepthVertexShaderAsset.stream, SurferCamDepthVertexShaderAssetSize},
    {4, kPatchDeclaration, SurferCamDepthPixelShaderAsset.stream, SurferCamDepthPixelShaderAssetSize},
};

// Z write on, blended over by alpha, no fog, back faces culled.
StateBlockScript surferCamScript[] = {
    D3DRS_ZWRITEENABLE, TRUE, D3DRS_ALPHABLENDENABLE, TRUE, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DRS_FOGENABLE, FALSE, D3DRS_FOGCOLOR, 0,
    D3DRS_CULLMODE, D3DCULL_CCW, -1,
};

template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

void SetFilter(IDirect3DDevice9* device, DWORD stage, DWORD filter) {
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
}

constexpr LONG kFace = LONG(C8CubeCapture::kCubeSize);
constexpr RECT kWholeFace{0, 0, kFace, kFace};
// Margins around the sphere's rectangle: the draws' (pixels touched by an edge, the rasteriser's
// rounding) and, wider, the depth pass's, whose texels the drawn pixels read.
constexpr int32_t kDrawMargin = 2, kDepthMargin = 4;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

C8SurferCam::C8SurferCam() {
    SetName("C8SurferCam");
    flags &= ~alwaysVisible;
    scale = 1.0f;
    stateBlockScript = surferCamScript;
}

C7Surfer* C8SurferCam::Surfer() const { return dynamic_cast<C7Surfer*>(capturedObject); }

int C8SurferCam::InitDeviceObjects() { return C4VertexObject::InitDeviceObjects(); }

int C8SurferCam::RestoreDeviceObjects() {
    shaderTable = kSurferCamShaders;
    shaderCount = kShaderEntries;
    HRESULT hr = C8CubeCapture::RestoreDeviceObjects();
    if (FAILED(hr)) return hr;
    // A new cube holds no cleared faces yet.
    for (RECT& r : drawnRects) r = kWholeFace;
    IDirect3DDevice9* device = CurrentApp->device;
    hr = device->CreateIndexBuffer(kPatchIndexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                   D3DPOOL_DEFAULT, &patchIndexBuffer, nullptr);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < 6; ++i) {
        hr = device->CreateTexture(kFaceDepthSize, kFaceDepthSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &faceDepthTextures[i], nullptr);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = faceDepthTextures[i]->GetSurfaceLevel(0, &faceDepthSurfaces[i]))) return hr;
    }
    if (FAILED(hr = device->GetRenderTarget(0, &savedColorSurface))) return hr;
    if (FAILED(hr = device->GetDepthStencilSurface(&savedDepthSurface))) return hr;
    return 0;
}

int C8SurferCam::InvalidateDeviceObjects() {
    for (int i = 0; i < 6; ++i) {
        ReleaseInto(faceDepthTextures[i]);
        ReleaseInto(faceDepthSurfaces[i]);
    }
    ReleaseInto(patchIndexBuffer);
    // The patch's vertices are the sea's or a wave's, released with theirs; a capture whose gate
    // stays shut after the reset (the surfer riding) must not draw them.
    patchVertexBuffer = nullptr;
    patchVertexCount = 0;
    patchFaceCount = 0;
    ReleaseInto(savedColorSurface);
    ReleaseInto(savedDepthSurface);
    return C8CubeCapture::InvalidateDeviceObjects();
}

bool C8SurferCam::CaptureGate() {
    if (!isRefraction) return GetSetting(SettingId::Reflect) != 0;
    C7Surfer* surfer = Surfer();
    return GetSetting(SettingId::Refract) != 0 && !(surfer && surfer->IsOnWave());
}

D3DXVECTOR3 C8SurferCam::CapturePoint(const D3DXVECTOR3& eye, float h) const {
    // The reflection sees from the eye mirrored at the water plane y = h.
    if (isRefraction) return eye;
    return D3DXVECTOR3(eye.x, 2.0f * h - eye.y, eye.z);
}

void C8SurferCam::Update(float now, float prev) {
    C7Surfer* surfer = Surfer();
    if (capturedObject) {
        const bool surferCulled = surfer ? surfer->recordedCulled != 0 : (capturedObject->flags & culled) != 0;
        if (surferCulled) {
            flags |= culled;
            return;
        }
        flags &= ~culled;
    }
    // The patch's vertices are in the sea's own frame: the overlay's world is the identity.
    position = D3DXVECTOR3(0, 0, 0);
    C3Move::Update(now, prev);
    if (!(flags & culled) && CurrentCamera) SetMatrices(&CurrentCamera->view, &CurrentCamera->projection);
    if (!capturedObject) return;
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    D3DXVECTOR3 water(capturedObject->position.x, 0, capturedObject->position.z);
    if (sea) sea->GetWaterHeight(&water, nullptr, now);
    position = CapturePoint(eye, water.y);
    if (CaptureGate()) {
        BuildWavePatch();
        CaptureFaces();
    }
}

void C8SurferCam::BuildWavePatch() {
    D3DXVECTOR3 at(0, 0, 0);
    capturedObject->GetPosition(&at);
    patchWave = nullptr;
    if (sea) {
        for (Z9WaveForm* wave : sea->waves) {
            if (!wave || !wave->active) continue;
            D3DXVECTOR3 w;
            wave->GetPosition(&w);
            if (std::fabs(w.z - at.z) < kWaveReach) {
                patchWave = wave;
                break;
            }
        }
    }
    patchFaceCount = kMaxPatchFaces;
    uint32_t vertexCount = 0;
    patchVertexBuffer = nullptr;
    patchIndices = nullptr;
    const D3DXVECTOR3& p = capturedObject->position;
    if (patchWave)
        patchWave->GetAreaPolygons(at.x, at.y + 0.5f, at.z, kWavePatchHalf, &patchVertexBuffer, &vertexCount,
                                   &patchIndices, &patchFaceCount);
    else if (sea)
        sea->GetAreaPolygons(p.x, p.y + 0.5f, p.z, kSeaPatchHalf, &patchVertexBuffer, &vertexCount, &patchIndices,
                             &patchFaceCount);
    else
        patchFaceCount = 0;
    patchVertexCount = static_cast<int32_t>(vertexCount);
    if (patchFaceCount < 0 || patchFaceCount > kMaxPatchFaces || !patchIndices) patchFaceCount = 0;
    // An empty patch leaves the buffer as it is: a lock of 0 bytes would take all of it.
    if (patchFaceCount == 0 || !patchIndexBuffer) return;
    void* locked = nullptr;
    const UINT bytes = UINT(patchFaceCount) * 6;
    if (FATAL_CHECK(patchIndexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD))) return;
    std::memcpy(locked, patchIndices, bytes);
    patchIndexBuffer->Unlock();
}

int C8SurferCam::CaptureFaces() {
    if (!capturedObject || !envRenderer || !cubeTexture) return 0;
    C7Surfer* surfer = Surfer();
    IDirect3DDevice9* device = CurrentApp->device;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 0.1f, kFarDistance);

    // Where he can show in each face; the plain path works on whole faces.
    RECT drawRect[6], depthRect[6];
    bool shows[6];
    for (int face = 0; face < 6; ++face) {
        shows[face] = FaceCanShow(face);
        drawRect[face] = depthRect[face] = kWholeFace;
        if (boundedPasses && shows[face])
            shows[face] = FaceRect(face, kDrawMargin, &drawRect[face]) && FaceRect(face, kDepthMargin, &depthRect[face]);
    }

    // The water patch's depth from each face view, encoded in colour for the surfer's clip test.
    // He reads it only at the pixels he covers, so the pass needs no more than his rectangle.
    D3DVIEWPORT9 viewport{};
    const bool haveViewport = SUCCEEDED(device->GetViewport(&viewport));
    if (CurrentCodecTexture) {
        device->SetTexture(0, *CurrentCodecTexture->GetTexture(1));
        device->SetTexture(1, *CurrentCodecTexture->GetTexture(0));
    }
    SetFilter(device, 0, D3DTEXF_POINT);
    SetFilter(device, 1, D3DTEXF_POINT);
    for (int face = 0; face < 6; ++face)
        if (shows[face]) RenderPatchDepth(face, GetFaceView(face), projection, boundedPasses ? &depthRect[face] : nullptr);
    SetFilter(device, 0, D3DTEXF_LINEAR);
    SetFilter(device, 1, D3DTEXF_LINEAR);
    device->SetRenderTarget(0, savedColorSurface);
    device->SetDepthStencilSurface(savedDepthSurface);
    if (haveViewport) device->SetViewport(&viewport);

    // The surfer into the six faces; the renderer puts the targets and viewport back at End.
    FATAL_CHECK(envRenderer->BeginCube(cubeTexture));
    capturedObject->SaveShaderMatrices();
    capturedObject->capturePass = 1;
    const D3DXVECTOR4 decode = CurrentCodecTexture ? CurrentCodecTexture->decodeVector : D3DXVECTOR4(0, 0, 0, 0);
    for (int face = 0; face < 6; ++face) {
        // What is cleared: what he covers now and whatever an earlier frame left; a face he cannot
        // reach that holds nothing is left alone.
        const RECT drawn = shows[face] ? drawRect[face] : RECT{};
        const RECT cleared = boundedPasses ? Union(drawn, drawnRects[face]) : kWholeFace;
        if (!shows[face] && Empty(drawnRects[face])) continue;
        drawnRects[face] = drawn;
        const D3DXMATRIX view = GetFaceView(face);
        capturedObject->SetMatrices(&view, &projection);
        envRenderer->Face(static_cast<D3DCUBEMAP_FACES>(face), 0);
        if (boundedPasses) {
            // Binding the face reset the rectangle to the whole face.
            device->SetScissorRect(&cleared);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        }
        FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
        if (boundedPasses) device->SetScissorRect(&drawn);
        device->SetPixelShaderConstantF(8, &decode.x, 1);
        device->SetTexture(3, faceDepthTextures[face]);
        SetFilter(device, 3, D3DTEXF_POINT);
        if (surfer) surfer->clipMode = 2;
        if (shows[face]) capturedObject->Render();
        if (surfer) surfer->clipMode = 0;
        SetFilter(device, 3, D3DTEXF_LINEAR);
        if (boundedPasses) device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    }
    capturedObject->RestoreShaderMatrices();
    capturedObject->capturePass = 0;
    envRenderer->End(0);
    // The depth targets may become render targets again next frame: none stays bound.
    device->SetTexture(3, nullptr);
    return 0;
}

namespace {

// The object's bounds as a sphere in the scene: the skinned model's own sphere (its axes z-up, y
// and z exchanged) when it has one, else its box.
void BoundingSphere(const C4VertexObject* o, D3DXVECTOR3* centre, float* r) {
    D3DXVECTOR3 mid = 0.5f * (o->boundsMin + o->boundsMax);
    const D3DXVECTOR3 half = 0.5f * (o->boundsMax - o->boundsMin);
    float radius = D3DXVec3Length(&half);
    if (const auto* skin = dynamic_cast<const C7SkinObject*>(o); skin && skin->currentModel) {
        const D3DXVECTOR3& c = skin->currentModel->sphereCentre;
        mid = D3DXVECTOR3(c.x, c.z, c.y);
        radius = skin->currentModel->sphereRadius;
    }
    D3DXVec3TransformCoord(centre, &mid, &o->world);
    *r = radius * std::fabs(o->scale);
}

// The range of a / z over a circle of radius r around (a, z) seen from the origin, z > r: the
// slopes of its two tangents.
void TangentRange(float a, float z, float r, float* lo, float* hi) {
    const float d = z * z - r * r;
    const float s = r * std::sqrt(std::max(0.0f, a * a + d));
    *lo = (a * z - s) / d;
    *hi = (a * z + s) / d;
}

}  // namespace

bool C8SurferCam::FaceCanShow(int32_t face) const {
    D3DXVECTOR3 centre, inView;
    float r = 0;
    BoundingSphere(capturedObject, &centre, &r);
    const D3DXMATRIX view = GetFaceView(face);
    D3DXVec3TransformCoord(&inView, &centre, &view);
    // The face's quarter pyramid: |x| <= z and |y| <= z, widened by the radius across each plane.
    const float reach = inView.z + r * 1.4142136f;
    return inView.z > -r && std::fabs(inView.x) <= reach && std::fabs(inView.y) <= reach;
}

bool C8SurferCam::FaceRect(int32_t face, int32_t margin, RECT* out) const {
    D3DXVECTOR3 centre, c;
    float r = 0;
    BoundingSphere(capturedObject, &centre, &r);
    // A tenth more than the bind pose's sphere, for the limbs of other poses.
    r *= 1.1f;
    const D3DXMATRIX view = GetFaceView(face);
    D3DXVec3TransformCoord(&c, &centre, &view);
    *out = kWholeFace;
    constexpr float kNear = 0.1f;
    if (c.z + r <= kNear) return false;
    float x0, x1, y0, y1;
    if (c.z - r > kNear) {
        TangentRange(c.x, c.z, r, &x0, &x1);
        TangentRange(c.y, c.z, r, &y0, &y1);
    } else {
        // Cut by the near plane: what is left lies in the sphere's box from the near plane on, and
        // x / z and y / z over a box take their extremes at its corners.
        x0 = y0 = 1e30f, x1 = y1 = -1e30f;
        for (float z : {kNear, c.z + r})
            for (float x : {c.x - r, c.x + r})
                for (float y : {c.y - r, c.y + r}) {
                    x0 = std::min(x0, x / z), x1 = std::max(x1, x / z);
                    y0 = std::min(y0, y / z), y1 = std::max(y1, y / z);
                }
    }
    // Beyond the face's edges: clamped below, and kept finite for the conversion.
    x0 = std::max(x0, -2.0f), y0 = std::max(y0, -2.0f), x1 = std::min(x1, 2.0f), y1 = std::min(y1, 2.0f);
    // The face's pixels: x from -1 at the left, y from +1 at the top.
    const float half = 0.5f * float(kFace);
    const auto clampPixel = [](float v) { return LONG(std::clamp(v, 0.0f, float(kFace))); };
    out->left = clampPixel(std::floor((x0 + 1) * half) - float(margin));
    out->right = clampPixel(std::ceil((x1 + 1) * half) + float(margin));
    out->top = clampPixel(std::floor((1 - y1) * half) - float(margin));
    out->bottom = clampPixel(std::ceil((1 - y0) * half) + float(margin));
    return !Empty(*out);
}

void C8SurferCam::RenderPatchDepth(int32_t face, const D3DXMATRIX& view, const D3DXMATRIX& projection,
                                   const RECT* rect) {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    FATAL_CHECK(device->SetRenderTarget(0, faceDepthSurfaces[face]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    if (rect) {
        device->SetScissorRect(rect);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    }
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0));
    FATAL_CHECK(device->BeginScene());
    w->sbServer->SetSB(stateBlock);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3DXMATRIX seaWorld;
    D3DXMatrixIdentity(&seaWorld);
    if (sea) seaWorld = sea->world;
    D3DXMATRIX wvp, wvpT;
    D3DXMatrixMultiply(&wvp, &seaWorld, &view);
    D3DXMatrixMultiply(&wvp, &wvp, &projection);
    D3DXMatrixTranspose(&wvpT, &wvp);
    device->SetVertexShaderConstantF(0, &wvpT.m[0][0], 4);
    const D3DXVECTOR4 shift = CurrentCodecTexture ? CurrentCodecTexture->encodeVector : D3DXVECTOR4(0, 0, 0, 0);
    device->SetVertexShaderConstantF(4, &shift.x, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    w->vsServer->SetShaders(shaders[kDepthVertex], shaders[kDepthPixel], declarations[kDepthVertex]);
    w->vbServer->SetStream(0, patchVertexBuffer, sizeof(MeshVertex), 1);
    w->vbServer->SetIndices(patchIndexBuffer, 1);
    if (patchVertexCount && patchFaceCount && patchVertexBuffer)
        FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, patchVertexCount, 0, patchFaceCount));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if (rect) device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->EndScene();
}

void C8SurferCam::SetOverlayShadowMatrices() {
    IDirect3DDevice9* device = CurrentApp->device;
    D3DXMATRIX view, projection;
    C7ShadowMap::LightMatrices(capturedObject->position, CurrentApp->world->sunDirection, &view, &projection);
    SaveShaderMatrices();
    SetMatrices(&view, &projection);
    D3DXMATRIX m, mb, lookup;
    D3DXMatrixTranspose(&m, &worldViewProjT);
    D3DXMatrixMultiply(&mb, &m, &C7ShadowMap::TextureBias());
    D3DXMatrixTranspose(&lookup, &mb);
    device->SetVertexShaderConstantF(17, &worldViewProjT.m[0][0], 4);
    device->SetVertexShaderConstantF(13, &lookup.m[0][0], 4);
    RestoreShaderMatrices();
}

int C8SurferCam::Render() {
    if (!CaptureGate()) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    D3DXMATRIX worldTransposed;
    D3DXMatrixTranspose(&worldTransposed, &world);
    device->SetVertexShaderConstantF(4, &worldTransposed.m[0][0], 4);
    device->SetVertexShaderConstantF(0, &worldViewProjT.m[0][0], 4);
    device->SetVertexShaderConstantF(8, &worldViewT.m[0][0], 4);
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    const D3DXVECTOR4 eye4(eye.x, eye.y, eye.z, 1.0f);
    device->SetVertexShaderConstantF(12, &eye4.x, 1);
    w->vsServer->SetShaders(shaders[kOverlayVertex], shaders[isRefraction ? kRefractPixel : kReflectPixel],
                            declarations[kOverlayVertex]);

    IDirect3DTexture9* bump = normalGenerator ? normalGenerator->GetTexture() : nullptr;
    device->SetTexture(0, bump);
    device->SetTexture(1, cubeTexture);
    C7Surfer* surfer = Surfer();
    C7ShadowMap* shadow = surfer ? surfer->shadowMap : nullptr;
    if (shadow)
        shadow->BindShadowTexture(2);
    else
        device->SetTexture(2, nullptr);
    if (capturedObject) SetOverlayShadowMatrices();

    const D3DXVECTOR4 jitter(0.003125f, -0.003125f, 0, 0);
    device->SetPixelShaderConstantF(3, &jitter.x, 1);
    const uint32_t colour = GetSetting(SettingId::SurferShadowColor);
    const D3DXVECTOR4 shadowColour(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                   float(colour & 0xFF) / 255.0f,
                                   float(GetSetting(SettingId::SurferShadowInten)) / 255.0f);
    device->SetPixelShaderConstantF(0, &shadowColour.x, 1);

    if (eye.y < 0) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (isRefraction) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
    } else {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(-0.00005f));
    }
    if (patchVertexBuffer) w->vbServer->SetStream(0, patchVertexBuffer, sizeof(MeshVertex), 1);
    w->vbServer->SetIndices(patchIndexBuffer, 1);
    if (patchVertexCount && patchFaceCount && patchVertexBuffer)
        FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, patchVertexCount, 0, patchFaceCount));
    else
        LogLine("VIRU SurferCamera V/FCount %d/%d\n", patchVertexCount, patchFaceCount);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    if (shadow) shadow->UnbindShadowTexture();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return 0;
}
