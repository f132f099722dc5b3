// The normal generator: central differences of the height texture's red channel.
#include "C8NormalGenerator.h"

#include <Assets.h>

#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

namespace {

// Turns the height texture behind source into a normal map, reusing the blend texture's target,
// quad, saved surfaces and vertex shader with a pixel shader of its own. Update replaces the base
// version and calls NormalPass instead of RenderPass, so the shared scroll phases are not advanced
// again. The height texture should be drawn earlier in the frame, or the normals lag behind it.
constexpr D3DVERTEXELEMENT9 kNormalQuadDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kNormalShaders[] = {
    {2, kNormalQuadDeclaration, BlendTextureVertexShaderAsset.stream, BlendTextureVertexShaderAssetSize},
    {4, kNormalQuadDeclaration, NormalGeneratorPixelShaderAsset.stream, NormalGeneratorPixelShaderAssetSize},
};

}  // namespace

// The base constructor has already filled in the blend's shaders and state script; only the
// shaders are replaced.
C8NormalGenerator::C8NormalGenerator(float bumpStrength) : strength(bumpStrength) {
    SetName("C8NormalGenerator");
    shaderTable = kNormalShaders;
    shaderCount = 2;
}

float C8NormalGenerator::BumpAmount() const {
    // Read at every pass, so a changed setting shows in the next frame. A setting of 10 gives 1,
    // as does a strength of 0.1.
    switch (mode) {
        case 1:
            return static_cast<float>(GetSetting(SettingId::SurferReflectionBumpy)) * 0.1f;
        case 2:
            return static_cast<float>(GetSetting(SettingId::SurferRefractionBumpy)) * 0.1f;
        default:
            return strength * 10.0f;
    }
}

void C8NormalGenerator::Update(float, float) {
    IDirect3DDevice9* device = CurrentApp->device;
    if (FAILED(device->BeginScene())) return;
    CurrentApp->world->sbServer->SetSB(stateBlock);
    FATAL_CHECK(device->SetStreamSource(0, quadBuffer, 0, sizeof(QuadVertex)));
    NormalPass();
    FATAL_CHECK(device->SetRenderTarget(0, savedRenderTarget));
    FATAL_CHECK(device->SetDepthStencilSurface(savedDepthStencil));
    FATAL_CHECK(device->EndScene());
}

void C8NormalGenerator::NormalPass() {
    // Without a height texture the target keeps its last content.
    if (!source || !*source) return;
    IDirect3DDevice9* device = CurrentApp->device;
    if (FAILED(device->SetRenderTarget(0, renderSurfaces[0]))) LogLine("VIRU BT F1\n");
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    CurrentApp->world->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    // The same texture goes on all four stages, each paired with one offset below.
    for (int k = 0; k < 4; ++k) device->SetTexture(k, *source);
    // The left, right, lower and upper neighbours of the texel centre.
    const float t = 1.0f / static_cast<float>(size);
    // At size 128 the centre is 1/256; left is -1/256 and right 3/256, so opposite samples lie two
    // texels apart.
    const float offsets[16] = {-0.5f * t, 0.5f * t, 0, 0, 1.5f * t, 0.5f * t,  0, 0,
                               0.5f * t,  1.5f * t, 0, 0, 0.5f * t, -0.5f * t, 0, 0};
    for (int k = 0; k < 4; ++k) device->SetVertexShaderConstantF(k, offsets + 4 * k, 1);
    const float I = BumpAmount();
    const float c1[4] = {5 * I, 5 * I, 0, 0};
    device->SetPixelShaderConstantF(1, c1, 1);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}
