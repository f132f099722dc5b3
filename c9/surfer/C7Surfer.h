// A stand-in for the skinned surfer: the interface the scene camera reads (position, world and
// the eye matrix), until the real surfer takes its place.
#pragma once

#include "C3Object.h"

class C7Surfer : public C3Move {
public:
    explicit C7Surfer(int surferNumber) { (void)surferNumber; }
    // The surfer's eye frame in world space; the stand-in has no model, so its world matrix.
    D3DXMATRIX* GetEyeMatrix(D3DXMATRIX* out) {
        *out = world;
        return out;
    }
};
