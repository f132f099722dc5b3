// The saver's settings as the engine's tests set them (the real ones belong to the saver).
#include "saver_fakes.h"

#include <cstdio>

#include "C8MenuData.h"
#include "CParameter.h"
#include "DeviceSettingsDialog.h"

namespace fakes {
D3DXVECTOR3 sunDirection(0, -0.5f, 0.866f);
D3DXVECTOR4 horizonColor(0.6235f, 1.0471f, 1.9647f, 2.0f);
}  // namespace fakes

D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out) {
    *out = fakes::sunDirection;
    return out;
}

D3DXVECTOR4 GetHorizonColor() { return fakes::horizonColor; }

// The saver's device answers, as the shell's tests need them.
namespace fakes {
HRESULT pixelShader20Result = 0;
int32_t advancedMode = 0;
int32_t emergencySaves = 0;
int32_t defaultStateCalls = 0;
}  // namespace fakes

HRESULT CheckPixelShader20() { return fakes::pixelShader20Result; }
void SetDefaultDeviceStates() { ++fakes::defaultStateCalls; }
void GetWindowNames(char* title, char* className) {
    std::snprintf(title, 256, "Z9 Engine Brine Tide");
    std::snprintf(className, 256, "Z9_Engine_KZ1_CLASS");
}
int32_t SaveEmergencySettings() {
    ++fakes::emergencySaves;
    return 0;
}
int32_t ReadAdvancedMode() { return fakes::advancedMode; }
