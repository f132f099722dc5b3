// A whole windowed saver run in this process on the real device: the scene is assembled, frames
// are made, and closing the window stores every setting before the world ends.
#include <gtest/gtest.h>

#include "C3Camera.h"
#include "saver_fixture.h"

namespace {

class SaverRunTest : public SaverTest {};

TEST_F(SaverRunTest, closing_the_window_stores_every_setting_and_ends_the_world) {
    StoreWord("CloudSize", 0);  // out of range: the run uses and stores the clamped value
    app->RunMode = 3;
    app->startFullScreen = false;
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(GetSetting(SettingId::CloudSize), 50u);
    EXPECT_EQ(app->world->children.count, 3);

    // A few frames, then the close the saver's quit keys send.
    int frames = 0;
    MSG msg;
    while (frames < 3) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        ASSERT_EQ(app->RenderFrame(), S_OK);
        ++frames;
    }
    PostMessageA(app->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->world, nullptr) << "the close ended the world";
    EXPECT_EQ(MenuRoot, nullptr);
    app->FinalCleanup();
    CurrentCamera = nullptr;

    const char* names[] = {"SkyHighColor", "SunHeight", "SurferSkinDiffuse", "WaveSetInterval", "CloudSize",
                           "CameraMode", "QuakeCamera", "ThrashSpeed", "GlareIntensity", "DispInfo"};
    for (const char* name : names) EXPECT_NE(StoredWord(name), -1) << name;
    EXPECT_EQ(StoredWord("CloudSize"), 50);
    const std::string log = Log();
    EXPECT_NE(log.find("one time scene init.\n"), std::string::npos);
    EXPECT_NE(log.find("Save Registry GlareIntensity 0000000A\n"), std::string::npos);
    EXPECT_LT(log.find("delete device objects"), log.find("Save Registry SkyHighColor"));
}

}  // namespace
