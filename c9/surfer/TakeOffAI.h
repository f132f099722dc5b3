// The take-off state: turns the surfer onto the wave while the paddling clip plays, then stands
// him up in 0.7 s of scene time and hands over to riding, or to giving up when the referee aborts.
#pragma once

#include <limits>

#include "SurferAI.h"

class PaddleAI;

class TakeOffAI : public SurferAI {
   public:
    enum Phase : int32_t { kTurning = 0, kStandingUp = 2 };
    static constexpr float kStandUpSeconds = 0.7f;
    // The turn holds the speed at 0.7 plus one step of the face's pull, which stays near 0.7 only
    // for short steps: a longer frame runs as sub-steps of at most this many scene seconds.
    static constexpr float kMaxSubStep = 1.0f / 30;
    // A frame is split into at most this many sub-steps.
    static constexpr int kMaxSubSteps = 2000;

    TakeOffAI();
    // Takes over the paddle state's wave and place, its heading turned into the wave's frame.
    void Init(PaddleAI* paddle);
    SurferAI* Update(float now, float prev, C7Surfer* surfer) override;
    // 1 once standing up is complete.
    int32_t TakeOffStep(float now, float prev, C7Surfer* surfer);
    // The number of sub-steps a frame of `dt` scene seconds runs as.
    static int SubSteps(float dt);

    float u = 0.0f, v = 0.0f;
    float phaseTime = 0.0f;  // scene time at which standing up began
    // Where a stand-up that ended within a long frame stopped the motion; NaN until then.
    float stoppedAt = std::numeric_limits<float>::quiet_NaN();

   private:
    // The face's pull on the speed and the motion over one sub-step, and the surfer's place.
    void Glide(float now, float prev, C7Surfer* surfer);
};
