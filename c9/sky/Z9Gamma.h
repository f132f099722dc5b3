// The gamma flash: the display's ramp lifted towards white by a trigger and faded back to the
// identity over three seconds; the ramp reaches the device only on frames where it changed.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C3Object.h"

class Z9Gamma : public C3Object {
   public:
    static constexpr float kFlashSeconds = 3.0f;

    Z9Gamma();

    // Keeps the device's ramp as found on the first restore, and fills the normal ramp.
    int RestoreDeviceObjects() override;
    // Gives the device back the ramp it had before the first flash.
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    void Trigger(float time, float level);
    // p = 255 is the identity ramp; above it the dark end rises, 512 makes every entry white.
    void BuildRamp(int32_t p);

    D3DGAMMARAMP ramp;
    int32_t dirty = 0;
    float level = 0.0f;
    float flash = 0.0f;
    float start = -10.0f;
    // The device's ramp before this object sent any, and whether one was sent since.
    D3DGAMMARAMP originalRamp;
    int32_t haveOriginal = 0;
    int32_t sent = 0;
};

// The scene's gamma flash, set by the scene assembly.
extern Z9Gamma* CurrentGamma;
