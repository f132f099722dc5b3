// The orbit carrier: circles the followed surfer at the camera distance, carrying the eye of the
// orbit camera types.
#pragma once

#include "C3Object.h"

class C8Satelitte : public C3Move {
public:
    C8Satelitte();
    // Half a radian a second about the target, in its horizontal plane; nothing without a target.
    void Update(float now, float prev) override;

    C3Object* target = nullptr;
};
