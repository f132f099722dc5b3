// The sun glitter: the glint pass over the waves and the sea, and the star composite.
#include "Z9WaveSpot.h"

#include <Assets.h>

#include <cstring>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "C8NormalGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshVertex.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

namespace {

// Draws the sun's glints on the water into an offscreen target, then spreads them over the picture
// as stars. Update binds and clears the target and opens its own scene around GlintPass, which
// sets the shared state once and calls DrawGlint for each active wave and then the sea. Render
// later samples that target, so Update has to come first in the frame. Both test the same setting,
// so neither half runs alone when it is off.
constexpr D3DVERTEXELEMENT9 kGlintDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Entries are used by position: 0 and 1 are the vertex and pixel shader of the glint pass, 2 and 3
// those of the star composite. Reordering them means changing the indices in GlintPass and Render,
// and shaderCount must match the length.
constinit const ShaderDescriptor kWaveSpotShaders[] = {
    {2, kGlintDeclaration, WaveSpotVertexShaderAsset.stream, WaveSpotVertexShaderAssetSize},
    {4, kGlintDeclaration, WaveSpotPixelShaderAsset.stream, WaveSpotPixelShaderAssetSize},
    {2, Z9RenderingBuffer::kQuadDeclaration, GlareQuadVertexShaderAsset.stream, GlareQuadVertexShaderAssetSize},
    {4, Z9RenderingBuffer::kQuadDeclaration, WaveSpotStarShaderAsset.stream, WaveSpotStarShaderAssetSize},
};

// Glints add up and write depth; no fog, both sides.
StateBlockScript waveSpotScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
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
    -1,
};

// Slot 11 is the value that follows D3DRS_FOGCOLOR, the sixth state and value pair; a pair
// inserted before it would shift the index and overwrite some other state.
[[maybe_unused]] const bool kScriptFilled = [] {
    waveSpotScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

// D3DRS_DEPTHBIAS expects the bit pattern of a float inside a DWORD. A plain numeric cast would
// turn 0.0001 into 0, and memcpy copies the bits without breaking the aliasing rules.
DWORD DepthBiasWord(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

bool GlitterOn() { return GetSetting(SettingId::KiraKiraMap) != 0; }

}  // namespace

Z9WaveSpot::Z9WaveSpot() {
    SetName("Z9WaveSpot");
    flags |= alwaysVisible;
    targetCount = 1;
    useDepth = 1;
    shaderTable = kWaveSpotShaders;
    shaderCount = 4;
    stateBlockScript = waveSpotScript;
}

// The vertical part is cut before normalising, so the result still has length 1 but lies much
// flatter: a light direction of (0, -0.6, 0.8) becomes (0, 0.06, -0.8) and then about (0, 0.075,
// -0.997).
D3DXVECTOR4 Z9WaveSpot::GlintLightVector(const D3DXVECTOR4& l) {
    D3DXVECTOR3 toSun(-l.x, -0.1f * l.y, -l.z);
    D3DXVec3Normalize(&toSun, &toSun);
    return D3DXVECTOR4(toSun, 1.0f);
}

void Z9WaveSpot::StarTaps(uint32_t w, uint32_t h, float out[kStarTaps][4]) {
    // One step is two texels in each axis, so the five taps of an arm lie 2, 4, 6, 8 and 10 texels
    // out along a diagonal. With w = 1000, tap k = 3 has an x offset of 0.006. Both sizes must be
    // nonzero.
    const float dx = 2.0f / static_cast<float>(w), dy = 2.0f / static_cast<float>(h);
    for (int k = 1; k <= 5; ++k) {
        const float x = static_cast<float>(k) * dx, y = static_cast<float>(k) * dy;
        const float arms[4][2] = {{x, y}, {-x, -y}, {-x, y}, {x, -y}};
        for (int a = 0; a < 4; ++a) {
            // Taps are stored arm by arm, five in a row: arm 2 with k = 3 goes to slot 12. The
            // centre texel is not among them, and the twenty weights of 0.1 add up to 2.
            float* c = out[a * 5 + k - 1];
            c[0] = arms[a][0];
            c[1] = arms[a][1];
            c[2] = 0;
            c[3] = 0.1f;
        }
    }
}

void Z9WaveSpot::Update(float now, float prev) {
    C4VertexObject::Update(now, prev);
    if (!GlitterOn() || !targetSurfaces[0]) return;
    IDirect3DDevice9* device = CurrentApp->device;
    SetTargets();
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    // Direct3D refuses a nested BeginScene, so this must run while no other scene is open. The
    // targets are put back after the block, even when the scene could not begin.
    if (SUCCEEDED(device->BeginScene())) {
        GlintPass();
        device->EndScene();
    }
    // Render target 0, the depth surface and the viewport as they were.
    RestoreTargets();
}

void Z9WaveSpot::GlintPass() {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    // Registers c19 to c21 hold for the whole pass, as DrawGlint rewrites only c0 to c18 for each
    // mesh.
    const float c19[4] = {eye.x, eye.y, eye.z, 1.0f};
    const float c20[4] = {0.5f, 50.0f, 0.020408163f, 0};
    const float c21[4] = {0, 0, 0, 10.0f};
    device->SetVertexShaderConstantF(19, c19, 1);
    device->SetVertexShaderConstantF(20, c20, 1);
    device->SetVertexShaderConstantF(21, c21, 1);
    const D3DXVECTOR4 light = GlintLightVector(w->sunDirection);
    device->SetPixelShaderConstantF(1, &light.x, 1);
    device->SetTexture(0, normalGenerator ? normalGenerator->GetTexture() : nullptr);

    Z9WaveFace* sea = CurrentSea;
    if (!sea) return;
    for (Z9WaveForm* wave : sea->waves) {
        // A wave draws from its own vertex buffer but takes the indices and both counts from its
        // first mesh record, so it needs both to be present.
        if (!wave || !wave->active || !wave->vertexBuffer || wave->meshCount < 1) continue;
        const MeshRecord& strip = wave->meshRecords[0];
        DrawGlint(*wave, wave->vertexBuffer, strip.indexBuffer, strip.vertexCount,
                  static_cast<uint32_t>(strip.indexCount));
    }
    if (sea->meshCount < 1) return;
    const MeshRecord& surface = sea->meshRecords[0];
    // The positive bias pushes the sea slightly away from the eye, so where it lies level with a
    // wave drawn just before, the wave's depth wins. The bias is reset by hand afterwards because
    // waveSpotScript does not set it, and it would otherwise leak into later draws.
    device->SetRenderState(D3DRS_DEPTHBIAS, DepthBiasWord(0.0001f));
    DrawGlint(*sea, surface.vertexBuffer, surface.indexBuffer, surface.vertexCount,
              static_cast<uint32_t>(surface.indexCount));
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
}

void Z9WaveSpot::DrawGlint(const C4VertexObject& owner, IDirect3DVertexBuffer9* vertices,
                           IDirect3DIndexBuffer9* indices, uint32_t vertexCount, uint32_t faceCount) {
    if (!vertices || !indices) return;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    D3DXMATRIX worldRows = owner.world;
    D3DXMATRIX worldT;
    D3DXMatrixTranspose(&worldT, &owner.world);
    device->SetVertexShaderConstantF(8, &worldRows.m[0][0], 4);
    device->SetVertexShaderConstantF(12, &worldT.m[0][0], 4);
    // Only three rows go to c16; a fourth would land in c19 and overwrite the eye position set by
    // GlintPass.
    device->SetVertexShaderConstantF(16, &worldT.m[0][0], 3);
    device->SetVertexShaderConstantF(0, &owner.worldViewProjT.m[0][0], 4);
    device->SetVertexShaderConstantF(4, &owner.worldViewT.m[0][0], 4);
    w->vbServer->SetStream(0, vertices, sizeof(MeshVertex), 1);
    w->vbServer->SetIndices(indices, 1);
    DWORD passes = 0;
    FATAL_CHECK(device->ValidateDevice(&passes));
    FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, faceCount));
}

int Z9WaveSpot::Render() {
    if (!GlitterOn() || !targetTextures[0]) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[2], shaders[3], declarations[2]);
    device->SetTexture(0, targetTextures[0]);
    float taps[kStarTaps][4];
    StarTaps(targetWidth, targetHeight, taps);
    device->SetPixelShaderConstantF(1, &taps[0][0], kStarTaps);
    // The quad lies at depth 0; the alpha test keeps its depth to the glitter's own pixels, so
    // what is drawn after the glitter is hidden only where a glint shines.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawQuad();
    // waveSpotScript names neither the depth function nor the alpha test, so both are set back
    // here; otherwise later draws would inherit a depth test that always passes.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    return 0;
}
