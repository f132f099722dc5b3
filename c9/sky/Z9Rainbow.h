// The rainbow: a small billboard above the wave near the surfer, shown for 2 seconds of scene
// time after the riding state triggers it.
#pragma once

#include "C4VertexObject.h"

class Z9Rainbow : public C4VertexObject {
   public:
    static constexpr float kShowSeconds = 2.0f;

    Z9Rainbow();
    // Starts a show at `point` unless one started less than 2 seconds before `time`.
    void Trigger(float time, const D3DXVECTOR3& point);

    float start = -10.0f;  // scene time of the last accepted trigger
};

extern Z9Rainbow* CurrentRainbow;
