// The give-up state: the surfer drifts back over the wave while six clips play, then paddles
// again from where he is.
#pragma once

#include "MotionTrack.h"
#include "SurferAI.h"

inline constexpr AnimClip GiveUpClips[6] = {
    {250, 320, 0.1f, 1, nullptr, 0.0f}, {320, 330, 0.5f, 1, nullptr, 0.0f},
    {320, 330, 0.5f, 1, nullptr, 0.0f}, {320, 330, 0.5f, 1, nullptr, 0.0f},
    {320, 330, 0.5f, 1, nullptr, 0.0f}, {330, 400, 0.1f, 1, nullptr, 0.0f},
};

class BailOutAI : public SurferAI {
   public:
    static constexpr float kGiveUpSeconds = 6.0f;
    // How far behind the crest (-1.8 pi) the drift may take the surfer before he paddles again.
    static constexpr float kBehindCrest = -5.6548667f;

    BailOutAI();
    int32_t Init(float u, float v, float heading, float slope, float now, Z9WaveForm* wave);
    SurferAI* Update(float now, float prev, C7Surfer* surfer) override;

    float startTime = 0.0f;
    float u = 0.0f, v = 0.0f;
    int32_t clipsQueued = 0;
    float roll = 0.0f;
};
