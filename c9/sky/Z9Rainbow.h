// The rainbow: a small billboard above the wave near the surfer, shown for 2 seconds of scene
// time after the riding state triggers it, added to the main pass with the sun behind the eye.
#pragma once

#include "C4VertexObject.h"
#include "Z9SquareShader.h"

class Z9Rainbow : public C4VertexObject {
   public:
    static constexpr float kShowSeconds = 2.0f;
    static constexpr float kPeakAlpha = 0.7f;
    static constexpr float kSize = 4.0f;  // view units across

    Z9Rainbow();
    ~Z9Rainbow() override;
    // Starts a show at `point` unless one started less than 2 seconds before `time`.
    void Trigger(float time, const D3DXVECTOR3& point);

    // The quad's buffer, then the base's.
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    // The show's envelope times the sun's view factor, then the base's.
    void Update(float now, float prev) override;
    // Adds the billboard with the texture factor's alpha; with alpha 0 it adds nothing.
    int Render() override;
    // Frees the quad, then the base's.
    int FinalCleanup() override;

    Z9SquareShader* quad = nullptr;
    float start = -10.0f;  // scene time of the last accepted trigger
    float alpha = 0.0f;    // 0..0.7, recomputed every frame
};

extern Z9Rainbow* CurrentRainbow;
