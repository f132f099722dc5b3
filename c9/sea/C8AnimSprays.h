// The wave spray: the pool every breaking wave's crest generators feed. Its particles fly free,
// bounce on the water and fade over three seconds in squares that grow with their age.
#pragma once

#include "C8Sprays.h"

class C8AnimSprays : public C8Sprays {
   public:
    static constexpr float kNearLimit = 2.0f;
    static constexpr int kTraceLine = 18;

    C8AnimSprays();

    // The particles' steps, then this frame's squares, then the drawable base's step.
    void Update(float now, float prev) override;
    int Render() override;

    void BuildWaveSprayVertices(float now);
    // (animation, brightness, side) of a particle at a time.
    static D3DXVECTOR3 WaveSprayShape(const SprayParticle& p, float now);

    // The animation volume's texture field; read at every draw, since that object replaces it.
    IDirect3DVolumeTexture9** volumeTexture = nullptr;
};
