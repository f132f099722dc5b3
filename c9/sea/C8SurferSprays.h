// The surfer's spray: the pool the board's generators feed. Its particles fly until they touch
// the water; while the surfer is on a wave they then ride its face, sliding back across it, for
// the rest of their life, and otherwise die there.
#pragma once

#include "C8Sprays.h"

class Z9WaveForm;

// `alive`: 0 dead, 1 free flight, 2 riding the wave.
class SurferSprayParticle : public SprayParticle {
   public:
    static constexpr int32_t kFlying = 1;
    static constexpr int32_t kRiding = 2;
    // Below this wave coordinate a riding particle has slid off the back of the face.
    static constexpr float kLowestRide = -2.0420351f;

    void Update(float now, float prev) override;

    // Its place on the wave as WorldToWaveLocal gives it; set when it lands.
    D3DXVECTOR3 waveCoords{0, 0, 0};
    float size = 0;
    float alpha = 0;

   private:
    void Fly(float now, float dt);
    void Ride(float now, float dt);
};

class C8SurferSprays : public C8Sprays {
   public:
    static constexpr int kTraceLine = 16;

    C8SurferSprays();

    void Update(float now, float prev) override;
    int Render() override;

    void BuildSurferSprayVertices(float now);

    // The animation volume's texture field; read at every draw.
    IDirect3DVolumeTexture9** volumeTexture = nullptr;
    // The wave the surfer rides, or null; set and cleared by the surfer's AI.
    Z9WaveForm* currentWave = nullptr;

   protected:
    SprayParticle* NewParticle() override;
};
