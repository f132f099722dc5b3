// The perturbation texture: the first height frame looked up through the distortion image.
#include "C8PerturbTex.h"

#include <Assets.h>

#include <initializer_list>

#include "C4BlendTexture.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "ImageTables.h"
#include "Log.h"

// Draws one quad per Update with two fixed images, a height frame and a distortion image, into a
// render target of its own. InitDeviceObjects registers the images, RestoreDeviceObjects makes the
// target and quad and takes the device's current surfaces, and Update borrows the device and puts
// those surfaces back. The quad layout and the state script are shared with C4BlendTexture.
C8PerturbTex* CurrentPerturbTexture = nullptr;

extern StateBlockScript waterTextureScript[];

namespace {

constexpr D3DVERTEXELEMENT9 kPerturbDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kPerturbShaders[] = {
    {2, kPerturbDeclaration, PerturbTexVertexShaderAsset.stream, PerturbTexVertexShaderAssetSize},
    {4, kPerturbDeclaration, PerturbTexPixelShaderAsset.stream, PerturbTexPixelShaderAssetSize},
};

}  // namespace

C8PerturbTex::C8PerturbTex() {
    SetName("C8PerturbTex");
    shaderTable = kPerturbShaders;
    shaderCount = 2;
    // Writes the same shared word as the blend texture's constructor, so the last object built
    // sets the colour for all users of the script.
    waterTextureScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    stateBlockScript = waterTextureScript;
}

int C8PerturbTex::InitDeviceObjects() {
    // The order matters: Update binds index 0 as the height frame and index 1 as the distortion
    // image.
    AddTexture(BlendFrameTable.data[0], BlendFrameTable.size[0]);
    AddTexture(DistortionAsset.stream, DistortionAssetSize);
    return C4VertexObject::InitDeviceObjects();
}

int C8PerturbTex::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    // Eight bits a channel whatever advancedMode says, unlike the blend's target.
    HRESULT hr = device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &renderTarget, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    // An early return leaves what was already made in the members, where InvalidateDeviceObjects
    // finds and releases it.
    if (FATAL_CHECK(hr = renderTarget->GetSurfaceLevel(0, &renderSurface))) return hr;
    if (FATAL_CHECK(hr = CreateScreenQuad(&quadBuffer))) return hr;
    if (FATAL_CHECK(hr = device->GetRenderTarget(0, &savedRenderTarget))) return hr;
    if (FATAL_CHECK(hr = device->GetDepthStencilSurface(&savedDepthStencil))) return hr;
    return C4VertexObject::RestoreDeviceObjects();
}

int C8PerturbTex::InvalidateDeviceObjects() {
    // The saved surfaces belong to the device, but the getters added references that would make a
    // device reset fail if kept.
    for (IDirect3DSurface9** s : {&renderSurface, &savedRenderTarget, &savedDepthStencil}) {
        if (*s) (*s)->Release();
        *s = nullptr;
    }
    if (renderTarget) renderTarget->Release();
    renderTarget = nullptr;
    if (quadBuffer) quadBuffer->Release();
    quadBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

void C8PerturbTex::Update(float, float) {
    IDirect3DDevice9* device = CurrentApp->device;
    if (FAILED(device->BeginScene())) return;
    CurrentApp->world->sbServer->SetSB(stateBlock);
    FATAL_CHECK(device->SetStreamSource(0, quadBuffer, 0, sizeof(C4BlendTexture::QuadVertex)));
    FATAL_CHECK(device->SetRenderTarget(0, renderSurface));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    CurrentApp->world->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    device->SetTexture(0, textures[0]);
    device->SetTexture(1, textures[1]);
    // Nothing here depends on time, so each frame draws the same picture; redrawing also fills the
    // new, empty target after a restore.
    const float vc0[4] = {1, 1, 0, 0};
    const float pc0[4] = {0.1f, 0.1f, 0, 0};
    device->SetVertexShaderConstantF(0, vc0, 1);
    device->SetPixelShaderConstantF(0, pc0, 1);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    // Put back before the scene ends, so that later drawing goes to the device's own target and
    // depth surface.
    FATAL_CHECK(device->SetRenderTarget(0, savedRenderTarget));
    FATAL_CHECK(device->SetDepthStencilSurface(savedDepthStencil));
    FATAL_CHECK(device->EndScene());
}
