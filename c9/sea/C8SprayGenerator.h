// A spray emitter: a place, a launch direction and speed and a rate that its owner tunes every
// frame. Only the fields its owners set exist so far; the emission into a pool comes with the pools.
#pragma once

#include "C3Object.h"

class C8Sprays;

class C8SprayGenerator : public C3Object {
   public:
    C8SprayGenerator();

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
