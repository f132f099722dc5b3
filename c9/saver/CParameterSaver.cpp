// The application's own steps: registry device choice, sun direction, display level, names.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "C3World.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "SaverSteps.h"

namespace {

// Reads a 32-bit value; false when it is missing.
bool QueryWord(HKEY key, const char* name, int32_t* out) {
    // The size limits the read to four bytes; a longer value, such as a long string, makes the
    // query fail and counts as missing.
    DWORD size = sizeof *out;
    DWORD type = 0;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) == ERROR_SUCCESS;
}

}  // namespace

// Returns 0 in every case. A missing key or value leaves its field as it was, and FindBestFullMode
// takes a negative adapter or device number as not stored.
int CParameter::LoadFromReg() {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return 0;
    struct Value {
        const char* name;
        const char* logFormat;
        int32_t* field;
    };
    // The level comes last, so these lines reach the log only when it was already on.
    const Value values[] = {
        {"Adapter", "Load Adapter %d\n", &registryAdapter},
        {"DeviceInfo", "Load DeviceInfo %d\n", &registryDevice},
        {"DisplayMode", "Load DisplayMode %d\n", &registryDisplayMode},
        {"MultiSampleType", "Load MultiSample %d\n", &registryMultiSample},
        {"DebugLogLevel", "Load LogLevel%d\n", &DebugLogLevel},
    };
    for (const Value& v : values) {
        int32_t word = 0;
        if (!QueryWord(key, v.name, &word)) continue;
        LogLine(v.logFormat, word);
        *v.field = word;
    }
    RegCloseKey(key);
    return 0;
}

int32_t ReadAdvancedMode() {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return 0;
    int32_t value = 0;
    // Set back to 0 because a failed query may have left something in the buffer.
    if (!QueryWord(key, "AdvancedMode", &value)) value = 0;
    RegCloseKey(key);
    return value;
}

// Tilts the forward axis down by the sun's height, then turns it about the vertical axis; both
// settings are in degrees. Height 45 and direction 90 give (0, -1, 1), normalised (0, -0.707,
// 0.707), and turned (0.707, -0.707, 0).
D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out) {
    constexpr float kDegree = 0.0174532924f;  // pi/180 as a float
    const float height = static_cast<float>(GetSetting(SettingId::SunHeight)) * kDegree;
    const float turn = static_cast<float>(GetSetting(SettingId::SunDirection)) * kDegree;
    // The height must stay below 90 degrees: past that the tangent changes sign and the vector
    // points upwards.
    D3DXVECTOR3 v(0, -std::tan(height), 1);
    D3DXVec3Normalize(&v, &v);
    D3DXMATRIX rotation;
    D3DXMatrixRotationY(&rotation, turn);
    D3DXVec3TransformCoord(out, &v, &rotation);
    return out;
}

int32_t GetDisplayInfoLevel() { return static_cast<int32_t>(GetSetting(SettingId::DispInfo)); }

// The caller's buffers need at least 21 bytes for the title and 20 for the class name, terminators
// included.
void GetWindowNames(char* title, char* className) {
    std::strcpy(title, "Z9 Engine Brine Tide");
    std::strcpy(className, "Z9_Engine_KZ1_CLASS");
}

HRESULT CParameter::CheckDeviceCaps(D3DCAPS9* caps, uint32_t behavior, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat) {
    // Software vertex processing passes here; its pixel shaders are tested once the device exists.
    if (behavior & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) {
        // Version words compare as plain numbers because the major part sits above the minor:
        // pixel shader 1.4 is below 2.0 and fails. A device without shaders reports 0 and fails
        // too.
        if (caps->VertexShaderVersion < D3DVS_VERSION(1, 0)) return E_FAIL;
        if (caps->PixelShaderVersion < D3DPS_VERSION(2, 0)) return E_FAIL;
    }
    // Asked for every kind of vertex processing: the back buffer's format must allow blending
    // after the pixel shader when used as a render target.
    const HRESULT blend =
        direct3D->CheckDeviceFormat(caps->AdapterOrdinal, caps->DeviceType, adapterFormat,
                                    D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                    D3DRTYPE_SURFACE, backBufferFormat);
    return SUCCEEDED(blend) ? S_OK : E_FAIL;
}

// Reads the capabilities held by CurrentApp, so the application object must exist and its caps
// must be filled in first.
bool SupportsPixelShader10() { return CurrentApp->caps.PixelShaderVersion >= D3DPS_VERSION(1, 0); }

bool SupportsPixelShader20() { return CurrentApp->caps.PixelShaderVersion >= D3DPS_VERSION(2, 0); }

HRESULT CheckPixelShader20() { return SupportsPixelShader20() ? S_OK : apperr::kNoPixelShader20; }

// Needs a created device in CurrentApp.
void SetDefaultDeviceStates() {
    IDirect3DDevice9* device = CurrentApp->device;
    for (DWORD sampler = 0; sampler < 6; ++sampler) {
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Together with the greater-or-equal test below, a reference of 1 drops only pixels whose
    // alpha is 0; an alpha of 1 out of 255 is still drawn.
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // The horizon colour is read once per call, so a later change of it does not reach the fog
    // through this line.
    device->SetRenderState(D3DRS_FOGCOLOR, PackHorizonColor(GetHorizonColor()));
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
}
