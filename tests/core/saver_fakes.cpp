// The saver's settings as the engine's tests set them, through the real settings tree.
#include "saver_fakes.h"

#include <cstring>

#include "C8MenuData.h"
#include "CParameter.h"

namespace {

// Settings are written straight into the items of the tree that CreateSettingsTree returns: the
// sky and sun setters look up an item by registry name and assign its value. Pixel shader support
// goes into the caps of CurrentApp instead, so an application must be current before that call.
MenuItem* SettingItem(const char* registryName) {
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i) {
        MenuNode* sub = root->items[i]->subNode;
        // An item without a subNode ends this loop at once, and rows without a registry name are
        // skipped before strcmp.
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
    CurrentApp->caps.PixelShaderVersion = supported ? D3DPS_VERSION(2, 0) : D3DPS_VERSION(0, 0);
}

}  // namespace fakes
