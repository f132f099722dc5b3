// A camera at a place of the test's choosing, looking at a fixed point: scene frame tests put it
// in CurrentCamera's stead to look at one object.
#pragma once

#include "C3Camera.h"

class PlacedCamera : public C3Camera {
   public:
    D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override {
        *out = target;
        return out;
    }
    D3DXVECTOR3 target{0, 0, 0};
};
