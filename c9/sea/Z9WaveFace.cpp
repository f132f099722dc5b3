// The sea surface: wave slots and sets, the crest sprays, the water height, and the drawing of
// the waves and the flat sea with one shader pair.
#include "Z9WaveFace.h"

#include <Assets.h>

#include <cmath>
#include <cstring>
#include <new>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "C8NormalGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshVertex.h"
#include "StaticMeshes.h"
#include "TextureCache.h"
#include "WaveSetGenerator.h"
#include "Z9VolumeFog.h"
#include "Z9WaveForm.h"

Z9WaveFace* CurrentSea = nullptr;

namespace {

constexpr D3DVERTEXELEMENT9 kSeaDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kSeaShaders[] = {
    {2, kSeaDeclaration, WaveFaceVertexShaderAsset.stream, WaveFaceVertexShaderAssetSize},
    {4, kSeaDeclaration, WaveFacePixelShaderAsset.stream, WaveFacePixelShaderAssetSize},
    {4, kSeaDeclaration, WaveFaceWhiteShaderAsset.stream, WaveFaceWhiteShaderAssetSize},
};

// Z write on, added onto what lies behind weighted by the sea's alpha, no fog, back faces culled;
// the fog colour is filled at start-up.
StateBlockScript seaScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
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
    D3DCULL_CCW,
    -1,
};

// The first surfer riding or taking off moves the sea's drawing behind the surfer's fork; no
// surfer exists yet, so the sea always draws in its own place.
bool FirstSurferIsOnWave() { return false; }

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

}  // namespace

Z9WaveFace::Z9WaveFace() {
    SetName("Z9WaveFace");
    flags |= alwaysVisible;
    useStrips = 0;
    AddMeshRecord(&SeaMeshRecord);
    shaderTable = kSeaShaders;
    shaderCount = 3;
    seaScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    stateBlockScript = seaScript;
}

Z9WaveFace::~Z9WaveFace() { delete setGenerator; }

void Z9WaveFace::RegisterFogMember(Z9WaveForm* wave) {
    // A full fog logs "VIRU Max Fog Objects\n" and leaves the wave out.
    if (CurrentSceneFog) CurrentSceneFog->AddFogVolume(wave);
}

int Z9WaveFace::InitDeviceObjects() {
    // Runs again after every device change: the waves made the first time stay in the world and
    // in the fog, so only empty slots get a wave.
    for (Z9WaveForm*& wave : waves) {
        if (wave) continue;
        wave = new (std::nothrow) Z9WaveForm;
        if (!wave) continue;
        CurrentApp->world->AddChild(wave);
        RegisterFogMember(wave);
    }
    C4VertexObject::InitDeviceObjects();
    if (!setGenerator) setGenerator = new (std::nothrow) WaveSetGenerator;
    return 0;
}

int Z9WaveFace::RestoreDeviceObjects() {
    int hr = C4VertexObject::RestoreDeviceObjects();
    if (hr) return hr;
    IDirect3DDevice9* device = CurrentApp->device;
    hr = CreateCubeTextureFromAsset(device, SeaEnvironmentAsset.stream, SeaEnvironmentAssetSize, &envCube);
    if (FATAL_CHECK(hr)) return hr;
    const MeshRecord& sea = meshRecords[0];
    void* locked = nullptr;
    hr = sea.vertexBuffer->Lock(0, 0, &locked, 0);
    if (FATAL_CHECK(hr)) return hr;
    // The write-only buffer is filled from the mesh's own array, with the texture coordinates set.
    const auto* source = static_cast<const MeshVertex*>(sea.vertices);
    auto* target = static_cast<MeshVertex*>(locked);
    for (uint32_t i = 0; i < sea.vertexCount; ++i) {
        MeshVertex v = source[i];
        v.u = v.position.x / 3.0f;
        v.v = v.position.z / 3.0f;
        target[i] = v;
    }
    sea.vertexBuffer->Unlock();
    return 0;
}

int Z9WaveFace::InvalidateDeviceObjects() {
    if (envCube) envCube->Release();
    envCube = nullptr;
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

int Z9WaveFace::DeleteDeviceObjects() {
    delete setGenerator;
    setGenerator = nullptr;
    C4VertexObject::DeleteDeviceObjects();
    return 0;
}

void Z9WaveFace::Update(float now, float prev) {
    if (setGenerator) setGenerator->Update(now, prev, this);
    C4VertexObject::Update(now, prev);
    PlaceAllCrestSprays(now);
}

void Z9WaveFace::PlaceAllCrestSprays(float now) {
    if (!waveSprays || GetSetting(SettingId::WaveSpray) == 0) return;
    for (Z9WaveForm* wave : waves)
        if (wave && wave->active) wave->PlaceCrestSprays(now);
}

float Z9WaveFace::DepthBiasStep(float eyeY) { return 0.0001f / std::fmax(std::fabs(eyeY), 1.0f); }

void Z9WaveFace::DrawMesh(const C4VertexObject& owner, IDirect3DVertexBuffer9* vertices,
                          IDirect3DIndexBuffer9* indices, uint32_t vertexCount, uint32_t faceCount,
                          float bias) {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    D3DXMATRIX worldRows = owner.world;
    device->SetVertexShaderConstantF(8, &worldRows.m[0][0], 4);
    device->SetVertexShaderConstantF(12, &owner.worldT.m[0][0], 4);
    device->SetVertexShaderConstantF(16, &owner.worldT.m[0][0], 3);
    device->SetVertexShaderConstantF(0, &owner.worldViewProjT.m[0][0], 4);
    device->SetVertexShaderConstantF(4, &owner.worldViewT.m[0][0], 4);
    w->vbServer->SetStream(0, vertices, sizeof(MeshVertex), 1);
    w->vbServer->SetIndices(indices, 1);
    DWORD passes = 0;
    FATAL_CHECK(device->ValidateDevice(&passes));
    device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(bias));
    FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, faceCount));
}

int Z9WaveFace::Render() {
    const bool forwardedCall = (flags & forwarded) != 0;
    if (FirstSurferIsOnWave() != forwardedCall) return 0;
    C3World* w = CurrentApp->world;
    IDirect3DDevice9* device = CurrentApp->device;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);

    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    const float c20[4] = {0.5f, 50.0f, 0.020408163f, 0};
    const float c19[4] = {eye.x, eye.y, eye.z, 1.0f};
    const float c21[4] = {0, 0, 0, 10.0f};
    device->SetVertexShaderConstantF(20, c20, 1);
    device->SetVertexShaderConstantF(19, c19, 1);
    device->SetVertexShaderConstantF(21, c21, 1);

    IDirect3DTexture9* bump =
        normalGenerator && normalGenerator->GetTexture() ? normalGenerator->GetTexture() : textures[0];
    device->SetTexture(0, bump);
    device->SetTexture(1, envCube);

    const float step = DepthBiasStep(eye.y);
    float bias = 0;
    if (eye.y < 0) {
        // Under water the waves are not drawn and the sea is seen from below as well.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    } else {
        for (Z9WaveForm* wave : waves) {
            if (!wave || !wave->active || !wave->vertexBuffer) continue;
            const MeshRecord& strip = wave->meshRecords[0];
            DrawMesh(*wave, wave->vertexBuffer, strip.indexBuffer, strip.vertexCount,
                     static_cast<uint32_t>(strip.indexCount), bias);
            bias += step;
        }
    }
    const MeshRecord& sea = meshRecords[0];
    DrawMesh(*this, sea.vertexBuffer, sea.indexBuffer, sea.vertexCount, static_cast<uint32_t>(sea.indexCount),
             bias);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    return 0;
}

D3DXVECTOR3* Z9WaveFace::SeaBasePoint(D3DXVECTOR3* out, const D3DXVECTOR3& p, float) {
    *out = p;
    return out;
}

void Z9WaveFace::GetWaterHeight(D3DXVECTOR3* p, D3DXVECTOR3* normal, float time) {
    if (normal) *normal = D3DXVECTOR3(0, 1, 0);
    const D3DXVECTOR3 flat(p->x, 0, p->z);
    float height = 0;
    for (Z9WaveForm* wave : waves) {
        if (!wave || !wave->active) continue;
        D3DXVECTOR3 q, n;
        wave->ApplyWaveProfileAt(&q, flat, &n);
        height += q.y;
        // Only a face turns the normal; flat water and the back slope keep it vertical.
        const D3DXVECTOR3 offset = flat - wave->position;
        if (normal && wave->GetFaceSlope(q.x, D3DXVec3Dot(&offset, &wave->direction)) != 0) *normal = n;
    }
    height += position.y;
    D3DXVECTOR3 base;
    height += SeaBasePoint(&base, flat, time)->y;
    p->y = height;
}
