// The paddle state: paddles out to the line-up spot, waits there apart from the others and facing
// out to sea, and paddles for the wave the referee gives it until it can take off.
//
// The referee writes `wave`, `go`, `committed` and `phase` through the surfer's queries, in its own
// Update between two of the surfer's.
#pragma once

#include "MotionTrack.h"
#include "SurferAI.h"

// The paddling movements, in the order travel, arrival, waiting, go, near-wave; frames at 30 a second.
inline constexpr AnimClip PaddleClips[5] = {
    {500, 580, 0.5f, 1, nullptr, 0.0f}, {250, 320, 0.1f, 1, nullptr, 0.0f},
    {320, 330, 0.5f, 1, nullptr, 0.0f}, {330, 400, 0.1f, 1, nullptr, 0.0f},
    {50, 200, 0.2f, 1, nullptr, 0.0f},
};
enum PaddleClip : int { kTravelClip = 0, kArrivalClip = 1, kWaitingClip = 2, kGoClip = 3, kNearWaveClip = 4 };

class PaddleAI : public SurferAI {
   public:
    enum Phase : int32_t { kPaddlingOut = 0, kArrived = 1, kWaiting = 2, kGoing = 3, kPaddlingForWave = 4 };
    // How close the wave's line may come, along its travel, before the surfer takes off anyway.
    static constexpr float kTakeOffReach = 1.5f;

    PaddleAI();
    SurferAI* Update(float now, float prev, C7Surfer* surfer) override;

    // The surfer's distance ahead of the nearest active wave along its travel; 100 for none.
    float NearestWaveAhead(C7Surfer* surfer);
    // While waiting: drifts towards world (0, 0) and away from the others, turning to face out.
    void SeparateWaiting(float now, float prev, C7Surfer* surfer);

    int32_t clipFlag = 0;  // the near-wave clip was the last one queued
    float worldX = 0.0f, worldZ = 0.0f;
    // The wave's line as the last update saw it: his signed distance ahead of `aheadOf` along its
    // travel. A long frame can carry the line past him from beyond the reach on one side to beyond
    // it on the other; that crossing reaches him too.
    const Z9WaveForm* aheadOf = nullptr;
    float lastAhead = 0.0f;

   private:
    void QueueNextClip(float now, C7Surfer* surfer);
};
