// The saver's settings as the engine's tests set them, through the real settings tree.
#include "saver_fakes.h"

#include <windows.h>

#include <cstring>

#include "C8MenuData.h"
#include "CParameter.h"

namespace {

MenuItem* SettingItem(const char* registryName) {
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i) {
        MenuNode* sub = root->items[i]->subNode;
        for (uint32_t j = 0; sub && j < sub->count; ++j)
            if (const char* name = sub->items[j]->row->registryName; name && std::strcmp(name, registryName) == 0)
                return sub->items[j];
    }
    return nullptr;
}

}  // namespace

namespace fakes {

void SetHorizonSettings(uint32_t skyLowColor, uint32_t skyLowAddColor) {
    SettingItem("SkyLowColor")->value = skyLowColor;
    SettingItem("SkyLowAddColor1")->value = skyLowAddColor;
}

void SetSunSettings(uint32_t height, uint32_t direction) {
    SettingItem("SunHeight")->value = height;
    SettingItem("SunDirection")->value = direction;
}

void SetPixelShaderSupport(bool supported) {
    CurrentApp->caps.PixelShaderVersion = supported ? D3DPS_VERSION(2, 0) : 0;
}

int64_t StoredRegistryWord(const char* name) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return -1;
    uint32_t value = 0;
    DWORD size = sizeof value, type = 0;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? static_cast<int64_t>(value) : -1;
}

void SetDisplayInfoLevel(uint32_t level) {
    // The level is a top-level item of its own, not in a sub-menu.
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i)
        if (const char* name = root->items[i]->row->registryName; name && std::strcmp(name, "DispInfo") == 0)
            root->items[i]->value = level;
}

}  // namespace fakes
