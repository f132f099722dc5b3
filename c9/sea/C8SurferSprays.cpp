// The surfer's spray: flight to the water, the ride on the wave's face, and the squares.
#include "C8SurferSprays.h"

#include <Assets.h>

#include <algorithm>
#include <new>

#include "C3Camera.h"
#include "C7TexturePanel.h"
#include "SceneGlobals.h"
#include "SprayShaders.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

namespace {

constinit const ShaderDescriptor kSurferSprayShaders[] = {
    {2, kSprayDeclaration, SpraysVertexShaderAsset.stream, SpraysVertexShaderAssetSize},
    {4, kSprayDeclaration, SpraysPixelShaderAsset.stream, SpraysPixelShaderAssetSize},
};
// Static storage, because stateBlockScript keeps pointing at it after the constructor has filled
// it.
StateBlockScript surferSprayScript[kSprayScriptWords];

}  // namespace

// Spawn sets alive to 1, which is kFlying; Fly may change it to kRiding, and either step can end
// it at 0. Dead particles are left untouched.
void SurferSprayParticle::Update(float now, float prev) {
    const float dt = now - prev;
    if (alive == kFlying)
        Fly(now, dt);
    else if (alive == kRiding)
        Ride(now, dt);
}

void SurferSprayParticle::Fly(float now, float dt) {
    phase += 20.0f * dt;
    if (birthTime + life < now) {
        alive = 0;
        return;
    }
    auto* pool = static_cast<C8SurferSprays*>(owner);
    D3DXVECTOR3 water(position.x, 0, position.z), n;
    const bool hasSea = pool && pool->sea;
    if (hasSea) pool->sea->GetWaterHeight(&water, &n, now);
    // The test uses the position left by the previous step. A particle that lands is not moved in
    // this frame, but still gets its size and alpha below, and starts to ride in the next one.
    if (hasSea && position.y < water.y) {
        // Landed: onto the wave the surfer rides, else into the water.
        if (pool->currentWave) {
            waveCoords = pool->currentWave->WorldToWaveLocal(water);
            alive = kRiding;
        } else {
            alive = 0;
        }
    } else {
        velocity.y -= C8Sprays::kGravity * dt;
        position += velocity * dt;
    }
    const float a = std::max(now - birthTime, 0.0f);
    size = 0.2f + 0.8f * a;
    // At age 2, t is 0.5, which gives alpha 0.02 beside a size of 1.8; from age 3 on the alpha is
    // zero however long the life.
    const float t = std::clamp((3.0f - a) * 0.5f, 0.0f, 1.0f);
    alpha = (a < 1.0f ? (1.0f - a) * t * 3.0f : t) * 0.04f;
}

void SurferSprayParticle::Ride(float now, float dt) {
    phase += 20.0f * dt;
    if (birthTime + life < now) {
        alive = 0;
        return;
    }
    // The coordinate falls by 0.5 a second, so a landing at 0 reaches kLowestRide after about 4.1
    // seconds, unless the life ends first.
    const float v = waveCoords.z - 0.5f * dt;
    waveCoords.z = v;
    if (v < kLowestRide) {
        alive = 0;
        return;
    }
    auto* pool = static_cast<C8SurferSprays*>(owner);
    // With no current wave the particle keeps its last place while its coordinate and life run on.
    if (pool && pool->currentWave)
        position = pool->currentWave->GetWavePoint(waveCoords.x, v, now) + D3DXVECTOR3(0, 0.1f, 0.2f);
    const float a = std::max(now - birthTime, 0.0f);
    // Age counts from birth, not from landing. With life 2 the factor is 1 until age 1.3, then
    // falls to 0.3 at age 2, so alpha goes from 0.08 to 0.024.
    alpha = std::clamp(life - a + 0.3f, 0.0f, 1.0f) * 0.08f;
    size = 0.3f + 0.05f * a;
}

C8SurferSprays::C8SurferSprays() {
    SetName("C8SurferSprays");
    FillSprayScript(surferSprayScript);
    stateBlockScript = surferSprayScript;
    shaderTable = kSurferSprayShaders;
    shaderCount = 2;
}

// The casts to SurferSprayParticle in this pool rely on this override.
SprayParticle* C8SurferSprays::NewParticle() { return new (std::nothrow) SurferSprayParticle; }

void C8SurferSprays::Update(float now, float prev) {
    // The steps come first because Spawn does not set size or alpha; Fly fills them before the
    // squares read them.
    UpdateParticles(now, prev);
    BuildSurferSprayVertices(now);
    C4VertexObject::Update(now, prev);
}

int C8SurferSprays::Render() { return DrawSprays(volumeTexture ? *volumeTexture : nullptr); }

void C8SurferSprays::BuildSurferSprayVertices(float) {
    drawnCount = 0;
    aliveCount = 0;
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    for (const SprayParticle* p : particles) {
        if (!p || !p->alive) continue;
        ++aliveCount;
        if (BehindCamera(p->position - eye)) continue;
        const auto* s = static_cast<const SurferSprayParticle*>(p);
        WriteSquare(*p, D3DXVECTOR3(p->phase * 0.02f, s->alpha, s->size));
    }
    if (C7TexturePanel* line = TextLines[kTraceLine])
        line->Printf("Spray Render %d / Life %d", int(drawnCount), int(aliveCount));
}
