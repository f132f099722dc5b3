// The take-off state: turns the surfer onto the wave while the paddling clip plays, then stands
// him up in 0.7 s of scene time and hands over to riding, or to giving up when the referee aborts.
#pragma once

#include "SurferAI.h"

class PaddleAI;

class TakeOffAI : public SurferAI {
   public:
    enum Phase : int32_t { kTurning = 0, kStandingUp = 2 };
    static constexpr float kStandUpSeconds = 0.7f;

    TakeOffAI();
    // Takes over the paddle state's wave and place, its heading turned into the wave's frame.
    void Init(PaddleAI* paddle);
    SurferAI* Update(float now, float prev, C7Surfer* surfer) override;
    // 1 once standing up is complete.
    int32_t TakeOffStep(float now, float prev, C7Surfer* surfer);

    float u = 0.0f, v = 0.0f;
    float phaseTime = 0.0f;  // scene time at which standing up began
};
