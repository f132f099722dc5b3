// Spray particle pools: a fixed ring of particles that fly, fall and bounce on the sea, turned
// every frame into camera-facing squares in one dynamic buffer and drawn as one triangle strip.
//
// Only the two kinds (wave and surfer sprays) are made; they supply the particle record, the
// per-frame step and the volume texture. Device steps: InitDeviceObjects makes the particles
// (and the square array again after a DeleteDeviceObjects); RestoreDeviceObjects makes the
// dynamic buffer, InvalidateDeviceObjects releases it; DeleteDeviceObjects frees the particles
// and the square array, so a device change starts with an empty pool.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8Sprays;
class Z9WaveFace;

// One particle. `alive` 0 is dead; the surfer kind uses 2 for riding the wave.
class SprayParticle {
   public:
    virtual ~SprayParticle() = default;
    void Spawn(const D3DXVECTOR3& at, const D3DXVECTOR3& launch, float birth, float lifeTime);
    // Free flight: gravity, then a bounce where the particle has gone under the water.
    virtual void Update(float now, float prev);

    D3DXVECTOR3 velocity{0, 0, 0};
    float life = 0;
    float birthTime = 0;
    D3DXVECTOR3 position{0, 0, 0};
    int32_t alive = 0;
    C8Sprays* owner = nullptr;
    float phase = 0;
    int32_t index = 0;
};

// The vertex of a square: the particle's place in all six, its shape and the corner.
struct SprayVertex {
    D3DXVECTOR3 position;
    // x: animation coordinate, y: brightness factor, z: side length.
    D3DXVECTOR3 shape;
    float u, v;
};
static_assert(sizeof(SprayVertex) == 32);

class C8Sprays : public C4VertexObject {
   public:
    static constexpr int kParticleCount = 3000;
    static constexpr int kVerticesPerParticle = 6;
    static constexpr uint32_t kBufferBytes = kParticleCount * kVerticesPerParticle * sizeof(SprayVertex);
    static constexpr float kGravity = 1.0f;

    C8Sprays();
    ~C8Sprays() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;

    // Spawns up to `count` particles in dead slots, searching on from the last one spawned;
    // how many were spawned (a full pool drops the rest).
    int32_t Emit(const D3DXVECTOR3& at, const D3DXVECTOR3& launch, int32_t count, float birth,
                 float lifeTime);
    // Appends the six vertices of a particle's square; false when the array is full or missing.
    bool WriteSquare(const SprayParticle& p, const D3DXVECTOR3& shape);
    // True when the point lies on the outer side of all four side planes of the current camera.
    static bool BehindCamera(const D3DXVECTOR3& fromEye);
    // The frame's squares with the pool's state block and shaders, stage 0 holding `texture`.
    int DrawSprays(IDirect3DBaseTexture9* texture);

    uint16_t drawnCount = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    int32_t lastEmitted = 0;
    SprayParticle* particles[kParticleCount] = {};
    SprayVertex* vertices = nullptr;
    int32_t aliveCount = 0;
    Z9WaveFace* sea = nullptr;

   protected:
    // The kind's particle record.
    virtual SprayParticle* NewParticle();
    // Every particle's step in slot order.
    void UpdateParticles(float now, float prev);

   private:
    void FreeParticles();
};
