// The scene run the snapshot tool and the scene benchmark share: its size, its stepped clock, the
// camera type it leaves in the settings store, and a second run in the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "C3World.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

class SceneRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = bttest::ScratchDir("bt_scene_run_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
};

TEST_F(SceneRunTest, the_camera_type_is_the_setting_the_scene_camera_reads) {
    struct Case {
        int camera;
        uint32_t setting;
    };
    // 12 is the camera mode row's default.
    for (const Case c : {Case{3, 3}, Case{0, 0}, Case{-1, 12}}) {
        scenerun::Options options;
        options.width = 160;
        options.height = 120;
        options.camera = c.camera;
        std::string error;
        ASSERT_TRUE(run.Start(options, error)) << error;
        ASSERT_TRUE(run.Frame());
        EXPECT_EQ(GetSetting(SettingId::CameraMode), c.setting) << c.camera;
        run.Stop();
    }
}

TEST_F(SceneRunTest, refuses_a_camera_type_past_the_setting_range_and_leaves_no_tree) {
    scenerun::Options options;
    options.width = 64;
    options.height = 48;
    options.camera = 13;
    std::string error;
    EXPECT_FALSE(run.Start(options, error));
    EXPECT_NE(error.find("camera"), std::string::npos) << error;
    EXPECT_EQ(MenuRoot, nullptr);
    EXPECT_EQ(CurrentApp, nullptr);
}

TEST_F(SceneRunTest, the_scene_clock_reaches_the_asked_time_in_fixed_steps) {
    scenerun::Options options;
    options.width = 200;
    options.height = 100;
    options.frameStep = 0.05;
    std::string error;
    ASSERT_TRUE(run.Start(options, error)) << error;
    ASSERT_TRUE(run.AdvanceTo(2.0));
    EXPECT_GE(run.SceneTime(), 2.0f);
    EXPECT_LT(run.SceneTime(), 2.0f + 0.05f);
    // The smoothed clock moves nine tenths of each step once it is steady.
    const float before = run.SceneTime();
    ASSERT_TRUE(run.Frame());
    EXPECT_NEAR(run.SceneTime() - before, 0.9f * 0.05f, 1e-4f);

    scenerun::Image image;
    ASSERT_TRUE(run.ReadBackBuffer(image));
    EXPECT_EQ(image.width, 200u);
    EXPECT_EQ(image.height, 100u);
    // The frame was drawn: the clear colour or the sea over it, never black, at a corner away from the text lines.
    EXPECT_NE(image.pixels[0] & 0xFFFFFFu, 0u);
}

TEST_F(SceneRunTest, a_size_below_the_shell_window_minimum_is_refused) {
    scenerun::Options options;
    options.width = 40;
    options.height = 30;
    std::string error;
    EXPECT_FALSE(run.Start(options, error));
    EXPECT_NE(error.find("cannot be 40x30"), std::string::npos) << error;
    EXPECT_EQ(CurrentApp, nullptr);
}

// The saver builds its scene once per process; a test or a tool builds it again and again, and
// each run must be the same one: nothing the previous run left may change the next frame.
TEST_F(SceneRunTest, a_second_run_with_the_same_settings_draws_the_same_frames) {
    struct Case {
        int camera;
        double time;
    };
    // A fixed eye over the sea, and the default rotation's operator camera, which draws lots.
    for (const Case c : {Case{1, 2.0}, Case{-1, 3.0}}) {
        SCOPED_TRACE(c.camera);
        scenerun::Image frames[2];
        for (scenerun::Image& frame : frames) {
            scenerun::Options options;
            options.width = 160;
            options.height = 120;
            options.frameStep = 0.05;
            options.camera = c.camera;
            std::string error;
            ASSERT_TRUE(run.Start(options, error)) << error;
            ASSERT_TRUE(run.AdvanceTo(c.time));
            ASSERT_TRUE(run.ReadBackBuffer(frame));
            run.Stop();
        }
        ASSERT_EQ(frames[0].pixels.size(), frames[1].pixels.size());
        int differing = 0;
        for (size_t i = 0; i < frames[0].pixels.size(); ++i) differing += frames[0].pixels[i] != frames[1].pixels[i];
        EXPECT_EQ(differing, 0) << "of " << frames[0].pixels.size() << " pixels";
    }
}

}  // namespace
