// The glare buffer: its kernel, the glare pass, the two blur passes and the composite.
#include "Z9GlareBuffer.h"

#include <Assets.h>

#include <cmath>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

Z9GlareBuffer* CurrentGlareBuffer = nullptr;

namespace {

constinit const ShaderDescriptor kGlareShaders[] = {
    {2, Z9RenderingBuffer::kQuadDeclaration, GlareQuadVertexShaderAsset.stream, GlareQuadVertexShaderAssetSize},
    {4, Z9RenderingBuffer::kQuadDeclaration, GlareCopyPixelShaderAsset.stream, GlareCopyPixelShaderAssetSize},
    // The blur: all the kernel's taps in one draw over the screen quad (entry 0 gives its coordinate).
    {4, Z9RenderingBuffer::kQuadDeclaration, GlareBlurPixelShaderAsset.stream, GlareBlurPixelShaderAssetSize},
};
constexpr int32_t kBlurShader = 2;

// Added (ONE / ONE) over the picture, no depth writes, no fog, both sides; stage 0 passes the
// texture for devices that draw it without the pixel shader.
StateBlockScript glareScript[] = {
    D3DRS_ZWRITEENABLE,
    0,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_ONE,
    D3DRS_DESTBLEND,
    D3DBLEND_ONE,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    1, 2, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
    2, 2, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
    1, 1, 1, D3DTOP_DISABLE,
    2, 1, 1, D3DTOP_DISABLE,
    -1,
};

[[maybe_unused]] const bool kScriptFilled = [] {
    glareScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

// The blur shader's taps: register t holds tap t's offset (x, y) and its weight (w).
constexpr int32_t kBlurShaderTaps = 28;
static_assert(kBlurShaderTaps <= GlareKernel::kMaxTaps);

}  // namespace

void GlareKernel::Build() {
    for (Tap& t : taps) t = {};
    tapCount = 0;
    const float half = static_cast<float>(sampleCount - 1) * 0.5f;
    for (int i = 0; i < sampleCount && i < kMaxTaps; ++i) {
        const float offset = static_cast<float>(i) - half;
        const float d = offset * offset / (half * half);
        float weight = 0;
        for (int l = 0; l < lobeCount && l < 2; ++l) weight += lobes[l].amplitude * std::exp(-lobes[l].falloff * d);
        taps[tapCount++] = {offset, 0.0f, weight};
    }
    // The blur draws four taps a quad; the padding taps weigh nothing.
    while (tapCount % 4 != 0 && tapCount < kMaxTaps) ++tapCount;
}

Z9GlareBuffer::Z9GlareBuffer() {
    SetName("Z9GlareBuffer");
    flags |= alwaysVisible;
    shaderTable = kGlareShaders;
    shaderCount = 3;
    stateBlockScript = glareScript;
    targetCount = 3;
    useDepth = 1;
    targetScale = 0.5f;
    kernel.Build();
}

void Z9GlareBuffer::AddGlareObject(C3Object* object) {
    if (!object) return;
    if (members.count >= kMaxMembers) {
        LogLine("VIRU MAX GLARE OBJECT\n");
        return;
    }
    members.Add(object);
}

bool Z9GlareBuffer::Skipped(C3Object* member) const {
    if (member->distanceCulled) return true;
    if ((member->flags & culled) && !(member->flags & alwaysVisible)) return true;
    if (CurrentCamera && member == CurrentCamera->GetFollowedObject()) return true;
    return (member->flags & debugRunOnly) && !(CurrentApp && CurrentApp->RunMode == 3);
}

void Z9GlareBuffer::Update(float now, float prev) {
    C4VertexObject::Update(now, prev);
    if (!targetSurfaces[0]) return;
    IDirect3DDevice9* device = CurrentApp->device;
    SetTargets();
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    if (SUCCEEDED(device->BeginScene())) {
        GlarePass();
        device->EndScene();
    }
    if (SUCCEEDED(device->BeginScene())) {
        Blur();
        device->EndScene();
    }
    // Render target 0, the depth surface and the viewport as they were.
    RestoreTargets();
}

void Z9GlareBuffer::GlarePass() {
    for (int32_t i = 0; i < members.count; ++i) {
        C3Object* member = members.items[i];
        if (Skipped(member)) continue;
        member->flags |= glarePass;
        member->Render();
        member->flags &= ~glarePass;
    }
}

void Z9GlareBuffer::Blur() {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    for (DWORD s = 0; s < 4; ++s) {
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    w->vsServer->SetShaders(shaders[0], shaders[kBlurShader], declarations[0]);
    // Offsets are in steps of two texels of the half-size target.
    BlurPass(targetTextures[0], 1, 2.0f / static_cast<float>(targetWidth), 0);
    BlurPass(targetTextures[1], 2, 0, 2.0f / static_cast<float>(targetHeight));
    for (DWORD s = 0; s < 4; ++s) {
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void Z9GlareBuffer::BlurPass(IDirect3DTexture9* source, int into, float ux, float uy) {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[into]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
    FATAL_CHECK(device->SetStreamSource(0, quadVertexBuffer, 0, sizeof(QuadVertex)));
    device->SetTexture(0, source);
    // One draw sums every tap in the shader: the same sum as groups of four taps added by the
    // blending, for a seventh of the draws and the target's fill, rounded once.
    float taps[kBlurShaderTaps][4] = {};
    for (int32_t i = 0; i < kernel.tapCount && i < kBlurShaderTaps; ++i) {
        const GlareKernel::Tap& t = kernel.taps[i];
        // The setting is read for every tap, so a menu change shows in the next frame.
        const float intensity = static_cast<float>(GetSetting(SettingId::GlareIntensity));
        const float weight = intensity * t.weight * kernel.gain * blurScale * 0.1f;
        taps[i][0] = t.offset * ux;
        taps[i][1] = t.offset * uy;
        taps[i][3] = weight;
    }
    device->SetPixelShaderConstantF(0, &taps[0][0], kBlurShaderTaps);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    // Blending on again, as the state block has it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

int Z9GlareBuffer::Render() {
    if (!targetTextures[2]) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    device->SetTexture(0, targetTextures[2]);
    DrawQuad();
    return 0;
}
