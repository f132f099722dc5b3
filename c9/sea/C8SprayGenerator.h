// A spray emitter: a place, a launch direction and speed and a rate that its owner tunes every
// frame. It emits into its pool on the scene clock and draws nothing.
#pragma once

#include "C3Object.h"

class C8Sprays;

class C8SprayGenerator : public C3Object {
   public:
    C8SprayGenerator();

    // Emits the frame's whole particles (the fraction is carried to the next frame), each with
    // its own spread of the launch velocity, along the path since the last emitting frame when
    // `interpolate` is set.
    void Update(float now, float prev) override;

    D3DXVECTOR3 launchDirection{0, 0, 0};
    float emissionRate = 0.0f;
    float launchSpeed = 1.0f;
    float particleLife = 2.0f;
    float spread = 0.1f;
    float carry = 0.0f;
    D3DXVECTOR3 lastPosition{0, 0, 0};
    int32_t interpolate = 0;
    // Where the particles go; set by the owner, never owned.
    C8Sprays* pool = nullptr;
};
