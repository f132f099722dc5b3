// The captures in the saver's whole scene, from a camera the test places near the surfer above the
// water: his shadow on the water away from the sun, his reflection below him, and his legs under
// the water seen through it. Each effect is what changes between two frames that differ only in
// its setting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "C3Camera.h"
#include "C4BlendTexture.h"
#include "C7Surfer.h"
#include "SurferAI.h"
#include "SceneGlobals.h"
#include "placed_camera.h"
#include "scene_run.h"
#include "scratch_dir.h"
#include "C8MenuData.h"

namespace {

// Sets a scene setting by its registry name in the running saver's settings tree.
void SetSetting(const char* registryName, uint32_t value) {
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i) {
        MenuItem* item = root->items[i];
        if (item->row->registryName && std::strcmp(item->row->registryName, registryName) == 0) {
            item->value = value;
            return;
        }
        for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j) {
            MenuItem* sub = item->subNode->items[j];
            if (sub->row->registryName && std::strcmp(sub->row->registryName, registryName) == 0) {
                sub->value = value;
                return;
            }
        }
    }
    ADD_FAILURE() << "no setting " << registryName;
}

struct Changed {
    int count = 0;
    float x = 0, y = 0;  // centroid
};

class CaptureFrames : public ::testing::Test {
   protected:
    static constexpr uint32_t kWidth = 256, kHeight = 192;
    void SetUp() override {
        root = bttest::ScratchDir("bt_capture_frames_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    struct Setting {
        const char* name;
        uint32_t value;
    };
    // The second frame of a fresh run at scene time 1 from the placed camera, the surfer lowered by
    // `sink` and the settings given changed just before it: two such frames differ only in
    // what the settings change. Kept as a PNG.
    scenerun::Image Frame(const std::string& name, std::initializer_list<Setting> settings, float sink = 0) {
        scenerun::Image image;
        scenerun::Options options;
        options.width = kWidth;
        options.height = kHeight;
        std::string error;
        EXPECT_TRUE(run.Start(options, error)) << error;
        if (!Surfers[0]) {
            ADD_FAILURE() << "no surfer";
            return image;
        }
        // Without his AI he stands still on the water in his standing pose.
        delete Surfers[0]->aiState;
        Surfers[0]->aiState = nullptr;
        EXPECT_TRUE(run.AdvanceTo(1.0));
        for (const Setting& s : settings) SetSetting(s.name, s.value);
        Surfers[0]->position.y -= sink;
        at = Surfers[0]->position;
        camera.position = at + offset;
        camera.target = at + aim;
        camera.InitDeviceObjects();
        camera.RestoreDeviceObjects();
        camera.Update(0, 0);
        C3Camera* sceneCamera = CurrentCamera;
        CurrentCamera = &camera;
        // The refraction capture comes before the surfer and reads his culling of the frame
        // before: the first frame brings him into view.
        EXPECT_TRUE(run.Frame());
        EXPECT_TRUE(run.Frame());
        EXPECT_TRUE(run.ReadBackBuffer(image));
        CurrentCamera = sceneCamera;
        camera.InvalidateDeviceObjects();
        run.Stop();
        EXPECT_TRUE(scenerun::WritePng((root / name).string(), image));
        if (const char* dir = std::getenv("BT_FRAME_DIR")) {
            EXPECT_TRUE(scenerun::WritePng((std::filesystem::path(dir) / name).string(), image));
        }
        return image;
    }
    // Pixels where b is darker (darker true) or differs at all (false) from a by more than 24 in
    // the sum of the channels.
    static Changed Diff(const scenerun::Image& a, const scenerun::Image& b, bool darker) {
        Changed c;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t pa = a.pixels[size_t(y) * kWidth + x], pb = b.pixels[size_t(y) * kWidth + x];
                int d = 0, ad = 0;
                for (int s : {0, 8, 16}) {
                    const int v = int((pa >> s) & 0xFF) - int((pb >> s) & 0xFF);
                    d += v;
                    ad += std::abs(v);
                }
                if (darker ? d > 24 : ad > 24) {
                    ++c.count;
                    c.x += float(x);
                    c.y += float(y);
                }
            }
        if (c.count) c.x /= float(c.count), c.y /= float(c.count);
        return c;
    }
    D3DXVECTOR3 Project(const D3DXVECTOR3& p) const {
        D3DXMATRIX vp = camera.view * camera.projection;
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &vp);
        return D3DXVECTOR3((ndc.x + 1) * 0.5f * kWidth, (1 - ndc.y) * 0.5f * kHeight, ndc.z);
    }
    static float Distance(const Changed& c, const D3DXVECTOR3& screen) {
        return std::hypot(c.x - screen.x, c.y - screen.y);
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
    PlacedCamera camera;
    // The camera's place and aim from the surfer, and where the surfer stood in the last frame.
    D3DXVECTOR3 offset{0, 0, 0}, aim{0, 0, 0}, at{0, 0, 0};
};

// The shadow falls on the water on the far side of him from the sun (the default sun travels
// along +z); the reflection lies below his feet on the screen, on the water around him.
TEST_F(CaptureFrames, his_shadow_falls_on_the_water_away_from_the_sun_and_his_reflection_lies_below_him) {
    offset = D3DXVECTOR3(1.6f, 1.3f, -2.4f);
    aim = D3DXVECTOR3(0, 0.3f, 0.5f);
    const scenerun::Image both = Frame("capture_shadow_and_reflection.png", {});
    const scenerun::Image reflectionOnly = Frame("capture_reflection_only.png", {{"SurferShadowInten", 0}});
    const scenerun::Image neither = Frame("capture_neither.png", {{"Reflect", 0}});
    const D3DXVECTOR3 p = at;

    const Changed shadow = Diff(reflectionOnly, both, true);
    EXPECT_GT(shadow.count, 40) << "the shadow darkens the water";
    const D3DXVECTOR3 behind = Project(p + D3DXVECTOR3(0, 0, 0.6f)), before = Project(p + D3DXVECTOR3(0, 0, -0.6f));
    EXPECT_LT(Distance(shadow, behind), Distance(shadow, before)) << "the shadow lies away from the sun";

    const Changed reflection = Diff(neither, reflectionOnly, false);
    EXPECT_GT(reflection.count, 40) << "his mirror image on the water";
    EXPECT_GT(reflection.y, Project(p).y) << "below the water line he stands on";
    EXPECT_LT(Distance(reflection, Project(p)), 60.0f) << "near him";
}

// Lowered into the water to his knees, his legs are hidden by the sea's surface; the refraction
// capture shows them through it.
TEST_F(CaptureFrames, his_legs_under_the_water_show_through_it) {
    offset = D3DXVECTOR3(1.2f, 2.2f, -2.6f);
    aim = D3DXVECTOR3(0, 0.4f, 0);
    const scenerun::Image through = Frame("capture_refraction.png", {}, 0.4f);
    const scenerun::Image without = Frame("capture_refraction_off.png", {{"Refract", 0}}, 0.4f);
    const Changed legs = Diff(without, through, false);
    EXPECT_GT(legs.count, 40) << "his legs seen through the water";
    EXPECT_LT(Distance(legs, Project(at + D3DXVECTOR3(0, 0.3f, 0))), 40.0f) << "where his legs are";
}

}  // namespace
