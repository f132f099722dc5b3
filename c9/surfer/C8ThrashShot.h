// The slow-motion shot: slows the scene clock for ThrashDuration seconds of real time when the
// riding state reaches a waypoint with a shot, optionally switching to the orbiting view, and
// restores clock and camera afterwards.
//
// Requests are taken in the Update of the frame they were made in and cleared there. It runs on
// the scene clock, so its own time slows while a shot runs.
#pragma once

#include <cstdint>

#include "C3Object.h"

// Scene clock rates by ThrashSpeed: 1/2, 1/4, 1/8, 1/16 and 0.03.
inline constexpr float SlowRateTable[5] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03f};
// The rate for a stored ThrashSpeed; values past the table take its last entry.
float SlowRateFor(uint32_t thrashSpeed);

class C8ThrashShot : public C3Object {
   public:
    // The orbiting view shown during a shot.
    static constexpr int32_t kOrbitCamera = 5;

    C8ThrashShot();
    void Update(float now, float prev) override;
    void RequestStart() { startRequest = 1; }
    void RequestStop() { stopRequest = 1; }

    float startTime = -10.0f;
    int32_t startRequest = 0;
    int32_t stopRequest = 0;
    int32_t running = 0;
    int32_t savedCamera = 0;
    float savedRate = 1.0f;
    float slowRate = 1.0f;

   private:
    void Start(float now);
    void Stop();
};

extern C8ThrashShot* CurrentThrashShot;
