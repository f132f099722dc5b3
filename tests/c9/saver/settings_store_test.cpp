// The settings store: the 46 rows, GetSetting's ids, registry load and save with the range
// clamp, the tree's lifetime, stepping with callbacks, menu lines and the horizon colour.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <vector>

#include "C3World.h"
#include "saver_fixture.h"

namespace {

using K = MenuRowKind;

// One expected row per stored setting. A colour row leaves min and max at 0 because its value is a
// whole 32-bit colour word that no range limits, while for the other kinds both ends are allowed
// values and the default lies between them.
struct RowCase {
    int id;
    const char* name;
    MenuRowKind kind;  // colours are SubMenu rows
    uint32_t min, max, defaultValue;
};

// Every stored setting with its id, range and default.
constexpr RowCase kRows[] = {
    {6, "SkyHighColor", K::SubMenu, 0, 0, 0xFF0B0BAC},
    {7, "SkyLowColor", K::SubMenu, 0, 0, 0xFF0025FE},
    {8, "SkyLowAddColor1", K::SubMenu, 0, 0, 0xFF9FE6F7},
    {9, "SunHeight", K::Number, 0, 80, 30},
    {10, "SunDirection", K::Number, 0, 359, 0},
    {11, "SurferSkinDiffuse", K::SubMenu, 0, 0, 0xFFE7C2B1},
    {12, "SurferSkinEmissive", K::SubMenu, 0, 0, 0xFF382720},
    {14, "SurferSelfShadowColor", K::SubMenu, 0, 0, 0xFF37281D},
    {15, "SurferSelfShadowInten", K::Number, 0, 255, 125},
    {16, "SurferShadowColor", K::SubMenu, 0, 0, 0xFF121A36},
    {17, "SurferShadowInten", K::Number, 0, 255, 89},
    {18, "SurferReflectionBumpy", K::Number, 0, 30, 6},
    {19, "SurferRefractionBumpy", K::Number, 0, 20, 1},
    {22, "WaveSetInterval", K::Number, 40, 180, 90},
    {23, "WaveSetCount", K::Number, 1, 4, 2},
    {24, "CloudCount", K::Number, 0, 100, 50},
    {25, "CloudSize", K::Number, 50, 200, 100},
    {26, "CloudSpeed", K::Number, 0, 30, 2},
    {27, "CloudColor", K::SubMenu, 0, 0, 0xFFFFFFFF},
    {28, "CloudShadowColor", K::SubMenu, 0, 0, 0xFF102030},
    {29, "CloudModulation", K::Number, 0, 30, 10},
    {30, "CameraMode", K::Choice, 0, 12, 12},
    {31, "CameraDistance", K::Number, 100, 1000, 220},
    {32, "CameraAI", K::Choice, 0, 1, 1},
    {33, "CameraMaxZoom", K::Number, 1, 50, 1},
    {34, "CameraStability", K::Number, 5, 20, 18},
    {35, "CameraTrackability", K::Number, 1, 50, 26},
    {36, "CameraMinHeight", K::Number, 0, 30, 7},
    {37, "CameraRotationCycle", K::Number, 10, 120, 30},
    {38, "CameraRotationMode1", K::Choice, 0, 11, 8},
    {39, "CameraRotationMode2", K::Choice, 0, 11, 4},
    {40, "CameraRotationMode3", K::Choice, 0, 11, 3},
    {48, "QuakeCamera", K::Choice, 0, 1, 0},
    {42, "ThrashLevel", K::Choice, 0, 2, 1},
    {43, "ThrashDuration", K::Number, 1, 20, 4},
    {44, "ThrashCamera", K::Choice, 0, 1, 1},
    {45, "ThrashSpeed", K::Choice, 0, 3, 2},
    {51, "Reflect", K::Choice, 0, 1, 1},
    {52, "Refract", K::Choice, 0, 1, 1},
    {53, "WaveSpray", K::Choice, 0, 1, 1},
    {54, "SurferSpray", K::Number, 0, 10, 2},
    {55, "Sun", K::Choice, 0, 1, 1},
    {56, "Flare", K::Choice, 0, 1, 1},
    {57, "KiraKiraMap", K::Choice, 0, 1, 0},
    {58, "GlareIntensity", K::Number, 0, 20, 10},
    {49, "DispInfo", K::Choice, 0, 2, 1},
};
// The ids run from 6 to 58 with gaps at 13, 20, 21, 41, 46, 47 and 50. The tests on ids without a
// row cover those gaps, so a row added here for one of them must leave those lists too.
static_assert(std::size(kRows) == 46);

// Adds nothing to SaverTest and only gives these cases a suite name of their own. The tree is not
// built during setup, since several cases must store registry values, or read a setting, before it
// exists.
class SettingsStoreTest : public SaverTest {};

// Checks each row twice through GetSetting: first for its default, then for a mark unique to its
// id. The tree is built with no stored values, so the defaults show through.
TEST_F(SettingsStoreTest, every_setting_has_its_row_range_default_and_id) {
    CreateSettingsTree();
    int stored = 0;
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.name);
        MenuItem* item = Item(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->row->kind, c.kind);
        EXPECT_EQ(item->row->min, c.min);
        EXPECT_EQ(item->row->max, c.max);
        // Has to come before the value is overwritten below.
        EXPECT_EQ(GetSetting(c.id), c.defaultValue);
        // The id reads this very item, not a neighbour with the same default.
        item->value = 0x5A000000u + static_cast<uint32_t>(c.id);
        // Many rows share a default such as 1, so the mark tells them apart: id 9 must read
        // 0x5A000009, and a lookup that landed on id 8 would give 0x5A000008. SunHeight ends at
        // 80, so this also shows that reading does not clamp.
        EXPECT_EQ(GetSetting(c.id), item->value);
        ++stored;
    }
    EXPECT_EQ(stored, 46);
}

// Where each setting stands in the menu, its caption and every option text its row stores.
struct ShownRow {
    int menu;  // root position; 7 is the root's own Display Information row
    // Index within the submenu. The root's own row carries -1, which is never used as an index
    // because menu 7 takes a separate branch.
    int position;
    const char* name;
    const char* caption;
    // In value order, since a choice's value is the index of its text. Number and colour rows
    // store none. The list may be longer than the range: ThrashSpeed has five texts but a maximum
    // of 3.
    std::vector<const char*> options;
};

const std::vector<const char*> kOffOn = {"off", "on"};
// Twelve texts for the values 0 to 11 of the three rotation rows. Their defaults 8, 4 and 3 stand
// for Peak, Beach2 and Palm.
const std::vector<const char*> kCameraPlaces = {"Beach",  "Center", "UnderWater", "Palm", "Beach2", "Satellite",
                                                "Inside", "Outside", "Peak",      "Front", "Chop",  "Eye"};
// Built from the list above when the program starts, so it must stay below it: objects in one
// source file are initialised in the order they are defined.
const std::vector<const char*> kCameraModes = [] {
    auto modes = kCameraPlaces;
    // Lands at index 12, which is both the maximum and the default of CameraMode. The rotation
    // rows end at 11, so this text is not among theirs.
    modes.push_back("Rotation");
    return modes;
}();

// Expected menu layout, in display order. It copies the two text lists as it is initialised and
// therefore has to follow them.
const ShownRow kShownRows[] = {
    {0, 0, "SkyHighColor", "Sky High Color", {}},
    {0, 1, "SkyLowColor", "Sky Low Color", {}},
    {0, 2, "SkyLowAddColor1", "Sky Low Color 2", {}},
    {0, 3, "SunHeight", "Sun Height", {}},
    {0, 4, "SunDirection", "Sun Direction", {}},
    {1, 0, "SurferSkinDiffuse", "Surfer Skin Color Diffuse", {}},
    {1, 1, "SurferSkinEmissive", "Surfer Skin Color Emissive", {}},
    {1, 2, "SurferSelfShadowColor", "Surfer Self Shadow Color", {}},
    {1, 3, "SurferSelfShadowInten", "Surfer Self Shadow Inten", {}},
    {1, 4, "SurferShadowColor", "Surfer Shadow Color", {}},
    {1, 5, "SurferShadowInten", "Surfer Shadow Intensity", {}},
    {1, 6, "SurferReflectionBumpy", "Surfer Reflection Bumpy", {}},
    {1, 7, "SurferRefractionBumpy", "Surfer Refraction Bumpy", {}},
    {2, 0, "WaveSetInterval", "Set Interval Sec", {}},
    {2, 1, "WaveSetCount", "Wave Set Count", {}},
    {3, 0, "CloudCount", "Cloud Count", {}},
    {3, 1, "CloudSize", "Cloud Size", {}},
    {3, 2, "CloudSpeed", "Cloud Speed", {}},
    {3, 3, "CloudColor", "Cloud Color", {}},
    {3, 4, "CloudShadowColor", "Cloud Shadow Color", {}},
    {3, 5, "CloudModulation", "Cloud Modulation", {}},
    {4, 0, "CameraMode", "Camera Mode", kCameraModes},
    {4, 1, "CameraDistance", "Camera Distance", {}},
    {4, 2, "CameraAI", "Camera AI", {"Direct", "Human"}},
    {4, 3, "CameraMaxZoom", "Human Camera MAX ZOOM", {}},
    {4, 4, "CameraStability", "Human Camera Stability", {}},
    {4, 5, "CameraTrackability", "Human Camera Trackability", {}},
    {4, 6, "CameraMinHeight", "Camera Minimum Height", {}},
    {4, 7, "CameraRotationCycle", "Rotation Camera Cycle", {}},
    {4, 8, "CameraRotationMode1", "Rotation Camera Mode 1", kCameraPlaces},
    {4, 9, "CameraRotationMode2", "Rotaiton Camera Mode 2", kCameraPlaces},
    {4, 10, "CameraRotationMode3", "Rotation Camera Mode 3", kCameraPlaces},
    {4, 11, "QuakeCamera", "Mouse Camera", kOffOn},
    {5, 0, "ThrashLevel", "Thrash Level", {"Off", "A", "A/B"}},
    {5, 1, "ThrashDuration", "Thrash Time Sec", {}},
    {5, 2, "ThrashCamera", "Thrash Camera", {"Off", "Satellite", "Inside", "Outside", "Peak", "Front"}},
    {5, 3, "ThrashSpeed", "Thrash Speed", {"1/2", "1/4", "1/8", "1/16", "1/32"}},
    {6, 0, "Reflect", "Reflect", kOffOn},
    {6, 1, "Refract", "Refract", kOffOn},
    {6, 2, "WaveSpray", "Wave Spray", kOffOn},
    {6, 3, "SurferSpray", "Surfer Spray Density", {}},
    {6, 4, "Sun", "Sun", kOffOn},
    {6, 5, "Flare", "Flare", kOffOn},
    {6, 6, "KiraKiraMap", "Light Spotting", kOffOn},
    {6, 7, "GlareIntensity", "Glare Intensity", {}},
    {7, -1, "DispInfo", "Display Information", {"off", "FPS", "on"}},
};
static_assert(std::size(kShownRows) == 46);

// Walks from the root by position instead of looking items up by name, so a row that moved to
// another menu or swapped places with a neighbour is noticed.
TEST_F(SettingsStoreTest, every_row_stands_at_its_place_with_its_caption_and_option_texts) {
    CreateSettingsTree();
    const char* const menus[] = {"Sky Setting",   "Surfer Setting", "Wave Setting",     "Cloud Setting",
                                 "Camera Setting", "Thrash Shot",    "Rendering Method", "Display Information"};
    // Stops the test here on a wrong count, because the loops below index all eight root items.
    ASSERT_EQ(MenuRoot->count, 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(MenuRoot->items[i]->GetCaption(), menus[i]) << i;
    // These add up to 45 rows. Display Information, directly on the root, makes the 46th, which is
    // why the loop stops before index 7.
    const uint32_t lengths[] = {5, 8, 2, 6, 12, 4, 8};
    for (int m = 0; m < 7; ++m) {
        ASSERT_NE(MenuRoot->items[m]->subNode, nullptr) << menus[m];
        EXPECT_EQ(MenuRoot->items[m]->subNode->count, lengths[m]) << menus[m];
    }
    for (const ShownRow& r : kShownRows) {
        SCOPED_TRACE(r.name);
        const MenuItem* item =
            r.menu == 7 ? MenuRoot->items[7] : MenuRoot->items[r.menu]->subNode->items[r.position];
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->row->registryName, r.name);
        EXPECT_STREQ(item->GetCaption(), r.caption);
        // Counts texts up to the first null slot. The slot limit is tested first, so a row with
        // every slot filled is not read past its end.
        size_t stored = 0;
        while (stored < kMenuOptionSlots && item->row->options[stored]) ++stored;
        // Ends the test on a mismatch, since the next loop would otherwise index past the shorter
        // expected list.
        ASSERT_EQ(stored, r.options.size());
        for (size_t o = 0; o < stored; ++o) EXPECT_STREQ(item->row->options[o], r.options[o]) << o;
        if (item->row->kind == MenuRowKind::SubMenu) {
            // A colour: its own node of the three channel rows.
            ASSERT_NE(item->subNode, nullptr);
            ASSERT_EQ(item->subNode->count, 3u);
            const char* const channels[] = {"Color Red", "Color Green", "Color Blue"};
            for (uint32_t c = 0; c < 3; ++c) {
                const MenuRow* channel = item->subNode->items[c]->row;
                EXPECT_STREQ(channel->caption, channels[c]);
                EXPECT_EQ(channel->kind, MenuRowKind::Number);
                EXPECT_EQ(channel->max, 255u);
                // Without a registry name a channel has nothing to be stored under. Only the
                // joined colour word is kept, and the save test checks that no "Color Red" value
                // appears.
                EXPECT_EQ(channel->registryName, nullptr);
            }
        }
    }
}

// Covers the ids that answer without a row, before and after the tree exists.
TEST_F(SettingsStoreTest, ids_without_a_row_give_fixed_values) {
    // Id 3 ends the program once a tree exists, as the death test shows, so the check for a
    // missing tree must come before the check of the id.
    EXPECT_EQ(GetSetting(3), 0u) << "no tree: even a stopping id reads 0";
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 0u);
    // Stored before the tree is built, because the registry is read during creation.
    StoreWord("SunHeight", 7);
    CreateSettingsTree();
    // The first four are numbers without a row that still answer 0; the others lie outside the
    // range of ids.
    for (int id : {5, 13, 41, 47, 0, -1, 59, 1000}) EXPECT_EQ(GetSetting(id), 0u) << id;
    for (int id : {20, 21}) EXPECT_EQ(GetSetting(id), 1u) << id;
    // Reading 7 and not the default 30 shows that the tree is live and loaded, so the zeros above
    // do not come from a missing tree.
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 7u);
}

using SettingsStoreDeathTest = SettingsStoreTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which the alias provides
// while keeping the same fixture.
TEST_F(SettingsStoreDeathTest, ids_that_name_no_setting_stop_the_program) {
    // In this style the child process starts the test program afresh and runs this case up to the
    // tested statement, instead of continuing from a bare fork that may have lost other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Needed for the exit: with no tree GetSetting returns 0 for these ids.
    CreateSettingsTree();
    for (int id : {1, 2, 3, 4, 46, 50}) EXPECT_EXIT(GetSetting(id), ::testing::ExitedWithCode(1), "Fatal Error") << id;
}

// A first run, where the key itself is absent. The load gives up silently, unlike the case of an
// existing but empty key, which logs every value.
TEST_F(SettingsStoreTest, no_key_keeps_defaults_and_logs_nothing) {
    CreateSettingsTree();
    EXPECT_EQ(GetSetting(SettingId::CameraDistance), 220u);
    EXPECT_EQ(Log(), "");
}

TEST_F(SettingsStoreTest, an_empty_key_keeps_defaults_and_logs_each_missing_value) {
    CreateEmptyKey();
    CreateSettingsTree();
    EXPECT_EQ(GetSetting(SettingId::WaveSetInterval), 90u);
    const std::string log = Log();
    EXPECT_NE(log.find("Fail to Load Registry SunHeight \n"), std::string::npos);
    size_t fails = 0;
    // Moving one character past each match keeps the search from finding the same line again.
    for (size_t at = 0; (at = log.find("Fail to Load Registry", at)) != std::string::npos; ++at) ++fails;
    // One failure per stored setting. The colour channel rows are not looked up, or the count
    // would be higher.
    EXPECT_EQ(fails, 46u);
}

TEST_F(SettingsStoreTest, saved_values_load_back_in_the_next_run) {
    CreateSettingsTree();
    Item("SunHeight")->value = 45;
    Item("CloudColor")->value = 0x80112233;
    Item("DispInfo")->value = 2;
    SaveSettingsTree();
    // 45 is 2D in hexadecimal, and the log pads it to eight digits.
    EXPECT_NE(Log().find("Save Registry SunHeight 0000002D\n"), std::string::npos);
    // StoredWord answers -1 for a name with no stored value. Settings left at their defaults must
    // be written as well as the three changed ones.
    for (const RowCase& c : kRows) EXPECT_NE(StoredWord(c.name), -1) << c.name;
    EXPECT_EQ(StoredWord("Color Red"), -1) << "channel rows are not stored";
    // Ends the first run. Without this the next CreateSettingsTree would hand back the live tree,
    // and the values would be read from memory, proving nothing about the registry.
    FreeSettingsTree();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 0u);

    ClearLog();
    CreateSettingsTree();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 45u);
    // The alpha byte 80 survives the round trip; loading does not force it to FF.
    EXPECT_EQ(GetSetting(SettingId::CloudColor), 0x80112233u);
    EXPECT_EQ(GetSetting(SettingId::DispInfo), 2u);
    EXPECT_EQ(GetSetting(SettingId::CameraMode), 12u);
    EXPECT_NE(Log().find("Load Registry CloudColor 80112233\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, saving_the_whole_tree_writes_the_file_once) {
    CreateSettingsTree();
    int writes = 0;
    // The hook captures a local variable by reference, so it must be removed before this function
    // returns.
    btplat::SetRegistryMidWriteHook([&writes] { ++writes; });
    SaveSettingsTree();
    btplat::SetRegistryMidWriteHook(nullptr);
    // All 46 values go out together. Writing the file once per value would count 46.
    EXPECT_EQ(writes, 1);
    for (const RowCase& c : kRows) EXPECT_NE(StoredWord(c.name), -1) << c.name;
}

TEST_F(SettingsStoreTest, a_save_that_cannot_reach_the_file_is_logged) {
    CreateSettingsTree();
    // The inner folder keeps the outer one from being empty, so a file cannot simply take its
    // place.
    std::filesystem::create_directories(root / "registry.reg" / "inner");  // a folder in the file's place
    ::testing::internal::CaptureStderr();
    SaveSettingsTree();
    const std::string err = ::testing::internal::GetCapturedStderr();
    btplat::ResetRegistryState();  // the unsaved values must not reach a later case's file
    // The failure shows up in two places: this line in the saver's log and a message on stderr.
    EXPECT_NE(Log().find("VIRU! Save registry\n"), std::string::npos) << Log();
    EXPECT_NE(err.find("cannot be saved"), std::string::npos) << err;
}

TEST_F(SettingsStoreTest, stored_values_outside_the_range_are_clamped_at_load) {
    struct Case {
        const char* name;
        SettingId id;
        uint32_t stored, loaded;
    };
    // Unsigned comparison matters for WaveSetCount: 0xFFFFFFFF is above the maximum and becomes 4,
    // whereas read as -1 it would become 1. CameraDistance sits exactly on its upper limit and
    // must pass unchanged.
    const Case cases[] = {
        {"SunHeight", SettingId::SunHeight, 500, 80},
        {"ThrashSpeed", SettingId::ThrashSpeed, 5, 3},     // would read past the slow-rate table
        {"CloudSize", SettingId::CloudSize, 0, 50},        // would divide by zero
        {"CameraMode", SettingId::CameraMode, 99, 12},     // beyond the option texts
        {"ThrashCamera", SettingId::ThrashCamera, 4, 1},   // a stored text the menu does not offer
        {"WaveSetCount", SettingId::WaveSetCount, 0xFFFFFFFF, 4},
        {"CloudShadowColor", SettingId::CloudShadowColor, 0x800025FE, 0x800025FE},  // colours are words
        {"CameraDistance", SettingId::CameraDistance, 1000, 1000},
    };
    // Everything is stored first because a single creation loads all of it.
    for (const Case& c : cases) StoreWord(c.name, c.stored);
    CreateSettingsTree();
    for (const Case& c : cases) EXPECT_EQ(GetSetting(c.id), c.loaded) << c.name;
    const std::string log = Log();
    EXPECT_NE(log.find("Registry SunHeight 500 out of range 0-80: 80\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Registry CameraDistance 1000 out of range"), std::string::npos);
    // 2147493374 is 0x800025FE in decimal. A colour's min and max are both 0, so clamping it like
    // a number would turn it black and log this line.
    EXPECT_EQ(log.find("CloudShadowColor 2147493374 out of range"), std::string::npos);

    // A clamped choice has a text to show.
    MenuNode* camera = MenuRoot->items[4]->subNode;
    // The stored 99 became 12, the last of the 13 texts.
    EXPECT_STREQ(camera->items[0]->GetValueText(), "Rotation");
}

// The bytes 34 01 are read low byte first and the missing upper two count as zero, giving 0x134,
// or 308. That lies within 100 to 1000, so the clamp does not hide the result.
TEST_F(SettingsStoreTest, short_registry_data_fills_the_low_bytes) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key), ERROR_SUCCESS);
    const BYTE two[2] = {0x34, 0x01};
    RegSetValueExA(key, "CameraDistance", 0, REG_BINARY, two, 2);
    RegCloseKey(key);
    CreateSettingsTree();
    EXPECT_EQ(GetSetting(SettingId::CameraDistance), 0x134u);
}

TEST_F(SettingsStoreTest, the_tree_outlives_a_device_change) {
    // Deleting the device objects saves the tree; the next device's objects find it unchanged.
    CreateSettingsTree();
    MenuNode* tree = MenuRoot;
    Item("SunHeight")->value = 61;
    SaveSettingsTree();
    StoreWord("SunHeight", 12);  // a value changed meanwhile is not reloaded into a live tree
    // The same pointer means that nothing was rebuilt, so menu nodes held elsewhere stay valid.
    EXPECT_EQ(CreateSettingsTree(), tree);
    // 61 is the value in memory; 12 would mean a reload and 30 a fresh tree.
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 61u);
    EXPECT_EQ(GetSetting(SettingId::CameraMode), 12u);
}

// SetCursor picks the row that Increase and Decrease act on. Values are put straight at the ends
// of the range so that one step tests each limit.
TEST_F(SettingsStoreTest, stepping_stays_in_range_and_runs_callbacks_at_the_ends) {
    CreateSettingsTree();
    MenuNode* sky = MenuRoot->items[0]->subNode;
    sky->SetCursor(3);  // Sun Height, 0..80
    Item("SunHeight")->value = 80;
    sky->Increase();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 80u);
    sky->Decrease();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 79u);
    Item("SunHeight")->value = 0;
    // The value is unsigned, so subtracting before comparing would turn 0 into 0xFFFFFFFF.
    sky->Decrease();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 0u) << "no wrap below min";

    sky->SetCursor(1);  // a colour row that was not entered
    sky->Increase();
    sky->Decrease();
    EXPECT_EQ(GetSetting(SettingId::SkyLowColor), 0xFF0025FEu);

    // Leaves only the next step's output, so the comparison with the whole log below proves that
    // the callback ran exactly once.
    ClearLog();
    MenuNode* camera = MenuRoot->items[4]->subNode;
    camera->SetCursor(0);
    camera->Increase();  // at its max: the callback still runs
    EXPECT_EQ(GetSetting(SettingId::CameraMode), 12u);
    EXPECT_EQ(Log(), "menu exe Camera after(1)\n");
}

TEST_F(SettingsStoreTest, colour_rows_split_into_channels_and_join_with_full_alpha) {
    // An alpha of 80 differs from the default's FF, which makes it visible when the alpha is kept
    // and when it is replaced.
    StoreWord("SkyLowColor", 0x800025FE);
    CreateSettingsTree();
    MenuItem* low = MenuRoot->items[0]->subNode->items[1];
    MenuNode* channels = low->subNode;
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->parent, MenuRoot->items[0]->subNode);
    EXPECT_EQ(channels->GetCount(), 3u);

    MenuRoot->items[0]->subNode->SetCursor(1);  // the menu stands on the row it entered
    ColorRowChanged(channels, low, 0, 0);      // entering the colour
    // The word 800025FE splits into red 00, green 25 and blue FE, that is 0, 37 and 254. The alpha
    // has no channel row.
    EXPECT_EQ(channels->items[0]->value, 0u);
    EXPECT_EQ(channels->items[1]->value, 37u);
    EXPECT_EQ(channels->items[2]->value, 254u);
    EXPECT_EQ(GetSetting(SettingId::SkyLowColor), 0x800025FEu) << "alpha kept until a channel steps";

    channels->SetCursor(0);
    channels->Increase();
    // The step raises red from 0 to 1 and joins all three channels, and joining sets the alpha to
    // FF whatever it was before.
    EXPECT_EQ(GetSetting(SettingId::SkyLowColor), 0xFF0125FEu);

    channels->SetCursor(2);
    channels->Increase();  // blue 254 -> 255
    channels->Increase();  // stays 255, the colour is joined again
    EXPECT_EQ(GetSetting(SettingId::SkyLowColor), 0xFF0125FFu);

    ColorRowChanged(channels, low, 0, 1);  // leaving changes no value
    EXPECT_EQ(GetSetting(SettingId::SkyLowColor), 0xFF0125FFu);
    // Each colour has channels of its own.
    EXPECT_NE(MenuRoot->items[0]->subNode->items[0]->subNode, channels);
}

// The value is placed against the right edge and the caption gives way: it is padded with spaces
// when short and cut when the two do not fit.
TEST_F(SettingsStoreTest, menu_lines_put_the_value_at_the_last_column) {
    CreateSettingsTree();
    MenuNode* camera = MenuRoot->items[4]->subNode;
    camera->items[8]->value = 2;  // Rotation Camera Mode 1: UnderWater
    // UnderWater takes 10 of the 30 columns, leaving 20 for the caption, so its final " 1" is cut
    // off.
    EXPECT_STREQ(camera->FormatLine(8, 30), "Rotation Camera ModeUnderWater");
    EXPECT_STREQ(camera->FormatLine(1, 30), "Camera Distance            220");
    // An exact fit: 26 letters of caption and the 4 of the arrow that a colour row shows in place
    // of a value.
    EXPECT_STREQ(MenuRoot->items[1]->subNode->FormatLine(1, 30), "Surfer Skin Color Emissive===>");
    EXPECT_STREQ(MenuRoot->FormatLine(7, 30), "Display Information        FPS");
    // With 12 columns and three used by "1/8", nine remain for the caption.
    EXPECT_STREQ(MenuRoot->items[5]->subNode->FormatLine(3, 12), "Thrash Sp1/8");
}

TEST_F(SettingsStoreTest, horizon_colour_sums_the_two_sky_settings_unclamped) {
    // With no tree both colour settings read 0, so the sum is zero, alpha included.
    EXPECT_EQ(GetHorizonColor(), D3DXVECTOR4(0, 0, 0, 0));
    CreateSettingsTree();
    const D3DXVECTOR4 c = GetHorizonColor();
    // Red is (0 + 159) / 255. Green is (37 + 230) / 255 and blue (254 + 247) / 255, both above 1,
    // and the two full alphas add up to 2.
    EXPECT_NEAR(c.x, 0.6235f, 1e-4f);
    EXPECT_NEAR(c.y, 1.0471f, 1e-4f);
    EXPECT_NEAR(c.z, 1.9647f, 1e-4f);
    EXPECT_NEAR(c.w, 2.0f, 1e-6f);
    // Packing is where the limit is applied: everything above 1 becomes FF, while red 0.6235 stays
    // 9F.
    EXPECT_EQ(PackHorizonColor(c), 0xFF9FFFFFu) << "the default clear and fog colour";
}

// Works without a settings tree. SurferCount is not one of the 46 rows, and comparing the whole
// log shows that no other setting is written.
TEST_F(SettingsStoreTest, emergency_save_marks_the_surfer_count) {
    EXPECT_EQ(SaveEmergencySettings(), 0);
    EXPECT_EQ(StoredWord("SurferCount"), 1);
    EXPECT_EQ(Log(), "Emergent Save Registry SurferCount 00000001\n");
}

}  // namespace
