// The sea in the saver's whole scene: frames of the follow cameras that stand low beside the
// surfer, read back at a fixed seed and scene time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OperatorCamera.h"
#include "SceneGlobals.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;
constexpr double kSceneTime = 4.0;

class SeaSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = bttest::ScratchDir("bt_sea_scene_");
        setenv("TMPDIR", root.c_str(), 1);
        ResetSceneGlobals();
    }
    void TearDown() override {
        run.Stop();
        ResetSceneGlobals();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    static void ResetSceneGlobals() {
        std::fill(std::begin(Surfers), std::end(Surfers), nullptr);
        SurferTotal = 0;
        OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
        OperatorCamera::lastRetargetTime = -10.0f;
    }

    // The scene from a camera type at the fixed time, as the camera sheet renders it.
    void Render(int type, scenerun::Image& out) {
        scenerun::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.seed = 1;
        options.frameStep = 0.05;
        options.camera = type;
        std::string error;
        ASSERT_TRUE(run.Start(options, error)) << error;
        ASSERT_TRUE(run.AdvanceTo(kSceneTime));
        ASSERT_TRUE(run.ReadBackBuffer(out));
        run.Stop();
        if (const char* dir = std::getenv("BT_FRAME_DIR")) {
            const auto file = std::filesystem::path(dir) / ("sea_camera_" + std::to_string(type) + ".png");
            EXPECT_TRUE(scenerun::WritePng(file.string(), out));
        }
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
};

float Brightness(const scenerun::Image& image, uint32_t x, uint32_t y) {
    const uint32_t c = image.pixels[size_t(y) * image.width + x];
    return float(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3.0f;
}

// The largest step in brightness across a column of a block of rows: for each column, the mean
// over the rows of (the three pixels left of it) - (the three right of it). The water's ripples
// and the sand's grain average out over the rows; an edge that runs down through them does not.
float LargestColumnStep(const scenerun::Image& image, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right,
                        uint32_t& where) {
    float largest = 0;
    for (uint32_t x = left; x < right; ++x) {
        float sum = 0;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t k = 1; k <= 3; ++k) sum += Brightness(image, x - k, y) - Brightness(image, x + k, y);
        const float step = std::fabs(sum / float(3 * (bottom - top)));
        if (step > largest) largest = step, where = x;
    }
    return largest;
}

struct LowCameraCase {
    int type;
    const char* name;
    // A block of near sea below the horizon, clear of the surfer and the frame-rate line.
    uint32_t top, bottom, left, right;
};

// At this time the eye of each stands 0.7 above the water, within a few units of a sea cell
// several units wide; the shading of that cell must not set it off from the finer cells beside it.
constexpr LowCameraCase kLowCameras[] = {
    {9, "Front", 112, 150, 30, 120},
    {8, "Peak", 118, 150, 180, 300},
};

TEST_F(SeaSceneTest, near_sea_shows_no_hard_edge_beside_a_low_follow_camera) {
    for (const LowCameraCase& c : kLowCameras) {
        SCOPED_TRACE(c.name);
        scenerun::Image image;
        Render(c.type, image);
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        uint32_t where = 0;
        const float step = LargestColumnStep(image, c.top, c.bottom, c.left, c.right, where);
        // The water's glints reach 10 here; the edge of a differently shaded cell gave 30.
        EXPECT_LT(step, 16.0f) << "a hard edge down column " << where;
    }
}

}  // namespace
