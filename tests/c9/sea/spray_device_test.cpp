// The wave-spray pool on the real device: its buffer and state block, the one strip a frame, a
// device reset and a device change with particles alive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "C8SprayGenerator.h"
#include "Z9WaveForm.h"
#include "spray_device_fixture.h"
#include "spray_fixture.h"

namespace {

TEST_F(SprayDeviceTest, restore_makes_the_pools_dynamic_buffer_and_its_additive_state_block) {
    Bring();
    ASSERT_NE(sprays->vertexBuffer, nullptr);
    D3DVERTEXBUFFER_DESC d;
    ASSERT_EQ(sprays->vertexBuffer->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Size, 576000u);
    EXPECT_EQ(d.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_NE(sprays->stateBlock, -1);
    EXPECT_NE(sprays->shaders[0], 0);
    EXPECT_GT(sprays->shaders[1], 0) << "the pixel shader assembles and translates";
    // Applying the block: no depth writes, additive ONE + ONE, no fog, no culling.
    spy.trace.clear();
    app->world->sbServer->ResetCurrent();
    app->world->sbServer->SetSB(sprays->stateBlock);
    DWORD value = 0;
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZWRITEENABLE, FALSE},     {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_FOGENABLE, FALSE},       {D3DRS_CULLMODE, D3DCULL_NONE}};
    for (const auto& [state, expected] : states) {
        ASSERT_EQ(recorder.real->GetRenderState(state, &value), D3D_OK);
        EXPECT_EQ(value, expected) << "state " << int(state);
    }
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(sprays->vertexBuffer, nullptr);
}

TEST_F(SprayDeviceTest, a_frame_of_two_particles_is_one_strip_of_ten_triangles_with_the_volume_bound) {
    Bring();
    sprays->particles[0]->Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(), 0, 5);
    sprays->particles[9]->Spawn(D3DXVECTOR3(1, 1, 0), D3DXVECTOR3(), 0, 5);
    sprays->Update(kStep, 0);
    ASSERT_EQ(sprays->drawnCount, 2);
    spy.trace.clear();
    ASSERT_EQ(sprays->Render(), 0);
    EXPECT_EQ(spy.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive 5 0 10"});
    EXPECT_EQ(spy.Calls("VSConst"), (std::vector<std::string>{"VSConst 0 4", "VSConst 4 4"}));
    EXPECT_EQ(spy.Calls("SetTexture"), std::vector<std::string>{"SetTexture 0"});
    EXPECT_EQ(spy.Calls("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 0 32"});
    EXPECT_EQ(spy.Calls("ValidateDevice").size(), 1u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(recorder.real->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, panel->volume);
    if (bound) bound->Release();
    // The buffer holds this frame's squares.
    void* locked = nullptr;
    ASSERT_EQ(sprays->vertexBuffer->Lock(0, 12 * sizeof(SprayVertex), &locked, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, sprays->vertices, 12 * sizeof(SprayVertex)), 0);
    sprays->vertexBuffer->Unlock();
}

TEST_F(SprayDeviceTest, nothing_is_drawn_without_squares_or_with_a_camera_matrix_that_is_not_a_number) {
    Bring();
    sprays->Update(kStep, 0);
    spy.trace.clear();
    ASSERT_EQ(sprays->Render(), 0);
    EXPECT_TRUE(spy.Calls("DrawPrimitive").empty());
    sprays->particles[0]->Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(), 0, 5);
    sprays->Update(2 * kStep, kStep);
    // The view's first column is the first row of the shader's matrix.
    camera->view.m[2][0] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(sprays->Render(), 0);
    EXPECT_TRUE(spy.Calls("DrawPrimitive").empty());
    camera->Update(0, 0);
    ASSERT_EQ(sprays->Render(), 0);
    EXPECT_EQ(spy.Calls("DrawPrimitive").size(), 1u);
}

TEST_F(SprayDeviceTest, a_reset_keeps_the_living_particles_and_a_device_change_keeps_the_worlds_objects) {
    Bring();
    C3World* world = app->world;
    const int32_t objects = world->children.count;
    ASSERT_EQ(objects, 3 + Z9WaveFace::kWaveCount * (1 + Z9WaveForm::kSprayGeneratorCount));
    for (Z9WaveForm* w : sea->waves)
        for (C8SprayGenerator* g : w->sprayGenerators) ASSERT_EQ(g->pool, sprays);
    ASSERT_EQ(sprays->Emit(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 1, 0), 500, 0, 5), 500);
    sprays->Update(kStep, 0);

    // A reset: the buffer and the volume are made again, the particles fly on.
    world->InvalidateDeviceObjects();
    EXPECT_EQ(panel->volume, nullptr);
    ASSERT_EQ(world->RestoreDeviceObjects(), 0);
    EXPECT_NE(sprays->vertexBuffer, nullptr);
    EXPECT_NE(panel->volume, nullptr);
    EXPECT_EQ(Living(*sprays), 500);
    EXPECT_EQ(world->children.count, objects);

    // A device change: the pool starts empty with particles of its own, nothing is added twice.
    world->InvalidateDeviceObjects();
    world->DeleteDeviceObjects();
    EXPECT_EQ(sprays->vertices, nullptr);
    EXPECT_EQ(sprays->particles[0], nullptr);
    Bring();
    EXPECT_EQ(world->children.count, objects);
    EXPECT_EQ(Living(*sprays), 0);
    ASSERT_NE(sprays->vertices, nullptr);
    for (int i : {0, 1500, 2999}) {
        ASSERT_NE(sprays->particles[i], nullptr);
        EXPECT_EQ(sprays->particles[i]->owner, sprays);
        EXPECT_EQ(sprays->particles[i]->index, i);
    }
    for (Z9WaveForm* w : sea->waves)
        for (C8SprayGenerator* g : w->sprayGenerators) ASSERT_EQ(g->pool, sprays);
    // The pool works on the new device.
    sprays->particles[0]->Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(), 0, 5);
    sprays->Update(2 * kStep, kStep);
    spy.trace.clear();
    ASSERT_EQ(sprays->Render(), 0);
    EXPECT_EQ(spy.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive 5 0 4"});
}

TEST_F(SprayDeviceTest, a_breaking_waves_crest_generators_fill_the_wave_spray_pool) {
    seatest::SetSetting("WaveSpray", 1);
    Bring();
    Z9WaveForm* w = sea->waves[0];
    w->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    // The scene's frames in list order, from the wave's birth to its break at age 2.
    Run(0, 22, 4 * kStep);
    EXPECT_GT(Living(*sprays), 50);
    // They start on the lip, ahead of the wave's centre line and above the flat sea.
    int above = 0;
    for (const SprayParticle* p : sprays->particles) above += p->alive && p->position.y > 0.3f;
    EXPECT_GT(above, Living(*sprays) / 2);
    EXPECT_GT(sprays->drawnCount, 0);
}

}  // namespace
