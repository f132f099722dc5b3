// The gamma flash's ramp, its fade and its hand-over to the device.
#include "Z9Gamma.h"

#include <cmath>

#include "CParameter.h"

// Brightens the screen for a short flash through the device's gamma ramp. Trigger stores the start
// and strength, Update rebuilds the ramp and marks it dirty, and Render sends it only then.
// InvalidateDeviceObjects puts the saved ramp back if one was sent.
Z9Gamma* CurrentGamma = nullptr;

Z9Gamma::Z9Gamma() {
    SetName("Z9Gamma");
    flags |= alwaysVisible;
    BuildRamp(255);
    originalRamp = ramp;
}

// Above 256 the top stays at 65535 while dark entries rise: p = 384 lifts entry 0 to 65535 - 128 *
// 255 = 32895.
void Z9Gamma::BuildRamp(int32_t p) {
    for (int i = 0; i < 256; ++i) {
        int32_t value;
        if (p == 255)
            value = 257 * i;  // the identity: 255 * i would leave the top at 65025, a little dark
        else if (p < 256)
            value = p * i;
        else
            value = 65535 - (512 - p) * (255 - i);
        if (value < 0) value = 0;
        if (value > 65535) value = 65535;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(value);
    }
}

int Z9Gamma::RestoreDeviceObjects() {
    // Read once, so a later restore cannot save a flash ramp as the original.
    if (!haveOriginal && CurrentApp && CurrentApp->device) {
        CurrentApp->device->GetGammaRamp(0, &originalRamp);
        haveOriginal = 1;
    }
    BuildRamp(255);
    return 0;
}

int Z9Gamma::InvalidateDeviceObjects() {
    if (sent && haveOriginal && CurrentApp && CurrentApp->device) {
        CurrentApp->device->SetGammaRamp(0, D3DSGR_CALIBRATE, &originalRamp);
        sent = 0;
    }
    BuildRamp(255);
    return 0;
}

void Z9Gamma::Trigger(float time, float lvl) {
    start = time;
    level = lvl;
}

void Z9Gamma::Update(float now, float) {
    const float d = now - start;
    if (d < kFlashSeconds) {
        float f = 1.0f - d / kFlashSeconds;
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        flash = f;
        // Level 1 at half fade gives 1.5 * 255, cut to 382.
        BuildRamp(static_cast<int32_t>((f * level + 1.0f) * 255.0f));
        dirty = 1;
    } else if (flash > 0) {
        BuildRamp(255);
        dirty = 1;
        flash = 0;
    }
}

int Z9Gamma::Render() {
    if (!dirty) return 0;
    CurrentApp->device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    sent = 1;
    dirty = 0;
    return 0;
}
