// The sea surface without a device: its wave slots made once, the wave sets, the water height
// and the crest spray step.
#include <gtest/gtest.h>

#include <vector>

#include "C8SprayGenerator.h"
#include "WaveSetGenerator.h"
#include "Z9WaveForm.h"
#include "sea_settings.h"

namespace {

class WaveFaceTest : public SeaTest {
   protected:
    void SetUp() override {
        SeaTest::SetUp();
        sea = new Z9WaveFace;
        CurrentSea = sea;
        app->world->AddChild(sea);
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
    }
    // The scene times of the births the set generator makes over `seconds`, frames of 1/32 s.
    std::vector<float> Births(float seconds) {
        std::vector<float> births;
        WaveSetGenerator* g = sea->setGenerator;
        const float dt = 1.0f / 32;
        for (float now = 0, prev = 0; now <= seconds; prev = now, now += dt) {
            const float before = g->lastBirth;
            g->Update(now, prev, sea);
            if (g->lastBirth != before) births.push_back(now);
            // Waves age with the frames, so faded slots come free again.
            for (Z9WaveForm* w : sea->waves)
                if (w->active && (w->age += dt) > 30) w->active = 0;
        }
        return births;
    }
    Z9WaveFace* sea = nullptr;
};

TEST_F(WaveFaceTest, init_makes_ten_waves_each_with_eighty_generators_and_a_device_change_makes_no_more) {
    C3World* world = app->world;
    const int32_t objects = 1 + Z9WaveFace::kWaveCount * (1 + Z9WaveForm::kSprayGeneratorCount);
    ASSERT_EQ(world->children.count, objects);
    Z9WaveForm* first = sea->waves[0];
    C8SprayGenerator* generator = first->sprayGenerators[79];
    EXPECT_EQ(world->children.items[1], first);
    // Delete then Init again, as a device change does.
    world->DeleteDeviceObjects();
    EXPECT_EQ(sea->setGenerator, nullptr);
    ASSERT_EQ(world->InitDeviceObjects(), 0);
    EXPECT_EQ(world->children.count, objects);
    EXPECT_EQ(sea->waves[0], first);
    EXPECT_EQ(first->sprayGenerators[79], generator);
    EXPECT_NE(sea->setGenerator, nullptr);
    EXPECT_EQ(sea->meshCount, 1);
    for (Z9WaveForm* w : sea->waves) EXPECT_EQ(w->meshCount, 1);
}

TEST_F(WaveFaceTest, a_set_of_one_starts_a_wave_every_interval_plus_a_frame_or_two) {
    seatest::SetSetting("WaveSetInterval", 40);
    seatest::SetSetting("WaveSetCount", 1);
    const std::vector<float> births = Births(200);
    ASSERT_GE(births.size(), 4u);
    // The first set opens on the first frame and its wave is born on the next.
    EXPECT_EQ(births[0], 1.0f / 32);
    for (size_t i = 1; i < births.size(); ++i) {
        EXPECT_GT(births[i] - births[i - 1], 40.0f);
        EXPECT_LE(births[i] - births[i - 1], 40.0f + 2.0f / 32 + 1e-3f);
    }
}

TEST_F(WaveFaceTest, a_set_of_four_starts_waves_ten_to_twenty_seconds_apart_then_pauses_an_interval) {
    seatest::SetSetting("WaveSetInterval", 40);
    seatest::SetSetting("WaveSetCount", 4);
    const std::vector<float> births = Births(300);
    ASSERT_GE(births.size(), 6u);
    for (size_t i = 1; i < births.size(); ++i) {
        const float gap = births[i] - births[i - 1];
        if (i % 4 == 0) {
            EXPECT_GT(gap, 40.0f) << i;
            EXPECT_LE(gap, 40.0f + 2.0f / 32 + 1e-3f) << i;
        } else {
            EXPECT_GT(gap, 10.0f) << i;
            EXPECT_LE(gap, 20.0f + 1.0f / 32 + 1e-3f) << i;
        }
    }
    // Every birth starts a wave 20 units out at age -20, travelling to the beach.
    int active = 0;
    for (Z9WaveForm* w : sea->waves)
        if (w->active) {
            ++active;
            EXPECT_EQ(w->direction, D3DXVECTOR3(0, 0, 1));
            EXPECT_EQ(w->position.x, 0.0f);
        }
    EXPECT_GT(active, 0);
}

TEST_F(WaveFaceTest, the_first_set_of_the_longest_interval_waits_eighty_seconds) {
    seatest::SetSetting("WaveSetInterval", 180);
    seatest::SetSetting("WaveSetCount", 1);
    const std::vector<float> births = Births(100);
    ASSERT_EQ(births.size(), 1u);
    EXPECT_GT(births[0], 80.0f);
    EXPECT_LE(births[0], 80.0f + 2.0f / 32 + 1e-3f);
}

TEST_F(WaveFaceTest, all_slots_busy_puts_the_birth_off_without_changes) {
    for (Z9WaveForm* w : sea->waves) w->active = 1;
    WaveSetGenerator* g = sea->setGenerator;
    EXPECT_EQ(g->StartNextWave(50, sea), 0);
    EXPECT_EQ(g->lastBirth, -100.0f);
    EXPECT_EQ(g->birthsInSet, 0);
}

TEST_F(WaveFaceTest, the_water_height_sums_the_active_waves_and_keeps_the_face_normal_of_the_first) {
    Z9WaveForm* a = sea->waves[0];
    Z9WaveForm* b = sea->waves[3];
    a->StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    a->age = 0;
    // The second wave lies 30 units ahead: the point is flat water for it.
    b->StartWave(D3DXVECTOR3(0, 0, 30), D3DXVECTOR3(0, 0, 1));
    b->age = 0;
    D3DXVECTOR3 expected, faceNormal;
    a->ApplyWaveProfileAt(&expected, D3DXVECTOR3(0, 0, -1), &faceNormal);
    D3DXVECTOR3 p(0, 17, -1), n;
    sea->GetWaterHeight(&p, &n, 0);
    EXPECT_FLOAT_EQ(p.y, expected.y);
    EXPECT_GT(p.y, 0.5f);
    EXPECT_EQ(n, faceNormal);
    EXPECT_LT(n.y, 0.99f);
    // On the second wave's face too, its height is added and its normal, in the later slot, wins.
    b->position = D3DXVECTOR3(0, 0, 0.2f);
    D3DXVECTOR3 q(0, 0, -1), m, secondNormal, second;
    b->ApplyWaveProfileAt(&second, q, &secondNormal);
    sea->GetWaterHeight(&q, &m, 0);
    EXPECT_FLOAT_EQ(q.y, expected.y + second.y);
    EXPECT_EQ(m, secondNormal);
    // Inactive waves count for nothing; the sea's own height is added.
    a->active = b->active = 0;
    sea->position.y = 0.25f;
    D3DXVECTOR3 r(0, 5, -1);
    sea->GetWaterHeight(&r, nullptr, 0);
    EXPECT_EQ(r.y, 0.25f);
}

// The sea is a plane around the origin seen from everywhere on the beach and beyond: no camera
// distance may skip its matrices (a skipped sea would vanish, or be drawn with stale ones).
TEST_F(WaveFaceTest, the_sea_is_never_distance_culled_and_takes_this_frames_matrices) {
    struct Place {
        const char* name;
        D3DXVECTOR3 eye;
    };
    const Place places[] = {
        {"palm", D3DXVECTOR3(-77.65f, 22.55f, -19.51f)},
        {"beach2", D3DXVECTOR3(-8.63f, 1.11f, 52.43f)},
        {"far out", D3DXVECTOR3(-120.0f, 30.0f, 90.0f)},
    };
    float now = 0;
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        camera->position = p.eye;
        camera->Update(now, now);
        sea->Update(now + 0.1f, now);
        now += 0.1f;
        EXPECT_EQ(sea->distanceCulled, 0);
        EXPECT_EQ(sea->flags & C3Object::culled, 0u);
        EXPECT_NEAR(sea->cameraDistance, D3DXVec3Length(&p.eye), 1e-3f);
        D3DXMATRIX expected;
        D3DXMatrixMultiply(&expected, &sea->world, &camera->view);
        D3DXMatrixMultiply(&expected, &expected, &camera->projection);
        D3DXMatrixTranspose(&expected, &expected);
        EXPECT_EQ(sea->worldViewProjT, expected);
    }
    EXPECT_GT(sea->cameraDistance, sea->cullDistance) << "the last place is past the cull distance";
}

TEST_F(WaveFaceTest, the_depth_bias_step_shrinks_as_the_eye_rises_above_one) {
    EXPECT_FLOAT_EQ(Z9WaveFace::DepthBiasStep(0.5f), 0.0001f);
    EXPECT_FLOAT_EQ(Z9WaveFace::DepthBiasStep(-1.0f), 0.0001f);
    EXPECT_FLOAT_EQ(Z9WaveFace::DepthBiasStep(10.0f), 0.00001f);
    EXPECT_FLOAT_EQ(Z9WaveFace::DepthBiasStep(-10.0f), 0.00001f);
}

TEST_F(WaveFaceTest, crest_sprays_are_placed_only_with_a_pool_and_the_wave_spray_setting_on) {
    Z9WaveForm* w = sea->waves[2];
    w->StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    w->age = 0;
    seatest::SetSetting("WaveSpray", 1);
    sea->PlaceAllCrestSprays(0);
    EXPECT_EQ(w->sprayGenerators[40]->emissionRate, 0.0f) << "no pool yet";
    sea->waveSprays = reinterpret_cast<C8Sprays*>(8);
    seatest::SetSetting("WaveSpray", 0);
    sea->PlaceAllCrestSprays(0);
    EXPECT_EQ(w->sprayGenerators[40]->emissionRate, 0.0f);
    seatest::SetSetting("WaveSpray", 1);
    sea->PlaceAllCrestSprays(0);
    EXPECT_FLOAT_EQ(w->sprayGenerators[40]->emissionRate, 4.0f);
    // Switched off again, the generators keep what they last received.
    seatest::SetSetting("WaveSpray", 0);
    w->age = 9;
    sea->PlaceAllCrestSprays(1);
    EXPECT_FLOAT_EQ(w->sprayGenerators[40]->emissionRate, 4.0f);
    sea->waveSprays = nullptr;
}

}  // namespace
