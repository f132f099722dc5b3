// The surfer's AI in the saver's whole scene, headless: frames of him sitting at the line-up,
// paddling for a wave and standing on it from a camera placed by the test, and a long run at
// sixteen times the speed through paddling, riding and giving up without a broken matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "C3Camera.h"
#include "C3World.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "placed_camera.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m[i / 4][i % 4])) return false;
    return true;
}

// Sets a setting of the running scene's tree by its registry name.
void SetSettingValue(const char* name, uint32_t value) {
    ASSERT_NE(MenuRoot, nullptr);
    for (uint32_t i = 0; i < MenuRoot->count; ++i) {
        MenuItem* item = MenuRoot->items[i];
        if (item->row->registryName && std::strcmp(item->row->registryName, name) == 0) {
            item->value = value;
            return;
        }
        for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j) {
            MenuItem* sub = item->subNode->items[j];
            if (sub->row->registryName && std::strcmp(sub->row->registryName, name) == 0) {
                sub->value = value;
                return;
            }
        }
    }
    ADD_FAILURE() << "no setting " << name;
}

class AiScene : public ::testing::Test {
   protected:
    static constexpr uint32_t kWidth = 256, kHeight = 192;
    void SetUp() override {
        root = bttest::ScratchDir("bt_ai_scene_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (sceneCamera) CurrentCamera = sceneCamera;
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    bool Start(uint32_t width, uint32_t height) {
        scenerun::Options options;
        options.width = width;
        options.height = height;
        std::string error;
        const bool ok = run.Start(options, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    int32_t Kind() const { return Surfers[0] && Surfers[0]->aiState ? Surfers[0]->aiState->kind : 0; }
    // Frames until the surfer's state is `kind`, at most until scene time `limit`.
    bool RunUntilKind(int32_t kind, double limit) {
        while (run.SceneTime() < limit) {
            if (!run.Frame()) return false;
            if (Kind() == kind) return true;
        }
        return false;
    }
    // A frame from a camera placed near the surfer, looking at him; the scene's camera meanwhile
    // set aside. Returns the share of the frame's pixels near his projected place that he changes.
    scenerun::Image Frame(const D3DXVECTOR3& offset) {
        if (!sceneCamera) {
            sceneCamera = CurrentCamera;
            camera.InitDeviceObjects();
            camera.RestoreDeviceObjects();
        }
        const D3DXVECTOR3 at = Surfers[0]->position + D3DXVECTOR3(0, 0.4f, 0);
        camera.position = at + offset;
        camera.target = at;
        camera.Update(0, 0);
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
    // Pixels of the image's middle third that differ from the same frame without the surfer.
    int SurferPixels(const scenerun::Image& with, const scenerun::Image& without) const {
        int n = 0;
        for (uint32_t y = kHeight / 3; y < 2 * kHeight / 3; ++y)
            for (uint32_t x = kWidth / 3; x < 2 * kWidth / 3; ++x) {
                const uint32_t a = with.pixels[y * kWidth + x], b = without.pixels[y * kWidth + x];
                int d = 0;
                for (int shift : {0, 8, 16})
                    d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                n += d > 24;
            }
        return n;
    }
    // The frame as the placed camera sees it, then again with the surfer hidden.
    int ShowsSurfer(const char* name, const D3DXVECTOR3& offset) {
        const scenerun::Image with = Frame(offset);
        Keep(name, with);
        Surfers[0]->flags |= C3Object::hidden;
        const scenerun::Image without = Frame(offset);
        Surfers[0]->flags &= ~C3Object::hidden;
        return SurferPixels(with, without);
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
    PlacedCamera camera;
    C3Camera* sceneCamera = nullptr;
};

TEST_F(AiScene, the_surfer_sits_at_the_line_up_paddles_for_the_wave_and_stands_on_it) {
    ASSERT_TRUE(Start(kWidth, kHeight));
    // No wave for the first seconds: he waits at the line-up.
    SetSettingValue("WaveSetInterval", 180);
    ASSERT_TRUE(run.AdvanceTo(3.0));
    ASSERT_EQ(Kind(), SurferAI::kPaddle);
    EXPECT_TRUE(Surfers[0]->IsWaitingForWave());
    EXPECT_LT(std::hypot(Surfers[0]->position.x, Surfers[0]->position.z), 4.6f);
    EXPECT_GT(ShowsSurfer("ai_sitting.png", D3DXVECTOR3(2.0f, 1.0f, -2.5f)), 150);

    // The sets begin: the referee gives him the first wave and he paddles for it.
    SetSettingValue("WaveSetInterval", 90);
    ASSERT_TRUE(run.AdvanceTo(7.0));
    ASSERT_EQ(Kind(), SurferAI::kPaddle);
    EXPECT_EQ(Surfers[0]->aiState->committed, 1);
    EXPECT_GT(ShowsSurfer("ai_paddling.png", D3DXVECTOR3(2.0f, 1.0f, -2.5f)), 150);

    // He takes off and rides up on the face (where on it depends on the manoeuvres drawn).
    ASSERT_TRUE(RunUntilKind(SurferAI::kRiding, 40));
    const double rideStart = run.SceneTime();
    float highest = Surfers[0]->position.y;
    while (run.SceneTime() < rideStart + 1.5) {
        ASSERT_TRUE(run.Frame());
        highest = std::max(highest, Surfers[0]->position.y);
    }
    ASSERT_EQ(Kind(), SurferAI::kRiding);
    EXPECT_TRUE(Finite(Surfers[0]->world));
    EXPECT_GT(highest, 0.2f) << "up on the wave's face";
    EXPECT_GT(ShowsSurfer("ai_riding.png", D3DXVECTOR3(2.5f, 1.2f, 3.0f)), 150);
}

TEST_F(AiScene,
       ten_minutes_at_sixteen_times_the_speed_cycle_paddle_ride_and_give_up_without_a_broken_matrix) {
    ASSERT_TRUE(Start(128, 96));
    C3World* world = run.App()->world;
    std::set<int32_t> kinds;
    int rides = 0;
    int32_t last = Kind();
    double rideStart = 0;
    float lowest = 1e9f, highest = -1e9f;
    while (run.SceneTime() < 600) {
        // The speed keys' top rate; a slow-motion shot slows it and brings it back when it ends.
        if (world->sceneClock.rate == 1.0f) world->sceneClock.rate = 16.0f;
        ASSERT_TRUE(run.Frame());
        C7Surfer* s = Surfers[0];
        // With one surfer a wave the referee never aborts a ride; every second ride it is made to,
        // as a second surfer on the wave would.
        if (s->aiState->kind == SurferAI::kRiding && rides % 2 == 0 && !s->aiState->abort &&
            s->aiState->speed > 0 && run.SceneTime() > rideStart + 5)
            (void)s->YieldWave();
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->aiState, nullptr);
        const int32_t kind = s->aiState->kind;
        kinds.insert(kind);
        if (kind == SurferAI::kRiding && last != SurferAI::kRiding) {
            ++rides;
            rideStart = run.SceneTime();
        }
        if (kind == SurferAI::kRiding) {
            lowest = std::min(lowest, s->aiState->speed);
            highest = std::max(highest, s->aiState->speed);
        }
        last = kind;
        ASSERT_TRUE(Finite(s->world)) << run.SceneTime();
        ASSERT_TRUE(Finite(s->boardMatrix)) << run.SceneTime();
        ASSERT_TRUE(std::isfinite(s->position.x) && std::isfinite(s->position.y) &&
                    std::isfinite(s->position.z));
        ASSERT_TRUE(std::isfinite(s->aiState->heading)) << run.SceneTime();
        ASSERT_LT(std::fabs(s->position.x), 80.0f) << run.SceneTime();
        ASSERT_LT(std::fabs(s->position.z), 80.0f) << run.SceneTime();
    }
    EXPECT_TRUE(kinds.count(SurferAI::kPaddle));
    EXPECT_TRUE(kinds.count(SurferAI::kTakeOff));
    EXPECT_TRUE(kinds.count(SurferAI::kRiding));
    EXPECT_TRUE(kinds.count(SurferAI::kGiveUp));
    EXPECT_GE(rides, 3) << "he catches wave after wave";
    EXPECT_GE(lowest, 2.0f);
    EXPECT_LE(highest, 6.0f);
}

}  // namespace
