// The surfer's AI state as the surfer and the referee see it: one Update a frame that returns
// the state to switch to, the kind, and the flags the referee reads and sets through the
// surfer's queries. The states themselves fill in Update and move the surfer.
#pragma once

#include <cstdint>

class C7Surfer;
class Z9WaveForm;

class SurferAI {
   public:
    enum Kind : int32_t { kRiding = 1, kTakeOff = 2, kPaddle = 3, kGiveUp = 4 };

    explicit SurferAI(int32_t kind_) : kind(kind_) {}
    virtual ~SurferAI() = default;
    SurferAI(const SurferAI&) = delete;
    SurferAI& operator=(const SurferAI&) = delete;

    // The state to switch to (a new object the surfer then owns), or null to stay in this one.
    virtual SurferAI* Update(float now, float prev, C7Surfer* surfer) = 0;

    // Turns `heading` towards (tx, tz) from (x, z), the unit direction pushed by (bx, bz), at up to
    // 6 (now - prev) of the difference; 1 when already within `radius` (nothing changed), else 0.
    // A push that cancels the direction leaves the heading as it was.
    int32_t SteerToward(float now, float prev, float tx, float tz, float x, float z, float radius, float bx,
                        float bz);

    float heading = 0.0f;
    float speed = 0.0f;  // riding: the board's speed, which drives the board spray
    float turn = 0.0f;
    int32_t kind;
    Z9WaveForm* wave = nullptr;  // paddle: the target wave; riding and take-off: the wave ridden
    int32_t go = 0;              // paddle: the referee gave it a wave
    int32_t phase = 0;           // paddle: 2 = waiting at the line-up
    int32_t committed = 0;       // paddle: paddling for a wave
    int32_t abort = 0;           // riding and take-off: the referee makes it leave the wave
};
