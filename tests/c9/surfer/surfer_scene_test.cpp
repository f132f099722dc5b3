// The surfer in the saver's whole scene, seen from two cameras placed by the test: he stands on
// his board on the water, and what he adds to the frame stays inside his own bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "C3Camera.h"
#include "C3World.h"
#include "C7Surfer.h"
#include "C8SprayGenerator.h"
#include "CParameter.h"
#include "MotionTrack.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "Z9WaveFace.h"
#include "placed_camera.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

class SurferScene : public ::testing::Test {
   protected:
    static constexpr uint32_t kWidth = 256, kHeight = 192;
    void SetUp() override {
        root = bttest::ScratchDir("bt_surfer_scene_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (sceneCamera) CurrentCamera = sceneCamera;
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    // A frame of the scene from the placed camera (the world's own camera put aside meanwhile),
    // and the surfer drawn alone from the same camera into a black target of the same size.
    void Frame(const D3DXVECTOR3& from, const D3DXVECTOR3& at, scenerun::Image& scene,
               scenerun::Image& alone) {
        camera.position = from;
        camera.target = at;
        camera.Update(0, 0);
        CurrentCamera = &camera;
        EXPECT_TRUE(run.Frame());
        EXPECT_TRUE(run.ReadBackBuffer(scene));
        alone = DrawAlone(Surfers[0]);
        CurrentCamera = sceneCamera;
    }
    scenerun::Image DrawAlone(C7Surfer* surfer) {
        IDirect3DDevice9* dev = run.Device();
        scenerun::Image out;
        out.width = kWidth, out.height = kHeight;
        out.pixels.assign(size_t(kWidth) * kHeight, 0);
        IDirect3DSurface9 *oldTarget = nullptr, *oldDepth = nullptr, *target = nullptr, *depth = nullptr,
                          *copy = nullptr;
        dev->GetRenderTarget(0, &oldTarget);
        dev->GetDepthStencilSurface(&oldDepth);
        D3DLOCKED_RECT lr;
        if (dev->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                    nullptr) == D3D_OK &&
            dev->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                           &depth, nullptr) == D3D_OK &&
            dev->SetRenderTarget(0, target) == D3D_OK && dev->SetDepthStencilSurface(depth) == D3D_OK &&
            dev->BeginScene() == D3D_OK) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
            EXPECT_EQ(surfer->Render(), 0);
            dev->EndScene();
            if (dev->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr) == D3D_OK &&
                dev->GetRenderTargetData(target, copy) == D3D_OK &&
                copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                for (uint32_t y = 0; y < kHeight; ++y)
                    std::memcpy(&out.pixels[size_t(y) * kWidth],
                                static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kWidth * 4);
                copy->UnlockRect();
            }
        }
        dev->SetRenderTarget(0, oldTarget);
        dev->SetDepthStencilSurface(oldDepth);
        for (IDirect3DSurface9* surface : {oldTarget, oldDepth, target, depth, copy})
            if (surface) surface->Release();
        return out;
    }
    void Keep(const std::string& name, const scenerun::Image& image) {
        EXPECT_TRUE(scenerun::WritePng((root / name).string(), image));
        if (const char* dir = std::getenv("BT_FRAME_DIR")) {
            EXPECT_TRUE(scenerun::WritePng((std::filesystem::path(dir) / name).string(), image));
        }
    }
    D3DXVECTOR3 Project(const D3DXVECTOR3& p) const {
        D3DXMATRIX vp = camera.view * camera.projection;
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &vp);
        return D3DXVECTOR3((ndc.x + 1) * 0.5f * kWidth, (1 - ndc.y) * 0.5f * kHeight, ndc.z);
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
    PlacedCamera camera;
    C3Camera* sceneCamera = nullptr;
};

TEST_F(
    SurferScene,
    the_surfer_stands_on_the_water_whole_and_inside_his_bounds_from_two_cameras_and_after_a_device_change) {
    scenerun::Options options;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    ASSERT_TRUE(run.Start(options, error)) << error;
    // Without his AI state he stands upright on the board instead of paddling.
    C7Surfer* surfer = Surfers[0];
    ASSERT_NE(surfer, nullptr);
    delete surfer->aiState;
    surfer->aiState = nullptr;
    if (surfer->clipSequencer) {
        surfer->clipSequencer->DestroyClips();
        delete surfer->clipSequencer;
        surfer->clipSequencer = nullptr;
    }
    ASSERT_TRUE(run.AdvanceTo(1.0));
    ASSERT_NE(surfer->currentModel, nullptr);
    sceneCamera = CurrentCamera;
    camera.InitDeviceObjects();
    camera.RestoreDeviceObjects();

    struct Pose {
        const char* name;
        D3DXVECTOR3 from, at;
    } poses[] = {
        {"surfer_scene_front.png", {2.5f, 1.4f, -3.5f}, {0, 0.8f, 0}},
        {"surfer_scene_side.png", {-3.0f, 0.6f, 1.5f}, {0, 0.9f, 0}},
    };
    const LoadedModel* model = surfer->currentModel;
    for (const Pose& p : poses) {
        scenerun::Image scene, alone;
        Frame(p.from, p.at, scene, alone);
        Keep(p.name, scene);
        Keep(std::string("alone_") + p.name, alone);
        EXPECT_EQ(surfer->flags & C3Object::culled, 0u) << p.name;
        // His bounding sphere in the scene (y and z exchanged, 2 %) on the frame.
        D3DXVECTOR3 centre(model->sphereCentre.x, model->sphereCentre.z, model->sphereCentre.y), c;
        D3DXVec3TransformCoord(&c, &centre, &surfer->world);
        const float r = model->sphereRadius * surfer->scale;
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int corner = 0; corner < 8; ++corner) {
            const D3DXVECTOR3 q =
                Project(c + D3DXVECTOR3(corner & 1 ? r : -r, corner & 2 ? r : -r, corner & 4 ? r : -r));
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        auto drawn = [&](uint32_t x, uint32_t y) {
            return (alone.pixels[size_t(y) * kWidth + x] & 0xFFFFFF) != 0;
        };
        int covered = 0, outside = 0, same = 0, pinholes = 0;
        for (uint32_t y = 1; y + 1 < kHeight; ++y)
            for (uint32_t x = 1; x + 1 < kWidth; ++x) {
                if (!drawn(x, y)) {
                    // A pixel the figure leaves open while all four neighbours are drawn: a crack.
                    pinholes += drawn(x - 1, y) && drawn(x + 1, y) && drawn(x, y - 1) && drawn(x, y + 1);
                    continue;
                }
                ++covered;
                // A stretched limb or a vertex thrown off lands outside his sphere.
                if (x + 2 < x0 || x > x1 + 2 || y + 2 < y0 || y > y1 + 2) ++outside;
                const uint32_t a = alone.pixels[size_t(y) * kWidth + x],
                               b = scene.pixels[size_t(y) * kWidth + x];
                bool near = true;
                for (int shift : {0, 8, 16})
                    near &= std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 8;
                same += near;
            }
        EXPECT_GT(covered, 800) << p.name << ": the surfer shows";
        EXPECT_EQ(outside, 0) << p.name;
        EXPECT_EQ(pinholes, 0) << p.name;
        // In the scene he stands in front of the water: most of him shows as drawn alone (the glare
        // of a bright cloud behind him adds light over part of him).
        EXPECT_GT(same, covered * 3 / 4) << p.name << " " << same << " of " << covered;
    }

    // A device change of the whole scene keeps its objects and brings him back whole.
    C3World* world = run.App()->world;
    const int32_t objects = world->children.count;
    C8SprayGenerator* generator = surfer->boardGenerators[0];
    world->InvalidateDeviceObjects();
    world->DeleteDeviceObjects();
    ASSERT_EQ(world->InitDeviceObjects(), 0);
    ASSERT_EQ(world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(world->children.count, objects);
    EXPECT_EQ(surfer->boardGenerators[0], generator);
    ASSERT_NE(surfer->currentModel, nullptr);
    scenerun::Image scene, alone;
    Frame(poses[0].from, poses[0].at, scene, alone);
    Keep("surfer_scene_after_device_change.png", scene);
    int covered = 0;
    for (uint32_t px : alone.pixels) covered += (px & 0xFFFFFF) != 0;
    EXPECT_GT(covered, 800);
}

}  // namespace
