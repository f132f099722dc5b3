// The sea on the real device: its device steps through a device change, the draw calls of one
// Render, and frames of a breaking wave read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "C4BlendTexture.h"
#include "C8NormalGenerator.h"
#include "C8SprayGenerator.h"
#include "StaticMeshes.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"
#include "cache_fixture.h"
#include "sea_frames.h"

namespace {

class SeaDeviceTest : public CacheTest {
   protected:
    void SetUp() override {
        CacheTest::SetUp();
        sea = new Z9WaveFace;
        CurrentSea = sea;
        app->world->AddChild(sea);
    }
    void TearDown() override {
        CurrentSea = nullptr;
        CacheTest::TearDown();
    }
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    std::string FloatWord(float f) {
        uint32_t d;
        std::memcpy(&d, &f, 4);
        return std::to_string(d);
    }
    Z9WaveFace* sea = nullptr;
};

TEST_F(SeaDeviceTest,
       restore_makes_each_waves_buffer_and_copy_and_the_sea_its_cube_and_invalidate_frees_them) {
    Bring();
    EXPECT_NE(sea->envCube, nullptr);
    for (Z9WaveForm* w : sea->waves) {
        ASSERT_NE(w->vertexBuffer, nullptr);
        ASSERT_NE(w->vertexCopy, nullptr);
        D3DVERTEXBUFFER_DESC d;
        ASSERT_EQ(w->vertexBuffer->GetDesc(&d), D3D_OK);
        EXPECT_EQ(d.Size, WaveStripMeshRecord.vertexCount * 32);
        EXPECT_EQ(d.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
        EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    }
    // The sea mesh's texture coordinates are its x and z over 3.
    void* locked = nullptr;
    IDirect3DVertexBuffer9* vb = sea->meshRecords[0].vertexBuffer;
    ASSERT_EQ(vb->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const MeshVertex*>(locked);
    for (uint32_t i = 0; i < SeaMeshRecord.vertexCount; i += 97) {
        EXPECT_FLOAT_EQ(v[i].u, v[i].position.x / 3) << i;
        EXPECT_FLOAT_EQ(v[i].v, v[i].position.z / 3) << i;
    }
    vb->Unlock();
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(sea->envCube, nullptr);
    for (Z9WaveForm* w : sea->waves) {
        EXPECT_EQ(w->vertexBuffer, nullptr);
        EXPECT_EQ(w->vertexCopy, nullptr);
    }
}

TEST_F(SeaDeviceTest, a_device_change_keeps_the_worlds_objects_mesh_records_and_wave_states) {
    Bring();
    C3World* world = app->world;
    const int32_t objects = world->children.count;
    ASSERT_EQ(objects, 1 + Z9WaveFace::kWaveCount * (1 + Z9WaveForm::kSprayGeneratorCount));
    sea->waves[4]->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    sea->waves[4]->age = 3;
    // The device change: invalidate, delete, then init and restore on the device again.
    world->InvalidateDeviceObjects();
    world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(world->children.count, objects);
    EXPECT_EQ(sea->meshCount, 1);
    for (Z9WaveForm* w : sea->waves) {
        EXPECT_EQ(w->meshCount, 1);
        EXPECT_NE(w->vertexBuffer, nullptr);
        for (C8SprayGenerator* g : w->sprayGenerators) EXPECT_NE(g, nullptr);
    }
    EXPECT_EQ(sea->waves[4]->active, 1);
    EXPECT_EQ(sea->waves[4]->age, 3.0f);
    // The scene fog does not exist yet, so no wave is a fog member.
    for (Z9WaveForm* w : sea->waves) EXPECT_EQ(w->renderHost, nullptr);
}

TEST_F(SeaDeviceTest, render_draws_each_active_wave_then_the_sea_each_pushed_back_one_depth_step) {
    Bring();
    camera->position = D3DXVECTOR3(0, 10, 20);
    camera->Update(0, 0);
    sea->waves[1]->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    sea->waves[6]->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    for (Z9WaveForm* w : sea->waves) w->Update(20, 0);
    sea->Update(20, 0);
    recorder.trace.clear();
    ASSERT_EQ(sea->Render(), 0);
    const std::string strip = std::to_string(WaveStripMeshRecord.vertexCount) + " 0 " +
                              std::to_string(WaveStripMeshRecord.indexCount);
    const std::string whole =
        std::to_string(SeaMeshRecord.vertexCount) + " 0 " + std::to_string(SeaMeshRecord.indexCount);
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 " + strip,
                                        "DrawIndexedPrimitive 4 0 0 " + strip,
                                        "DrawIndexedPrimitive 4 0 0 " + whole}));
    // At eye height 10 the step is 0.00001.
    EXPECT_EQ(recorder.Calls("RS 195"),
              (std::vector<std::string>{"RS 195 0", "RS 195 " + FloatWord(0.00001f),
                                        "RS 195 " + FloatWord(0.00002f), "RS 195 0"}));
    EXPECT_EQ(recorder.Calls("SetStreamSource"),
              (std::vector<std::string>{"SetStreamSource 0 0 32", "SetStreamSource 0 0 32",
                                        "SetStreamSource 0 0 32"}));
}

TEST_F(SeaDeviceTest, under_water_the_waves_vanish_and_the_sea_is_drawn_double_sided) {
    Bring();
    camera->position = D3DXVECTOR3(0, -3, 20);
    camera->Update(0, 0);
    sea->waves[0]->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    sea->waves[0]->Update(20, 0);
    sea->Update(20, 0);
    recorder.trace.clear();
    ASSERT_EQ(sea->Render(), 0);
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(recorder.Calls("RS 22"), std::vector<std::string>{"RS 22 1"});
    EXPECT_EQ(recorder.Calls("RS 195"), (std::vector<std::string>{"RS 195 0", "RS 195 0"}));
}

TEST_F(SeaDeviceTest, a_forwarded_call_draws_nothing_while_no_surfer_rides) {
    Bring();
    sea->flags |= C3Object::forwarded;
    recorder.trace.clear();
    ASSERT_EQ(sea->Render(), 0);
    EXPECT_TRUE(recorder.Calls("DrawIndexedPrimitive").empty());
}

TEST_F(SeaDeviceTest, a_far_wave_is_still_drawn_with_the_matrices_of_this_frame) {
    Bring();
    camera->position = D3DXVECTOR3(0, 2, 150);
    camera->Update(0, 0);
    Z9WaveForm* w = sea->waves[0];
    w->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    w->Update(20, 0);
    EXPECT_GT(w->cameraDistance, w->cullDistance);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &camera->view, &camera->projection);
    D3DXMatrixTranspose(&expected, &expected);
    EXPECT_EQ(w->worldViewProjT, expected);
    // Its buffer holds this frame's strip: the lip stands at the centre.
    void* locked = nullptr;
    ASSERT_EQ(w->vertexBuffer->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const MeshVertex*>(locked);
    float highest = 0;
    for (uint32_t i = 0; i < WaveStripMeshRecord.vertexCount; ++i)
        highest = std::fmax(highest, v[i].position.y);
    w->vertexBuffer->Unlock();
    EXPECT_GT(highest, 2.0f);
}

// ---- frames ----

// Frames of kFrame x kFrame pixels, with the camera's projection made for that square.
class SeaFrameTest : public SeaDeviceTest {
   protected:
    static constexpr int kFrame = 128;
    void SetUp() override {
        SeaDeviceTest::SetUp();
        app->device = recorder.real;
        app->backBufferDesc.Width = kFrame;
        app->backBufferDesc.Height = kFrame;
        camera->RestoreDeviceObjects();
        Bring();
    }
    void Look(const D3DXVECTOR3& from) {
        camera->position = from;
        camera->Update(0, 0);
    }
    // One frame of the scene time `now`, every wave and the sea updated from 0.
    std::vector<uint32_t> Frame(float now, const char* name) {
        for (Z9WaveForm* each : sea->waves) each->Update(now, 0);
        sea->Update(now, 0);
        const std::vector<uint32_t> px = seatest::DrawFrame(recorder.real, kFrame, [&] { sea->Render(); });
        seatest::KeepFrame(root, name, px, kFrame, kFrame);
        return px;
    }
    static int Lum(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }
};

TEST_F(SeaFrameTest, a_breaking_wave_seen_from_the_beach_stands_above_the_flat_sea_lit_by_the_sky) {
    // On the beach side, off along the crest, looking out to sea at the wave's centre.
    Look(D3DXVECTOR3(7, 1.5f, 7));
    const std::vector<uint32_t> flat = Frame(0, "flat_sea_from_the_beach.png");
    // Age 2 at the origin: the face stands up, the lip curls forward.
    sea->waves[0]->StartWave(D3DXVECTOR3(0, 0, -22), D3DXVECTOR3(0, 0, 1));
    const std::vector<uint32_t> wave = Frame(22, "breaking_wave_from_the_beach.png");

    // The flat sea leaves the sky (the clear colour, black) above its horizon.
    int skyRows = 0;
    for (int y = 0; y < kFrame; ++y) {
        bool sky = true;
        for (int x = 0; x < kFrame; ++x) sky = sky && Lum(flat[y * kFrame + x]) == 0;
        if (sky) ++skyRows;
    }
    ASSERT_GT(skyRows, kFrame / 4) << "the flat sea covers the sky";
    // Where the flat frame shows sky, the wave frame shows the lip and face in the middle columns.
    int above = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = kFrame / 2 - 16; x < kFrame / 2 + 16; ++x)
            if (Lum(flat[y * kFrame + x]) == 0 && Lum(wave[y * kFrame + x]) > 30) ++above;
    EXPECT_GT(above, 100) << "no wave above the flat sea's horizon";
    // The flat sea reflects the environment: below the horizon the frame is lit.
    EXPECT_GT(Lum(flat[(kFrame - 4) * kFrame + kFrame / 2]), 30);
}

TEST_F(SeaFrameTest, the_normal_map_of_the_moving_heights_ripples_the_reflection) {
    C4BlendTexture* blend = new C4BlendTexture;
    C8NormalGenerator* normals = new C8NormalGenerator(0.1f);
    app->world->AddChild(blend);
    app->world->AddChild(normals);
    normals->source = blend->GetTextureSlot();
    ASSERT_EQ(blend->RestoreDeviceObjects(), 0);
    ASSERT_EQ(normals->RestoreDeviceObjects(), 0);
    Look(D3DXVECTOR3(0, 3, 20));
    const std::vector<uint32_t> smooth = Frame(1, "sea_without_ripples.png");
    blend->Update(1, 0.98f);
    normals->Update(1, 0.98f);
    sea->normalGenerator = normals;
    const std::vector<uint32_t> rippled = Frame(1, "sea_with_ripples.png");
    // Below the horizon the bumped reflection differs from pixel to pixel along a row.
    int changes = 0, differs = 0;
    for (int y = kFrame * 3 / 4; y < kFrame; ++y)
        for (int x = 1; x < kFrame; ++x) {
            changes += std::abs(Lum(rippled[y * kFrame + x]) - Lum(rippled[y * kFrame + x - 1])) > 6;
            differs += Lum(rippled[y * kFrame + x]) != Lum(smooth[y * kFrame + x]);
        }
    EXPECT_GT(differs, kFrame * kFrame / 8);
    EXPECT_GT(changes, kFrame);
    sea->normalGenerator = nullptr;
}

TEST_F(SeaFrameTest, the_wave_grows_breaks_and_after_its_fade_leaves_the_flat_sea) {
    Look(D3DXVECTOR3(9, 2, 6));
    const std::vector<uint32_t> flat = Frame(0, "side_flat.png");
    auto above = [&](const std::vector<uint32_t>& px) {
        int n = 0;
        for (size_t i = 0; i < px.size(); ++i) n += Lum(flat[i]) == 0 && Lum(px[i]) > 30;
        return n;
    };
    Z9WaveForm* w = sea->waves[0];
    // Each frame places the wave's centre at the origin at the age shown.
    struct Step {
        float age;
        const char* name;
    };
    std::vector<int> counts;
    for (const Step& s :
         {Step{-12, "side_young.png"}, Step{2, "side_breaking.png"}, Step{12, "side_rolling.png"}}) {
        w->StartWave(D3DXVECTOR3(0, 0, -20 - s.age), D3DXVECTOR3(0, 0, 1));
        counts.push_back(above(Frame(20 + s.age, s.name)));
    }
    EXPECT_GT(counts[1], counts[0]) << "the breaking wave stands higher than the young one";
    EXPECT_GT(counts[1], 100);
    w->StartWave(D3DXVECTOR3(0, 0, -51), D3DXVECTOR3(0, 0, 1));
    const std::vector<uint32_t> faded = Frame(51, "side_faded.png");
    EXPECT_EQ(w->active, 0);
    EXPECT_EQ(above(faded), 0);
}

}  // namespace
