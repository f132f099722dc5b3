// The saver's answers to the engine, as the demo gives them until the saver exists: fixed sky
// colours and sun, the pixel-shader test, the default states and the demo's window names.
#include <cstdio>

#include "C8MenuData.h"
#include "CParameter.h"
#include "DeviceSettingsDialog.h"

D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out) {
    *out = D3DXVECTOR3(0, -0.5f, 0.866f);
    return out;
}

D3DXVECTOR4 GetHorizonColor() { return D3DXVECTOR4(0.6235f, 1.0471f, 1.9647f, 2.0f); }

HRESULT CheckPixelShader20() {
    return CurrentApp->caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) ? S_OK : apperr::kNoPixelShader20;
}

void SetDefaultDeviceStates() {
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void GetWindowNames(char* title, char* className) {
    std::snprintf(title, 256, "BrineTide engine demo");
    std::snprintf(className, 256, "BrineTide_engine_demo");
}

int32_t SaveEmergencySettings() { return 0; }

int32_t ReadAdvancedMode() { return 0; }
