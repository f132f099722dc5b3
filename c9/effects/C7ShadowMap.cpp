// The shadow map: the attached object from the sun into its own target, and the lookup matrices.
#include "C7ShadowMap.h"

#include "C3World.h"
#include "C7SkinObject.h"
#include "C7Surfer.h"
#include "CParameter.h"
#include "Log.h"

namespace {

// Takes the pointer by reference so the field itself ends up null: a second call, or one after a
// partly failed restore, finds null and does nothing.
template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// Both lookup matrices start as the identity, so a reader that comes before the first PreRender
// gets defined values.
C7ShadowMap::C7ShadowMap() {
    SetName("C7ShadowMap");
    flags &= ~alwaysVisible;
    D3DXMatrixIdentity(&m_matShadowModelTex);
    D3DXMatrixIdentity(&m_matShadowModelMVP);
    // The skinned object reads the map through this table.
    ShadowMapHooks.texture = [](C7ShadowMap* map) { return map->shadowTexture; };
    // These hooks hand out addresses inside the map, so what a caller gets follows each later
    // PreRender and is valid only while the map lives.
    ShadowMapHooks.modelMVP = [](C7ShadowMap* map) -> const D3DXMATRIX* { return &map->m_matShadowModelMVP; };
    ShadowMapHooks.modelTex = [](C7ShadowMap* map) -> const D3DXMATRIX* { return &map->m_matShadowModelTex; };
}

// Meant for row vectors, so it multiplies on the right of an untransposed matrix. Clip point (-1,
// 1, z, 1) becomes (0, 0, 1, 1), the map's top left corner; z drops out because the third row is
// zero.
const D3DXMATRIX& C7ShadowMap::TextureBias() {
    static const D3DXMATRIX bias(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 1);
    return bias;
}

void C7ShadowMap::LightMatrices(const D3DXVECTOR3& target, const D3DXVECTOR4& sun, D3DXMATRIX* view,
                                D3DXMATRIX* projection) {
    const D3DXVECTOR3 light(sun.x, sun.y, sun.z);
    // With a sun direction of length 1 the target lies 1.5 in front of the eye, halfway through
    // the 0 to 3 depth range, so it gets depth 0.5. The box spans 1.5 to each side, about 0.006
    // units per texel at 512. C8SurferCam builds its overlay lookup from this same method, so a
    // change here moves both together.
    const D3DXVECTOR3 eye = target - kEyeDistance * light;
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(view, &eye, &target, &up);
    D3DXMatrixOrthoLH(projection, kFrustumSize, kFrustumSize, 0.0f, kFrustumSize);
}

// A failure returns at once and leaves what was already made in the fields, where
// InvalidateDeviceObjects can release it.
int C7ShadowMap::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    shaderCount = 0;
    HRESULT hr = device->CreateTexture(shadowSize, shadowSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                       D3DPOOL_DEFAULT, &shadowTexture, nullptr);
    if (FAILED(hr)) {
        LogLine("Failed R32F format.\n");
        hr = device->CreateTexture(shadowSize, shadowSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &shadowTexture, nullptr);
        if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = shadowTexture->GetSurfaceLevel(0, &shadowSurface))) return hr;
    if (FAILED(hr = device->CreateDepthStencilSurface(shadowSize, shadowSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                      FALSE, &shadowDepth, nullptr)))
        return hr;
    // Both getters add a reference, which InvalidateDeviceObjects gives back. PreRender later
    // rebinds these surfaces, the ones bound at restore time, not whatever is bound when it
    // starts.
    if (FAILED(hr = device->GetRenderTarget(0, &savedColorSurface))) return hr;
    if (FAILED(hr = device->GetDepthStencilSurface(&savedDepthSurface))) return hr;
    return C4VertexObject::RestoreDeviceObjects();
}

// The textures and surfaces made here are in the default pool, so they must be gone before the
// device can be reset.
int C7ShadowMap::InvalidateDeviceObjects() {
    ReleaseInto(shadowTexture);
    ReleaseInto(savedColorSurface);
    ReleaseInto(savedDepthSurface);
    ReleaseInto(shadowSurface);
    ReleaseInto(shadowDepth);
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

// Without an object the culled flag keeps its last value.
void C7ShadowMap::Update(float, float) {
    if (!shadowedObject) return;
    // The object's culled state as its own last Update left it; the map does no culling itself.
    const auto* surfer = dynamic_cast<const C7Surfer*>(shadowedObject);
    const bool objectCulled = surfer ? surfer->recordedCulled != 0 : (shadowedObject->flags & culled) != 0;
    if (objectCulled)
        flags |= culled;
    else
        flags &= ~culled;
}

// When culled it returns before touching the device, so the map and both matrices keep the
// contents of the last drawn frame.
int C7ShadowMap::PreRender() {
    if (flags & culled) return 0;
    if (!shadowedObject) {
        LogLine("VIRU:ShadowMap No Object attached.\n");
        return 0;
    }
    IDirect3DDevice9* device = CurrentApp->device;
    // Binding a target resets the viewport; the caller's is put back with the targets.
    D3DVIEWPORT9 viewport{};
    const bool haveViewport = SUCCEEDED(device->GetViewport(&viewport));
    FATAL_CHECK(device->SetRenderTarget(0, shadowSurface));
    FATAL_CHECK(device->SetDepthStencilSurface(shadowDepth));
    // White puts 1.0 in the map's channels, so texels the object doesn't cover hold the largest
    // value.
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0));

    D3DXMATRIX view, projection;
    LightMatrices(shadowedObject->position, CurrentApp->world->sunDirection, &view, &projection);
    CheckMatrixNaN("matView", &view);
    CheckMatrixNaN("matProj", &projection);

    // The object is borrowed for this pass: its matrices are saved before SetMatrices replaces
    // them, and shadowPass stays 1 until the end.
    shadowedObject->SaveShaderMatrices();
    shadowedObject->shadowPass = 1;
    shadowedObject->SetMatrices(&view, &projection);
    // If the scene can't begin, only the drawing is skipped; the targets, matrices and shadowPass
    // are still put back below.
    if (SUCCEEDED(device->BeginScene())) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        DWORD passes = 0;
        FATAL_CHECK(device->ValidateDevice(&passes));
        shadowedObject->Render();
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        FATAL_CHECK(device->EndScene());
    }
    device->SetRenderTarget(0, savedColorSurface);
    device->SetDepthStencilSurface(savedDepthSurface);
    if (haveViewport) device->SetViewport(&viewport);

    // Must be read before RestoreShaderMatrices, while the object still holds the light's
    // matrices.
    m_matShadowModelMVP = shadowedObject->worldViewProjT;
    D3DXMATRIX m, mb;
    // The stored matrix is transposed for the shaders, so it is turned back, multiplied by the
    // bias on the right, and transposed again.
    D3DXMatrixTranspose(&m, &m_matShadowModelMVP);
    D3DXMatrixMultiply(&mb, &m, &TextureBias());
    D3DXMatrixTranspose(&m_matShadowModelTex, &mb);
    CheckMatrixNaN("m_matShadowModelMVP", &m_matShadowModelMVP);
    CheckMatrixNaN("m_matShadowModelTex", &m_matShadowModelTex);

    shadowedObject->RestoreShaderMatrices();
    shadowedObject->shadowPass = 0;
    return 0;
}

void C7ShadowMap::BindShadowTexture(int32_t stage) {
    IDirect3DDevice9* device = CurrentApp->device;
    boundStage = stage;
    FATAL_CHECK(device->SetTexture(stage, shadowTexture));
    // With wrapping, coordinates outside 0 to 1 would repeat the shadow across the surface.
    FATAL_CHECK(device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
    FATAL_CHECK(device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP));
}

// Uses the stage remembered by the last BindShadowTexture, so a second bind before this call would
// leave the first stage clamped.
void C7ShadowMap::UnbindShadowTexture() {
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetSamplerState(boundStage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(boundStage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}
