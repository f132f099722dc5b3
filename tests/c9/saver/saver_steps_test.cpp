// The application's own small steps: sun direction, display level, window names, and the device
// choice, log level and rendering option read from the registry.
#include <gtest/gtest.h>

#include "SaverSteps.h"
#include "saver_fixture.h"

namespace {

// The cases call the steps directly on the fixture's fresh application object, so the settings
// tree exists only in the cases that build it.
class SaverStepsTest : public SaverTest {};

TEST_F(SaverStepsTest, sun_direction_follows_height_and_direction_settings) {
    struct Case {
        uint32_t height, direction;
        D3DXVECTOR3 expected;
    };
    // The expected vectors follow x = cos(height) * sin(direction), y = -sin(height), z =
    // cos(height) * cos(direction), with both settings in degrees. For 80 and 270 that gives x =
    // 0.1736 * -1, y = -0.9848 and z = 0.
    const Case cases[] = {
        {30, 0, {0, -0.5f, 0.8660254f}},  // the defaults
        {0, 0, {0, 0, 1}},
        {0, 90, {1, 0, 0}},
        {45, 180, {0, -0.7071068f, -0.7071068f}},
        {80, 270, {-0.1736482f, -0.9848078f, 0}},
    };
    // Item returns null until the tree exists, so it has to be built before the loop writes
    // through it.
    CreateSettingsTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.direction);
        Item("SunHeight")->value = c.height;
        Item("SunDirection")->value = c.direction;
        D3DXVECTOR3 sun;
        EXPECT_EQ(GetSunDirection(&sun), &sun);
        EXPECT_NEAR(sun.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(sun.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(sun.z, c.expected.z, 1e-5f);
    }
}

// Without a tree the level is 0; a new tree brings the default of 1, and later edits to the item
// show at once.
TEST_F(SaverStepsTest, display_level_is_the_display_information_setting) {
    EXPECT_EQ(GetDisplayInfoLevel(), 0);
    CreateSettingsTree();
    EXPECT_EQ(GetDisplayInfoLevel(), 1);
    Item("DispInfo")->value = 2;
    EXPECT_EQ(GetDisplayInfoLevel(), 2);
}

TEST_F(SaverStepsTest, window_names_are_the_running_saver_s) {
    char title[32], className[32];
    GetWindowNames(title, className);
    EXPECT_STREQ(title, "Z9 Engine Brine Tide");
    EXPECT_STREQ(className, "Z9_Engine_KZ1_CLASS");
}

// No Device value is stored, so its field keeps -1 and the log has no line for it.
TEST_F(SaverStepsTest, load_from_registry_takes_the_stored_device_choice_and_level) {
    StoreWord("Adapter", 1);
    StoreWord("DisplayMode", 7);
    StoreWord("MultiSampleType", 2);
    StoreWord("DebugLogLevel", 3);
    EXPECT_EQ(app->LoadFromReg(), 0);
    EXPECT_EQ(app->registryAdapter, 1);
    EXPECT_EQ(app->registryDevice, -1) << "missing: the construction value stays";
    EXPECT_EQ(app->registryDisplayMode, 7);
    EXPECT_EQ(app->registryMultiSample, 2);
    EXPECT_EQ(app->DebugLogLevel, 3);
    EXPECT_EQ(Log(), "Load Adapter 1\nLoad DisplayMode 7\nLoad MultiSample 2\nLoad LogLevel3\n");
}

TEST_F(SaverStepsTest, load_from_registry_without_a_key_changes_nothing) {
    EXPECT_EQ(app->LoadFromReg(), 0);
    EXPECT_EQ(app->registryAdapter, -1);
    EXPECT_EQ(app->registryDisplayMode, -1);
    EXPECT_EQ(app->DebugLogLevel, 1);
    EXPECT_EQ(Log(), "");
}

// A missing key and a key without the value are separate cases, and both give 0.
TEST_F(SaverStepsTest, advanced_mode_is_read_from_the_registry_or_zero) {
    EXPECT_EQ(ReadAdvancedMode(), 0);
    CreateEmptyKey();
    EXPECT_EQ(ReadAdvancedMode(), 0);
    StoreWord("AdvancedMode", 1);
    EXPECT_EQ(ReadAdvancedMode(), 1);
}

}  // namespace
