// The application's own steps: registry device choice, sun direction, display level, names.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "SaverSteps.h"

namespace {

// Reads a 32-bit value; false when it is missing.
bool QueryWord(HKEY key, const char* name, int32_t* out) {
    // The size passed in caps the read at the four bytes of the target, so a longer stored value
    // makes the query fail and counts as missing.
    DWORD size = sizeof *out;
    DWORD type = 0;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) == ERROR_SUCCESS;
}

}  // namespace

// A missing key and a missing value both leave the fields as they were, and the result is 0 either
// way, so a choice nobody stored stays at its -1 default.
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
        // The value goes through a local word, so a failed read never touches the field.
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
    if (!QueryWord(key, "AdvancedMode", &value)) value = 0;
    RegCloseKey(key);
    return value;
}

// Before the turn the vector has a horizontal length of 1, so the tangent alone sets its slope.
// Height 45 and direction 0 give (0, -1, 1), normalised to about (0, -0.707, 0.707); direction 90
// then swings it to (0.707, -0.707, 0). The rotation keeps the unit length.
D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out) {
    constexpr float kDegree = 0.0174532924f;  // pi/180 as a float
    const float height = static_cast<float>(GetSetting(SettingId::SunHeight)) * kDegree;
    const float turn = static_cast<float>(GetSetting(SettingId::SunDirection)) * kDegree;
    D3DXVECTOR3 v(0, -std::tan(height), 1);
    D3DXVec3Normalize(&v, &v);
    D3DXMATRIX rotation;
    D3DXMatrixRotationY(&rotation, turn);
    D3DXVec3TransformCoord(out, &v, &rotation);
    return out;
}

int32_t GetDisplayInfoLevel() { return static_cast<int32_t>(GetSetting(SettingId::DispInfo)); }

// Both copies are unbounded. With their terminators the texts take 21 and 20 bytes, so a longer
// name must still fit the 32 the caller provides.
void GetWindowNames(char* title, char* className) {
    std::strcpy(title, "Z9 Engine Brine Tide");
    std::strcpy(className, "Z9_Engine_KZ1_CLASS");
}
