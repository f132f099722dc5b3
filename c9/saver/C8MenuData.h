// The saver's settings store: the table of menu rows, the tree of items built from it, their
// registry load and save, and the reads the scene makes through GetSetting.
//
// The tree is built once per run (CreateSettingsTree) and lives until FreeSettingsTree at the
// end of the run; a device change only saves it, so settings keep their values across resets.
#pragma once

#include <cstdint>

#include <d3dx9math.h>

// The one registry key of the current user under which every saver value lives.
inline constexpr char SettingsRegistryKey[] = "Software\\Quelto Soft\\BrineTide 1V11";

enum class MenuRowKind : int32_t { Number = 1, Choice = 2, SubMenu = 3, End = 4 };

struct MenuItem;
struct MenuNode;
// Runs after a step (changed 1), on entering a sub-menu (both 0) or on leaving it (leaving 1).
using MenuCallback = void (*)(MenuNode* node, MenuItem* item, int32_t changed, int32_t leaving);

inline constexpr int kMenuOptionSlots = 25;
inline constexpr int kMenuNodeSlots = 25;

// One static row of a settings list; each list ends with an End row.
struct MenuRow {
    MenuRowKind kind;
    const char* caption;
    uint32_t min, max;  // the range the menu steps within (unsigned)
    uint32_t defaultValue;
    const MenuRow* subRows;  // SubMenu rows only
    MenuCallback callback;
    const char* registryName;  // null: not stored
    const char* options[kMenuOptionSlots];  // a Choice row uses the first max + 1
};

// The current value of one row; owns the node of its sub-menu.
struct MenuItem {
    explicit MenuItem(const MenuRow* row);

    const char* GetCaption() const { return row->caption; }
    uint32_t GetValue() const { return value; }
    // The value as the menu line shows it; the buffer is reused by the next call.
    const char* GetValueText() const;
    void StepUp();
    void StepDown();
    // Registry load clamps a Number or Choice value into its row's range (a stored value beyond
    // it would index past the option texts or the tables that read it).
    void LoadRegistry();
    void SaveRegistry() const;

    const MenuRow* row;
    uint32_t value;
    MenuNode* subNode = nullptr;
};

// One list of items: the root, a sub-menu or a colour's three channels.
struct MenuNode {
    void Build(const MenuRow* rows);
    void LoadTree(const MenuRow* rows);
    void SaveTree() const;
    // Frees the items and every node below; the node itself is freed by its owner.
    void FreeTree();

    uint32_t GetCursor() const { return cursor; }
    void SetCursor(uint32_t index) { cursor = index; }
    uint32_t GetCount() const { return count; }
    MenuItem* GetCurrentItem() const { return items[cursor]; }
    // Caption on the left, value text ending at the last of width columns; the buffer is reused.
    const char* FormatLine(int32_t index, uint32_t width) const;
    // Step the current item (not a sub-menu row) and run its and the parent item's callbacks.
    void Increase() { Step(true); }
    void Decrease() { Step(false); }

    MenuItem* items[kMenuNodeSlots] = {};
    uint32_t cursor = 0;
    uint32_t count = 0;
    MenuNode* parent = nullptr;

private:
    void Step(bool up);
};

// The eight rows of the root list.
extern const MenuRow RootMenuRows[];
// The root of the settings tree; null before it is built and after it is freed.
extern MenuNode* MenuRoot;

// Builds the tree and loads it from the registry, once: while a tree exists it is kept as it is.
MenuNode* CreateSettingsTree();
// Stores every value of the tree in the registry.
void SaveSettingsTree();
// Frees the tree at the end of the run; afterwards every setting reads 0.
void FreeSettingsTree();

void ColorRowChanged(MenuNode* node, MenuItem* item, int32_t changed, int32_t leaving);
void CameraModeChanged(MenuNode* node, MenuItem* item, int32_t changed, int32_t leaving);

// Settings by id; each id is named by its row's registry value name.
enum class SettingId : int32_t {
    SkyHighColor = 6,
    SkyLowColor = 7,
    SkyLowAddColor1 = 8,
    SunHeight = 9,
    SunDirection = 10,
    SurferSkinDiffuse = 11,
    SurferSkinEmissive = 12,
    SurferSelfShadowColor = 14,
    SurferSelfShadowInten = 15,
    SurferShadowColor = 16,
    SurferShadowInten = 17,
    SurferReflectionBumpy = 18,
    SurferRefractionBumpy = 19,
    WaveSetInterval = 22,
    WaveSetCount = 23,
    CloudCount = 24,
    CloudSize = 25,
    CloudSpeed = 26,
    CloudColor = 27,
    CloudShadowColor = 28,
    CloudModulation = 29,
    CameraMode = 30,
    CameraDistance = 31,
    CameraAI = 32,
    CameraMaxZoom = 33,
    CameraStability = 34,
    CameraTrackability = 35,
    CameraMinHeight = 36,
    CameraRotationCycle = 37,
    CameraRotationMode1 = 38,
    CameraRotationMode2 = 39,
    CameraRotationMode3 = 40,
    ThrashLevel = 42,
    ThrashDuration = 43,
    ThrashCamera = 44,
    ThrashSpeed = 45,
    QuakeCamera = 48,
    DispInfo = 49,
    Reflect = 51,
    Refract = 52,
    WaveSpray = 53,
    SurferSpray = 54,
    Sun = 55,
    Flare = 56,
    KiraKiraMap = 57,
    GlareIntensity = 58,
};

// The current value of a setting (colours are ARGB words); 0 for every id while no tree exists.
// Ids 1-4, 46 and 50 name no setting and stop the program.
uint32_t GetSetting(int32_t id);
inline uint32_t GetSetting(SettingId id) { return GetSetting(static_cast<int32_t>(id)); }

// The sum of two sky settings as four floats (r, g, b, a), unclamped; the clear and fog colour.
D3DXVECTOR4 GetHorizonColor();

// Marks in the registry that the device could not be started; returns 0.
int32_t SaveEmergencySettings();
