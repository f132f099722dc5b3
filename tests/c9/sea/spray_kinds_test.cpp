// The two spray kinds' frames without a device: which particles become squares, the shapes by
// age, the surfer spray's flight, landing and ride on the wave's face.
#include <gtest/gtest.h>

#include <cmath>

#include "C3Camera.h"
#include "C8AnimSprays.h"
#include "C7TexturePanel.h"
#include "C8SurferSprays.h"
#include "SceneGlobals.h"
#include "spray_fixture.h"

namespace {

// Checks how the two spray pools turn particles into squares, and how a particle of the surfer
// pool goes from flight to landing and then rides a wave or dies. A test takes a pool from
// MakePool, spawns or emits particles at chosen points, then either steps them with Update(now,
// previous) or builds the vertices for a given time, and reads the counters or fields that result.
// Time is an argument throughout, so an age is reached by passing it. Where the cull matters,
// LookAlongZ has to run before the build, because the camera decides which squares are written.
class SprayKindsTest : public SprayWorldTest {
   protected:
    // The camera at the origin looking along +z.
    void LookAlongZ() {
        // The eye sits at z = -10, so a point's distance ahead is its z plus 10: z = -8.5 lies 1.5
        // ahead and z = -20 lies 10 behind.
        camera->position = D3DXVECTOR3(0, 0, -10);
        camera->Update(0, 0);
    }
};

TEST_F(SprayKindsTest, wave_spray_squares_grow_with_age_and_fade_out_between_one_and_three_seconds) {
    struct Case {
        float age, side, brightness;
    };
    SprayParticle p;
    p.birthTime = 10;
    // The side is 0.5 plus 0.8 per second and goes on growing after the square is dark, so age 4
    // gives 3.7. The brightness holds 0.2 up to age 1, then falls in a line to 0 at age 3, so age
    // 2 gives 0.1. A time before the birth counts as age 0.
    for (const Case& c : {Case{0, 0.5f, 0.2f}, Case{1, 1.3f, 0.2f}, Case{2, 2.1f, 0.1f}, Case{3, 2.9f, 0},
                          Case{4, 3.7f, 0}, Case{-1, 0.5f, 0.2f}}) {
        const D3DXVECTOR3 s = C8AnimSprays::WaveSprayShape(p, 10 + c.age);
        EXPECT_FLOAT_EQ(s.z, c.side) << "age " << c.age;
        EXPECT_NEAR(s.y, c.brightness, 1e-6f) << "age " << c.age;
    }
    // The animation coordinate is the phase times 0.02: 35 gives 0.7.
    p.phase = 35;
    EXPECT_FLOAT_EQ(C8AnimSprays::WaveSprayShape(p, 10).x, 0.7f);
}

TEST_F(SprayKindsTest, squares_are_written_for_particles_in_front_or_beside_but_not_behind_or_too_near) {
    C8AnimSprays* waves = MakePool<C8AnimSprays>();
    C8SurferSprays* board = MakePool<C8SurferSprays>();
    LookAlongZ();
    struct Case {
        D3DXVECTOR3 at;
        bool wave, surfer;
        const char* what;
    };
    // The last point is 0.5 behind the plane of the eye and both kinds still draw it, so the cull
    // is no plain test of depth. The wave spray's near limit lies between 1.5 and 2.5.
    const Case cases[] = {
        {{0, 0, 0}, true, true, "ahead"},
        {{0, 0, -8.5f}, false, true, "1.5 ahead of the eye: only the surfer spray draws so near"},
        {{0, 0, -7.5f}, true, true, "2.5 ahead"},
        {{0, 0, -20}, false, false, "straight behind"},
        {{10, 0, -10.5f}, true, true, "at ninety degrees to the side, just outside the view"},
    };
    for (const Case& c : cases) {
        for (C8Sprays* pool : {static_cast<C8Sprays*>(waves), static_cast<C8Sprays*>(board)}) {
            for (SprayParticle* p : pool->particles) p->alive = 0;
            pool->particles[3]->Spawn(c.at, D3DXVECTOR3(), 0, 5);
        }
        waves->BuildWaveSprayVertices(0);
        board->BuildSurferSprayVertices(0);
        EXPECT_EQ(waves->drawnCount, c.wave ? 1 : 0) << c.what;
        EXPECT_EQ(board->drawnCount, c.surfer ? 1 : 0) << c.what;
        // aliveCount takes in the particles the cull left out; only drawnCount depends on the
        // camera.
        EXPECT_EQ(waves->aliveCount, 1) << c.what;
        EXPECT_EQ(board->aliveCount, 1) << c.what;
    }
}

TEST_F(SprayKindsTest, a_full_pool_writes_every_particle_and_no_square_past_the_array) {
    C8AnimSprays* pool = MakePool<C8AnimSprays>();
    ASSERT_EQ(pool->Emit(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(), C8Sprays::kParticleCount, 0, 5),
              C8Sprays::kParticleCount);
    pool->BuildWaveSprayVertices(1);
    EXPECT_EQ(pool->drawnCount, C8Sprays::kParticleCount);
    // The build has filled the array, so one more square must be refused and the count left alone,
    // or its six vertices would land past the end.
    EXPECT_FALSE(pool->WriteSquare(*pool->particles[0], D3DXVECTOR3()));
    EXPECT_EQ(pool->drawnCount, C8Sprays::kParticleCount);
}

TEST_F(SprayKindsTest, surfer_spray_in_flight_grows_and_flashes_then_fades) {
    C8SurferSprays* pool = MakePool<C8SurferSprays>();
    struct Case {
        float age, brightness, side;
    };
    // The side is 0.2 plus 0.8 per second. The brightness loses half of its 0.12 in the first half
    // second, but only 0.02 between ages 1 and 2.
    for (const Case& c :
         {Case{0, 0.12f, 0.2f}, Case{0.5f, 0.06f, 0.6f}, Case{1, 0.04f, 1.0f}, Case{2, 0.02f, 1.8f}}) {
        auto& p = static_cast<SurferSprayParticle&>(*pool->particles[0]);
        // Each case spawns slot 0 afresh and takes one short step that ends at the wanted age, so
        // the particle hardly falls. The height of 50 keeps it clear of the water, where the
        // flight would end.
        p.Spawn(D3DXVECTOR3(0, 50, 0), D3DXVECTOR3(), 0, 10);
        p.Update(c.age, c.age - kStep);
        EXPECT_EQ(p.alive, SurferSprayParticle::kFlying);
        EXPECT_NEAR(p.alpha, c.brightness, 1e-6f) << "age " << c.age;
        EXPECT_FLOAT_EQ(p.size, c.side) << "age " << c.age;
    }
    // It falls under gravity and does not bounce.
    auto& p = static_cast<SurferSprayParticle&>(*pool->particles[1]);
    p.Spawn(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), 0, 10);
    // Gravity of 1 per second squared changes the velocity first, and the position then moves by
    // the new velocity. That is why y already drops by kStep * kStep; the other order would leave
    // it at 1.
    p.Update(kStep, 0);
    EXPECT_FLOAT_EQ(p.velocity.y, -kStep);
    EXPECT_FLOAT_EQ(p.position.x, kStep);
    EXPECT_FLOAT_EQ(p.position.y, 1 - kStep * kStep);
}

TEST_F(SprayKindsTest, surfer_spray_that_lands_without_a_ridden_wave_dies_there) {
    C8SurferSprays* pool = MakePool<C8SurferSprays>();
    auto& p = static_cast<SurferSprayParticle&>(*pool->particles[0]);
    p.Spawn(D3DXVECTOR3(3, -0.01f, 3), D3DXVECTOR3(0, -1, 0), 0, 10);
    p.Update(kStep, 0);
    EXPECT_EQ(p.alive, 0);
    p.Update(2 * kStep, kStep);
    // The phase runs at 20 per second. The landing step still adds its share and the next step
    // adds nothing, whereas a dead particle of the wave pool keeps its phase running.
    EXPECT_EQ(p.phase, 20 * kStep) << "a dead particle of this kind does not even step its phase";
}

TEST_F(SprayKindsTest, surfer_spray_that_lands_on_the_ridden_wave_slides_back_across_its_face) {
    C8SurferSprays* pool = MakePool<C8SurferSprays>();
    Z9WaveForm* wave = WaveAtOrigin(2, 30);
    pool->currentWave = wave;
    auto& p = static_cast<SurferSprayParticle&>(*pool->particles[0]);
    // Lands where the wave's local v is 0: its wave coordinate is then 0.4.
    D3DXVECTOR3 water(0.5f, 0, 0);
    sea->GetWaterHeight(&water, nullptr, 30);
    // Starting 0.01 under the surface makes the first update a landing. The life of 20 lasts until
    // time 50, so expiry cannot be what ends the ride below.
    p.Spawn(D3DXVECTOR3(0.5f, water.y - 0.01f, 0), D3DXVECTOR3(), 30, 20);
    p.Update(30, 30 - kStep);
    ASSERT_EQ(p.alive, SurferSprayParticle::kRiding);
    EXPECT_FLOAT_EQ(p.waveCoords.x, -0.5f);
    EXPECT_FLOAT_EQ(p.waveCoords.z, 0.4f);
    // It rides on the face, 0.1 above and 0.2 ahead of the wave point, and slides at 0.5/s.
    p.Update(30 + kStep, 30);
    EXPECT_FLOAT_EQ(p.waveCoords.z, 0.4f - 0.5f * kStep);
    // The coordinate slides first and the wave is then sampled with the new coordinate at the new
    // time. A position from the old coordinate or the old time would fail the exact comparison.
    const D3DXVECTOR3 on =
        wave->GetWavePoint(-0.5f, 0.4f - 0.5f * kStep, 30 + kStep) + D3DXVECTOR3(0, 0.1f, 0.2f);
    EXPECT_EQ(p.position, on);
    // Until it passes the back of the face, about 4.9 s after landing.
    float now = 30 + kStep;
    // The time limit ends the loop if the particle never dies. The slide from 0.4 to -2.0420351 at
    // 0.5 per second takes about 4.88 s, well short of it.
    while (p.alive && now < 40) {
        p.Update(now + kStep, now);
        now += kStep;
    }
    EXPECT_EQ(p.alive, 0);
    EXPECT_NEAR(now - 30, (0.4f + 2.0420351f) / 0.5f, 2 * kStep);
}

TEST_F(SprayKindsTest, a_riding_particle_fades_with_the_end_of_its_life_and_stays_put_without_a_wave) {
    C8SurferSprays* pool = MakePool<C8SurferSprays>();
    auto& p = static_cast<SurferSprayParticle&>(*pool->particles[0]);
    p.Spawn(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(), 10, 3);
    // The state is set by hand to skip the landing, and the pool gets no wave. In flight, gravity
    // would lower the particle within this step, so the unchanged position also shows that riding
    // leaves the free fall out.
    p.alive = SurferSprayParticle::kRiding;
    p.waveCoords = D3DXVECTOR3(0, 0, 0.4f);
    p.Update(12.5f, 12.5f - kStep);
    EXPECT_NEAR(p.alpha, 0.064f, 1e-6f);
    EXPECT_FLOAT_EQ(p.size, 0.425f);
    EXPECT_EQ(p.position, D3DXVECTOR3(1, 2, 3)) << "no wave to ride: it stays where it is";
    p.Update(13 + kStep, 13);
    EXPECT_EQ(p.alive, 0);
}

TEST_F(SprayKindsTest, the_trace_lines_show_each_pools_drawn_and_living_counts_only_at_the_top_level) {
    C8AnimSprays* waves = MakePool<C8AnimSprays>();
    C8SurferSprays* board = MakePool<C8SurferSprays>();
    C7TexturePanel wavesLine(0.1f, 0, 0.025f, 0.2f), boardLine(0.1f, 0, 0.025f, 0.2f);
    TextLines[18] = &wavesLine;
    TextLines[16] = &boardLine;
    LookAlongZ();
    for (C8Sprays* pool : {static_cast<C8Sprays*>(waves), static_cast<C8Sprays*>(board)}) {
        // One particle is 10 ahead of the eye and one 10 behind, so the drawn and living counts
        // differ and cannot be swapped unnoticed.
        pool->particles[0]->Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(), 0, 5);
        pool->particles[1]->Spawn(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(), 0, 5);
    }
    // The low levels come first, while the lines are still empty. The same pools write at level 2
    // afterwards, so the setting takes effect at the build and not when the pool is made.
    for (uint32_t level : {1u, 0u}) {
        seatest::SetSetting("DispInfo", level);
        waves->BuildWaveSprayVertices(0);
        board->BuildSurferSprayVertices(0);
        EXPECT_STREQ(wavesLine.text, "") << level;
        EXPECT_STREQ(boardLine.text, "") << level;
    }
    seatest::SetSetting("DispInfo", 2);
    waves->BuildWaveSprayVertices(0);
    board->BuildSurferSprayVertices(0);
    EXPECT_STREQ(wavesLine.text, "W Spray Render 1 / Life 2");
    EXPECT_STREQ(boardLine.text, "Spray Render 1 / Life 2");
}

TEST_F(SprayKindsTest, the_surfer_pools_particles_are_its_own_kind_with_their_slots_across_a_device_change) {
    C8SurferSprays* pool = MakePool<C8SurferSprays>();
    for (int i : {0, 1, 2999}) {
        // The other tests static_cast this pool's particles to SurferSprayParticle, which is valid
        // only while the pool creates that type.
        ASSERT_NE(dynamic_cast<SurferSprayParticle*>(pool->particles[i]), nullptr);
        EXPECT_EQ(pool->particles[i]->owner, pool);
        EXPECT_EQ(pool->particles[i]->index, i);
    }
    // A device change makes them again of the same kind.
    ASSERT_EQ(pool->DeleteDeviceObjects(), 0);
    ASSERT_EQ(pool->InitDeviceObjects(), 0);
    for (int i : {0, 2999}) {
        ASSERT_NE(dynamic_cast<SurferSprayParticle*>(pool->particles[i]), nullptr);
        EXPECT_EQ(pool->particles[i]->owner, pool);
        EXPECT_EQ(pool->particles[i]->index, i);
    }
    C8AnimSprays* waves = MakePool<C8AnimSprays>();
    EXPECT_EQ(dynamic_cast<SurferSprayParticle*>(waves->particles[0]), nullptr);
}

}  // namespace
