// The rainbow in the saver's whole scene, headless: the riding state fires it above the wave at
// the surfer, and a camera placed with the sun behind it sees its bands over the sea and sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "C3Camera.h"
#include "C3World.h"
#include "C7Surfer.h"
#include "C8ThrashShot.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "Z9Rainbow.h"
#include "placed_camera.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

class RainbowScene : public ::testing::Test {
   protected:
    static constexpr uint32_t kWidth = 256, kHeight = 192;
    void SetUp() override {
        root = bttest::ScratchDir("bt_rainbow_scene_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (sceneCamera) CurrentCamera = sceneCamera;
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    // A frame from the placed camera; the scene's camera is put back after it.
    scenerun::Image Frame() {
        CurrentCamera = &camera;
        EXPECT_TRUE(run.Frame());
        scenerun::Image image;
        EXPECT_TRUE(run.ReadBackBuffer(image));
        CurrentCamera = sceneCamera;
        return image;
    }
    void Keep(const std::string& name, const scenerun::Image& image) {
        EXPECT_TRUE(scenerun::WritePng((root / name).string(), image));
        if (const char* dir = std::getenv("BT_FRAME_DIR")) {
            EXPECT_TRUE(scenerun::WritePng((std::filesystem::path(dir) / name).string(), image));
        }
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
    PlacedCamera camera;
    C3Camera* sceneCamera = nullptr;
};

TEST_F(RainbowScene, a_ride_down_the_face_shows_the_rainbow_above_the_wave_at_the_surfer) {
    scenerun::Options options;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    ASSERT_TRUE(run.Start(options, error)) << error;
    ASSERT_NE(CurrentRainbow, nullptr);
    C3World* world = run.App()->world;

    // The riding state fires the rainbow while the surfer heads down the face, 2.5 units above
    // the wave point where it puts him; nothing else triggers it.
    // Eight times the speed until then, as the speed keys give.
    world->sceneClock.rate = 8;
    while (run.SceneTime() < 300 && CurrentRainbow->start < 0) ASSERT_TRUE(run.Frame());
    world->sceneClock.rate = 1;
    // A slow-motion shot of the same ride may be running: when it ends it puts back the rate
    // it found, which is to be this one now.
    if (CurrentThrashShot && CurrentThrashShot->running) CurrentThrashShot->savedRate = 1;
    ASSERT_GE(CurrentRainbow->start, 0) << "no ride down the face in five minutes";
    ASSERT_EQ(Surfers[0]->aiState->kind, SurferAI::kRiding);
    const float start = CurrentRainbow->start;
    const D3DXVECTOR3 at = CurrentRainbow->position;
    EXPECT_NEAR(at.x, Surfers[0]->position.x, 0.5f);
    EXPECT_NEAR(at.z, Surfers[0]->position.z, 0.5f);
    EXPECT_NEAR(at.y - Surfers[0]->position.y, 2.5f, 0.3f);

    // Into the show's peak, then the scene clock held there.
    while (run.SceneTime() < start + 1) ASSERT_TRUE(run.Frame());
    EXPECT_EQ(CurrentRainbow->start, start) << "the running show ignores the triggers that follow";
    // Both clocks held (the smoothing settles within ten frames), so that two frames differ only
    // by what the test changes between them.
    world->sceneClock.rate = 0;
    world->steadyClock.rate = 0;

    // The camera 9 units from the rainbow towards the sun (level with it), looking at it.
    const D3DXVECTOR4& l = world->sunDirection;
    D3DXVECTOR3 toSun(-l.x, 0, -l.z);
    D3DXVec3Normalize(&toSun, &toSun);
    sceneCamera = CurrentCamera;
    camera.InitDeviceObjects();
    camera.RestoreDeviceObjects();
    camera.position = at + 9.0f * toSun + D3DXVECTOR3(0, 0.5f, 0);
    camera.target = at;
    camera.Update(0, 0);

    for (int i = 0; i < 12; ++i) (void)Frame();
    const float d = run.SceneTime() - start;
    EXPECT_NEAR(d, 1.0f, 0.1f);
    const scenerun::Image shown = Frame();
    Keep("rainbow_ride.png", shown);
    EXPECT_GT(CurrentRainbow->alpha, 0.2f) << "the sun behind the eye";
    // The same frame without the show.
    CurrentRainbow->start = -10;
    const scenerun::Image plain = Frame();
    Keep("rainbow_ride_plain.png", plain);
    EXPECT_EQ(CurrentRainbow->alpha, 0.0f);

    // The added light lies on the billboard's square around the rainbow's screen point, in bands
    // of different colours; far from it the frame is as it was.
    D3DXMATRIX vp;
    D3DXMatrixMultiply(&vp, &camera.view, &camera.projection);
    D3DXVECTOR3 s;
    D3DXVec3TransformCoord(&s, &at, &vp);
    const int cx = int((s.x + 1) * 0.5f * kWidth), cy = int((1 - s.y) * 0.5f * kHeight);
    ASSERT_GT(cx, kWidth / 4);
    ASSERT_LT(cx, 3 * kWidth / 4);
    ASSERT_GT(cy, kHeight / 4);
    ASSERT_LT(cy, 3 * kHeight / 4);
    // Half the square's side on the screen: 2 units at the eye's distance.
    const float half = 2.0f / std::hypot(9.0f, 0.5f) / std::tan(camera.GetFOV() / 2) * 0.5f * kHeight;
    int lifted = 0, redMost = 0, blueMost = 0, far = 0, near = 0;
    double farLift = 0, nearLift = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t a = shown.pixels[y * kWidth + x], b = plain.pixels[y * kWidth + x];
            const int dr = Channel(a, 16) - Channel(b, 16), dg = Channel(a, 8) - Channel(b, 8),
                      db = Channel(a, 0) - Channel(b, 0);
            const float dx = std::fabs(float(x) - cx), dy = std::fabs(float(y) - cy);
            if (dx > half + 4 || dy > half + 4) {
                farLift += std::abs(dr) + std::abs(dg) + std::abs(db);
                ++far;
                continue;
            }
            nearLift += dr + dg + db;
            ++near;
            if (dr + dg + db < 24) continue;
            ++lifted;
            redMost += dr > dg + 6 && dr > db + 6;
            blueMost += db > dr + 6 && db > dg + 6;
        }
    EXPECT_GT(lifted, 200) << "a band across the square";
    EXPECT_GT(redMost, 20);
    EXPECT_GT(blueMost, 20);
    // With both clocks held, the frame off the square is as it was.
    ASSERT_GT(far, 0);
    ASSERT_GT(near, 0);
    EXPECT_LT(farLift / far, 0.5) << "light added off the billboard's square";
    EXPECT_GT(nearLift / near, 8.0) << "the light is added on the square";
}

}  // namespace
