// The sky's sprites cut to their images in the saver's whole scene, headless: the same frames as
// with the whole quads, from cameras that see the clouds, the sun and the flare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "C3Flare.h"
#include "C3World.h"
#include "C8Cloud.h"
#include "C8Sun.h"
#include "CParameter.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

// Renders the whole scene twice for each camera and time, first with full sprite quads and then
// with cut ones, and compares the two images channel by channel. The cut switches are static and
// shared by all sprites, so they are set before each run starts and turned back on afterwards.
void SetCut(bool on) { C8Cloud::cutFill = C8Sun::cutFill = C3Flare::cutFill = on; }

class SpriteScene : public ::testing::Test {
   protected:
    void SetUp() override {
        root = bttest::ScratchDir("bt_sprite_scene_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        // A failed ASSERT can leave the scene running, so it is stopped before its scratch folder
        // is removed.
        run.Stop();
        SetCut(true);
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    // Counts the clouds whose quad is cut in the running scene.
    int CutClouds() const {
        int n = 0;
        C3World* w = run.App()->world;
        for (int32_t i = 0; i < w->children.count; ++i)
            if (auto* c = dynamic_cast<C8Cloud*>(w->children.items[i]); c && c->quadReach >= 0) ++n;
        return n;
    }
    std::filesystem::path root;
    scenerun::SceneRun run;
};

TEST_F(SpriteScene, cut_sprites_draw_the_same_scene_frames_within_rounding) {
    struct Case {
        int camera;
        double time;
    };
    for (const Case c : {Case{0, 2.0}, Case{4, 2.0}, Case{-1, 3.0}}) {
        SCOPED_TRACE(c.camera);
        scenerun::Image frames[2];
        for (int cut = 0; cut < 2; ++cut) {
            SetCut(cut == 1);
            scenerun::Options options;
            options.width = 160;
            options.height = 120;
            options.frameStep = 0.05;
            options.camera = c.camera;
            std::string error;
            ASSERT_TRUE(run.Start(options, error)) << error;
            ASSERT_TRUE(run.AdvanceTo(c.time));
            ASSERT_TRUE(run.ReadBackBuffer(frames[cut]));
            if (cut == 1) {
                // Without this the comparison would also pass if nothing had been cut.
                EXPECT_GT(CutClouds(), 0) << "the cut took part";
            }
            run.Stop();
        }
        ASSERT_EQ(frames[0].pixels.size(), frames[1].pixels.size());
        int worst = 0;
        for (size_t i = 0; i < frames[0].pixels.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int a = int((frames[0].pixels[i] >> shift) & 0xFF), b = int((frames[1].pixels[i] >> shift) & 0xFF);
                // Keeps the largest difference of any channel, so one bad pixel cannot vanish in
                // an average.
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_LE(worst, 2);
    }
}

}  // namespace
