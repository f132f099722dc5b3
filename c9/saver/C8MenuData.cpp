// The settings store: the 46 rows with their defaults and ranges, the tree built from them, the
// registry load and save, GetSetting's fixed map from id to tree position, and the horizon colour.
#include "C8MenuData.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "C8Camera.h"
#include "C8ColorPanel.h"
#include "Log.h"

namespace {

using K = MenuRowKind;

// A colour is a sub-menu of these three channel rows; every colour row shares them.
constexpr MenuRow kColorChannelRows[] = {
    {K::Number, "Color Red", 0, 255, 0, nullptr, nullptr, nullptr, {}},
    {K::Number, "Color Green", 0, 255, 0, nullptr, nullptr, nullptr, {}},
    {K::Number, "Color Blue", 0, 255, 0, nullptr, nullptr, nullptr, {}},
    {K::End, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, {}},
};

// A colour is stored as one packed ARGB word under its own registry name, while the shared channel
// rows have no name and are therefore never loaded or saved. Its range of 0 to 0 is not used,
// since LoadRegistry clamps only Number and Choice rows.
constexpr MenuRow Color(const char* caption, uint32_t argb, const char* name) {
    return {K::SubMenu, caption, 0, 0, argb, kColorChannelRows, ColorRowChanged, name, {}};
}
constexpr MenuRow Number(const char* caption, uint32_t min, uint32_t max, uint32_t value, const char* name) {
    return {K::Number, caption, min, max, value, nullptr, nullptr, name, {}};
}
// The value doubles as the index into the option texts, so 0 shows "off" and 1 shows "on".
constexpr MenuRow OffOn(const char* caption, uint32_t value, const char* name) {
    return {K::Choice, caption, 0, 1, value, nullptr, nullptr, name, {"off", "on"}};
}
constexpr MenuRow kEnd = {K::End, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, {}};

// Twelve texts, so a row that lists only these has the range 0 to 11. Camera Mode appends
// "Rotation" as index 12, which is why its maximum is 12; adding a place means raising those
// limits as well.
#define CAMERA_PLACES "Beach", "Center", "UnderWater", "Palm", "Beach2", "Satellite", "Inside", \
                      "Outside", "Peak", "Front", "Chop", "Eye"

constexpr MenuRow kSkyRows[] = {
    Color("Sky High Color", 0xFF0B0BAC, "SkyHighColor"),
    Color("Sky Low Color", 0xFF0025FE, "SkyLowColor"),
    Color("Sky Low Color 2", 0xFF9FE6F7, "SkyLowAddColor1"),
    Number("Sun Height", 0, 80, 30, "SunHeight"),
    Number("Sun Direction", 0, 359, 0, "SunDirection"),
    kEnd,
};

// Eight rows matched by the eight ids of rows(1, ...) below. That list jumps from 12 to 14, so the
// self shadow colour in position 2 is id 14.
constexpr MenuRow kSurferRows[] = {
    Color("Surfer Skin Color Diffuse", 0xFFE7C2B1, "SurferSkinDiffuse"),
    Color("Surfer Skin Color Emissive", 0xFF382720, "SurferSkinEmissive"),
    Color("Surfer Self Shadow Color", 0xFF37281D, "SurferSelfShadowColor"),
    Number("Surfer Self Shadow Inten", 0, 255, 125, "SurferSelfShadowInten"),
    Color("Surfer Shadow Color", 0xFF121A36, "SurferShadowColor"),
    Number("Surfer Shadow Intensity", 0, 255, 89, "SurferShadowInten"),
    Number("Surfer Reflection Bumpy", 0, 30, 6, "SurferReflectionBumpy"),
    Number("Surfer Refraction Bumpy", 0, 20, 1, "SurferRefractionBumpy"),
    kEnd,
};

constexpr MenuRow kWaveRows[] = {
    Number("Set Interval Sec", 40, 180, 90, "WaveSetInterval"),
    Number("Wave Set Count", 1, 4, 2, "WaveSetCount"),
    kEnd,
};

constexpr MenuRow kCloudRows[] = {
    Number("Cloud Count", 0, 100, 50, "CloudCount"),
    Number("Cloud Size", 50, 200, 100, "CloudSize"),
    Number("Cloud Speed", 0, 30, 2, "CloudSpeed"),
    Color("Cloud Color", 0xFFFFFFFF, "CloudColor"),
    Color("Cloud Shadow Color", 0xFF102030, "CloudShadowColor"),
    Number("Cloud Modulation", 0, 30, 10, "CloudModulation"),
    kEnd,
};

// CameraModeChanged compares the Camera Mode value with C8Camera::rotationType, so the position of
// "Rotation" in the options has to agree with that constant. Mouse Camera, the last row, has id 48
// although the rows before it run from 30 to 40.
constexpr MenuRow kCameraRows[] = {
    {K::Choice, "Camera Mode", 0, 12, 12, nullptr, CameraModeChanged, "CameraMode", {CAMERA_PLACES, "Rotation"}},
    Number("Camera Distance", 100, 1000, 220, "CameraDistance"),
    {K::Choice, "Camera AI", 0, 1, 1, nullptr, nullptr, "CameraAI", {"Direct", "Human"}},
    Number("Human Camera MAX ZOOM", 1, 50, 1, "CameraMaxZoom"),
    Number("Human Camera Stability", 5, 20, 18, "CameraStability"),
    Number("Human Camera Trackability", 1, 50, 26, "CameraTrackability"),
    Number("Camera Minimum Height", 0, 30, 7, "CameraMinHeight"),
    Number("Rotation Camera Cycle", 10, 120, 30, "CameraRotationCycle"),
    {K::Choice, "Rotation Camera Mode 1", 0, 11, 8, nullptr, nullptr, "CameraRotationMode1", {CAMERA_PLACES}},
    {K::Choice, "Rotaiton Camera Mode 2", 0, 11, 4, nullptr, nullptr, "CameraRotationMode2", {CAMERA_PLACES}},
    {K::Choice, "Rotation Camera Mode 3", 0, 11, 3, nullptr, nullptr, "CameraRotationMode3", {CAMERA_PLACES}},
    OffOn("Mouse Camera", 0, "QuakeCamera"),
    kEnd,
};

// ThrashCamera and ThrashSpeed keep more option texts than their range offers.
constexpr MenuRow kThrashRows[] = {
    {K::Choice, "Thrash Level", 0, 2, 1, nullptr, nullptr, "ThrashLevel", {"Off", "A", "A/B"}},
    Number("Thrash Time Sec", 1, 20, 4, "ThrashDuration"),
    {K::Choice, "Thrash Camera", 0, 1, 1, nullptr, nullptr, "ThrashCamera",
     {"Off", "Satellite", "Inside", "Outside", "Peak", "Front"}},
    {K::Choice, "Thrash Speed", 0, 3, 2, nullptr, nullptr, "ThrashSpeed", {"1/2", "1/4", "1/8", "1/16", "1/32"}},
    kEnd,
};

// Light Spotting starts at 0, so Z9WaveSpot skips both its glint pass and its composite until the
// user turns it on.
constexpr MenuRow kRenderingRows[] = {
    OffOn("Reflect", 1, "Reflect"),
    OffOn("Refract", 1, "Refract"),
    OffOn("Wave Spray", 1, "WaveSpray"),
    Number("Surfer Spray Density", 0, 10, 2, "SurferSpray"),
    OffOn("Sun", 1, "Sun"),
    OffOn("Flare", 1, "Flare"),
    OffOn("Light Spotting", 0, "KiraKiraMap"),
    Number("Glare Intensity", 0, 20, 10, "GlareIntensity"),
    kEnd,
};

#undef CAMERA_PLACES

// Unlike a colour row, a plain sub-menu has no registry name and no callback: loading and saving
// pass over the item itself and only descend into its rows.
constexpr MenuRow SubMenu(const char* caption, const MenuRow* rows) {
    return {K::SubMenu, caption, 0, 0, 0, rows, nullptr, nullptr, {}};
}

// Where GetSetting finds an id: GetSetting's map is by position, so it must follow the row order.
enum class Source : uint8_t { Zero, One, Stop, Row };
// The default source is Zero, so an id that no list below mentions (0, 5, 13, 41 and 47) reads as
// 0.
struct Place {
    Source source = Source::Zero;
    uint8_t root = 0;
    uint8_t sub = 0;
};
constexpr uint8_t kRootItem = 0xFF;  // the item itself is the setting (DispInfo)
// Sizes the table and bounds the check in GetSetting. A larger id added to the lists without
// raising this stops the build, because the table is filled at compile time.
constexpr int kHighestId = 58;

constexpr std::array<Place, kHighestId + 1> kPlaces = [] {
    std::array<Place, kHighestId + 1> p{};
    // Numbers the ids of one sub-menu in the order given: in rows(4, ...) id 30 gets sub 0 and id
    // 48, the twelfth, gets sub 11. An id left out or swapped would silently make GetSetting
    // return a neighbouring row's value.
    auto rows = [&p](uint8_t root, std::initializer_list<int> ids) {
        uint8_t sub = 0;
        for (int id : ids) p[id] = {Source::Row, root, sub++};
    };
    rows(0, {6, 7, 8, 9, 10});
    rows(1, {11, 12, 14, 15, 16, 17, 18, 19});
    rows(2, {22, 23});
    rows(3, {24, 25, 26, 27, 28, 29});
    rows(4, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 48});
    rows(5, {42, 43, 44, 45});
    rows(6, {51, 52, 53, 54, 55, 56, 57, 58});
    p[49] = {Source::Row, 7, kRootItem};
    for (int id : {20, 21}) p[id].source = Source::One;
    for (int id : {1, 2, 3, 4, 46, 50}) p[id].source = Source::Stop;
    return p;
}();

// Opens the settings key to write, creating it when it is missing; logs and fails otherwise.
bool OpenKeyForWrite(HKEY* key) {
    // On success the caller owns the handle and has to close it.
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, key) == ERROR_SUCCESS) return true;
    if (RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, key) == ERROR_SUCCESS) return true;
    LogLine("VIRU! Save registry\n");
    return false;
}

}  // namespace

// The position of a row here is the root index in kPlaces, so a row inserted in front of others
// shifts their settings. Display Information, at 7, is a setting itself and not a sub-menu, hence
// its kRootItem entry.
const MenuRow RootMenuRows[] = {
    SubMenu("Sky Setting", kSkyRows),
    SubMenu("Surfer Setting", kSurferRows),
    SubMenu("Wave Setting", kWaveRows),
    SubMenu("Cloud Setting", kCloudRows),
    SubMenu("Camera Setting", kCameraRows),
    SubMenu("Thrash Shot", kThrashRows),
    SubMenu("Rendering Method", kRenderingRows),
    {K::Choice, "Display Information", 0, 2, 1, nullptr, nullptr, "DispInfo", {"off", "FPS", "on"}},
    kEnd,
};

MenuNode* MenuRoot = nullptr;

MenuItem::MenuItem(const MenuRow* r) : row(r), value(r->defaultValue) {}

// Numbers are formatted into one static buffer, so the text lasts only until the next call;
// FormatLine copies it at once. A Choice indexes its options directly and relies on value staying
// inside the row's range.
const char* MenuItem::GetValueText() const {
    static char text[32];
    switch (row->kind) {
        case K::Number:
            std::snprintf(text, sizeof text, "%u", value);
            return text;
        case K::Choice:
            return row->options[value];
        case K::SubMenu:
            return "===>";
        default:
            std::snprintf(text, sizeof text, "kind %d", static_cast<int>(row->kind));
            return text;
    }
}

void MenuItem::StepUp() {
    if (value < row->max) ++value;
}

// The test comes before the decrement because value is unsigned: a row at 0 with minimum 0 would
// otherwise wrap to 0xFFFFFFFF.
void MenuItem::StepDown() {
    if (value > row->min) --value;
}

// Any failure, such as a missing key, a missing value or data longer than four bytes, leaves the
// current value alone, which after Build is the row's default.
void MenuItem::LoadRegistry() {
    if (!row->registryName) return;
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return;
    uint32_t word = 0;  // data shorter than 4 bytes fills the low bytes, the rest stay 0
    DWORD size = sizeof word;
    DWORD type = 0;
    if (RegQueryValueExA(key, row->registryName, nullptr, &type, reinterpret_cast<BYTE*>(&word), &size) !=
        ERROR_SUCCESS) {
        LogLine("Fail to Load Registry %s \n", row->registryName);
    } else {
        LogLine("Load Registry %s %08X\n", row->registryName, word);
        value = word;
        // A stored Cloud Speed of 99 comes back as 30, the row's maximum. For a Choice the clamp
        // also keeps the option index valid. Colours must stay out of this, as their range of 0 to
        // 0 would turn each one into 0.
        if (row->kind == K::Number || row->kind == K::Choice) {
            const uint32_t clamped = std::clamp(value, row->min, row->max);
            if (clamped != value) {
                LogLine("Registry %s %u out of range %u-%u: %u\n", row->registryName, value, row->min,
                        row->max, clamped);
                value = clamped;
            }
        }
    }
    RegCloseKey(key);
}

void MenuItem::SaveRegistry() const {
    if (!row->registryName) return;
    HKEY key;
    if (!OpenKeyForWrite(&key)) return;
    RegSetValueExA(key, row->registryName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    LogLine("Save Registry %s %08X\n", row->registryName, value);
    RegCloseKey(key);
}

// Creates one item per row until the end row, a full node or a failed allocation. The count rises
// only after an item is stored, so each slot below count holds an item and the other tree walks
// need no null test for it. A sub-node may be missing, and those walks do test for that.
void MenuNode::Build(const MenuRow* rows) {
    for (const MenuRow* row = rows; row->kind != K::End && count < kMenuNodeSlots; ++row) {
        MenuItem* item = new (std::nothrow) MenuItem(row);
        if (!item) break;
        items[count] = item;
        if (row->kind == K::SubMenu) {
            item->subNode = new (std::nothrow) MenuNode;
            if (item->subNode) {
                item->subNode->Build(row->subRows);
                item->subNode->parent = this;
            }
        }
        ++count;
    }
}

// Needs the same table that Build was given: items and rows are paired purely by index. Loading a
// parent before its children is harmless to colours, whose channel rows have nothing stored.
void MenuNode::LoadTree(const MenuRow* rows) {
    for (uint32_t i = 0; i < count && rows[i].kind != K::End; ++i) {
        items[i]->LoadRegistry();
        if (rows[i].kind == K::SubMenu && items[i]->subNode) items[i]->subNode->LoadTree(rows[i].subRows);
    }
}

void MenuNode::SaveTree() const {
    for (uint32_t i = 0; i < count; ++i) {
        items[i]->SaveRegistry();
        if (items[i]->subNode) items[i]->subNode->SaveTree();
    }
}

// Frees what lies below this node but not the node itself; the caller deletes that, as the
// recursion does for sub-nodes and FreeSettingsTree for the root. Resetting count makes a second
// call do nothing.
void MenuNode::FreeTree() {
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i]->subNode) {
            items[i]->subNode->FreeTree();
            delete items[i]->subNode;
            items[i]->subNode = nullptr;
        }
        delete items[i];
        items[i] = nullptr;
    }
    count = 0;
}

// Returns a static buffer that the next call overwrites, with width cut to 255 to leave room for
// the terminator. For width 20, caption "Cloud Count" and value 50, the caption fills columns 0 to
// 10 and the value columns 18 and 19. The index must be below count.
const char* MenuNode::FormatLine(int32_t index, uint32_t width) const {
    static char line[256];
    width = std::min<uint32_t>(width, sizeof line - 1);
    std::memset(line, ' ', width);
    line[width] = '\0';
    const MenuItem* item = items[index];
    const char* caption = item->GetCaption();
    std::memcpy(line, caption, std::min<size_t>(std::strlen(caption), width));
    // The value goes last and ends at the last column, covering the caption's end where they meet.
    const char* value = item->GetValueText();
    const size_t length = std::min<size_t>(std::strlen(value), width);
    std::memcpy(line + width - length, value, length);
    return line;
}

// Callbacks run even when the step met the end of the range.
void MenuNode::Step(bool up) {
    MenuItem* item = GetCurrentItem();
    if (item->row->kind == K::SubMenu) return;
    up ? item->StepUp() : item->StepDown();
    // The parent's current item is the row this node was opened from. For a channel row that is
    // the colour, whose ColorRowChanged rebuilds the packed value from this node's items, so the
    // call has to follow the step.
    if (parent && parent->GetCurrentItem()->row->callback)
        parent->GetCurrentItem()->row->callback(this, parent->GetCurrentItem(), 1, 0);
    if (item->row->callback) item->row->callback(this, item, 1, 0);
}

MenuNode* CreateSettingsTree() {
    if (MenuRoot) return MenuRoot;
    MenuNode* root = new (std::nothrow) MenuNode;
    if (!root) return nullptr;
    root->Build(RootMenuRows);
    root->LoadTree(RootMenuRows);
    // Published only after the registry values are in, so GetSetting gives 0 until then and never
    // a default that is about to be replaced.
    MenuRoot = root;
    return root;
}

void SaveSettingsTree() {
    if (!MenuRoot) return;
    // One handle held over the whole save makes the registry write its file once, at the end,
    // instead of once per value.
    HKEY hold = nullptr;
    // Failing to get this handle does not stop the save, because each item opens the key for
    // itself.
    if (RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &hold) != ERROR_SUCCESS) hold = nullptr;
    MenuRoot->SaveTree();
    if (hold && RegCloseKey(hold) != ERROR_SUCCESS) LogLine("VIRU! Save registry\n");
}

void FreeSettingsTree() {
    if (!MenuRoot) return;
    MenuNode* root = MenuRoot;
    // Cleared before anything is freed, so a GetSetting call made during the teardown returns 0
    // instead of reading a deleted item.
    MenuRoot = nullptr;
    root->FreeTree();
    delete root;
}

// Entering a colour splits it into its channels and shows the swatch; a step joins the channels
// again (alpha becomes 0xFF); leaving hides the swatch.
void ColorRowChanged(MenuNode* node, MenuItem* item, int32_t changed, int32_t leaving) {
    LogLine("menu exe color after(%d)\n", changed);
    C8ColorPanel* swatch = CurrentColorPanel;
    if (leaving) {
        if (swatch) swatch->visible = 0;
        return;
    }
    if (changed) {
        // Items 0, 1 and 2 are red, green and blue: channels 0x9F, 0xE6 and 0xF7 join into
        // 0xFF9FE6F7.
        item->value = 0xFF000000u | ((node->items[0]->value & 0xFF) << 16) | ((node->items[1]->value & 0xFF) << 8) |
                      (node->items[2]->value & 0xFF);
        if (swatch) swatch->color = item->value;
        return;
    }
    // The channel items start at 0, so they must be filled on entry; otherwise the first step on
    // one channel would join it with zeros for the other two. 0xFF0B0BAC splits into 11, 11 and
    // 172.
    node->items[0]->value = (item->value >> 16) & 0xFF;
    node->items[1]->value = (item->value >> 8) & 0xFF;
    node->items[2]->value = item->value & 0xFF;
    if (swatch) {
        swatch->color = item->value;
        swatch->visible = 1;
    }
}

// "Rotation" starts at its first type; the camera's own step takes it on from there.
void CameraModeChanged(MenuNode*, MenuItem* item, int32_t changed, int32_t) {
    LogLine("menu exe Camera after(%d)\n", changed);
    if (!changed) return;
    auto type = static_cast<int32_t>(item->value);
    if (type == C8Camera::rotationType) type = static_cast<int32_t>(GetSetting(SettingId::CameraRotationMode1));
    // When the current camera is null or of another type the cast gives null and only the setting
    // changes.
    if (auto* camera = dynamic_cast<C8Camera*>(CurrentCamera)) camera->SetCameraType(type);
}

// Looks an id up in kPlaces and reads the item at that tree position; id 57 leads to root 6, sub
// 6, which is Light Spotting. Without a tree it returns 0, which lets static initialisers such as
// the state scripts call it before the settings exist.
uint32_t GetSetting(int32_t id) {
    if (!MenuRoot || id < 0 || id > kHighestId) return 0;
    const Place& place = kPlaces[static_cast<size_t>(id)];
    switch (place.source) {
        case Source::Zero:
            return 0;
        case Source::One:
            return 1;
        case Source::Stop:
            FatalCheck(__FILE__, __LINE__, __TIME__, 1);
            return 0;
        case Source::Row: {
            const MenuItem* item = MenuRoot->items[place.root];
            if (place.sub != kRootItem) item = item->subNode->items[place.sub];
            return item->value;
        }
        default:
            LogLine("VIRU GetSetting source %d\n", static_cast<int>(place.source));
            return 0;
    }
}

// Adds the two low sky colours channel by channel and returns red, green, blue, alpha. The sums
// are not limited to 1: the defaults 0xFF0025FE and 0xFF9FE6F7 give about 0.62, 1.05, 1.96 and
// 2.0, so a user of the result has to allow for values up to 2.
D3DXVECTOR4 GetHorizonColor() {
    const uint32_t low = GetSetting(SettingId::SkyLowColor);
    const uint32_t add = GetSetting(SettingId::SkyLowAddColor1);
    constexpr float kByte = 0.003921569f;  // 1/255 as a float
    auto channel = [&](int shift) {
        return static_cast<float>((low >> shift) & 0xFF) * kByte + static_cast<float>((add >> shift) & 0xFF) * kByte;
    };
    return D3DXVECTOR4(channel(16), channel(8), channel(0), channel(24));
}

// Writes straight to the registry without the tree, so it works even when MenuRoot is null. No
// menu row carries the name SurferCount, so SaveTree does not overwrite the value. The result is 0
// whether or not the key could be opened.
int32_t SaveEmergencySettings() {
    HKEY key;
    if (!OpenKeyForWrite(&key)) return 0;
    const DWORD one = 1;
    RegSetValueExA(key, "SurferCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    LogLine("Emergent Save Registry %s %08X\n", "SurferCount", 1u);
    RegCloseKey(key);
    return 0;
}
