// The emitter and the pool without a device: emission with the carried fraction, spawn points
// and launch velocities, free flight with gravity and the bounce on the water, the ring search
// and the full pool, and the squares of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "C8AnimSprays.h"
#include "C8SprayGenerator.h"
#include "spray_fixture.h"

namespace {

class SprayPoolTest : public SprayWorldTest {
   protected:
    void SetUp() override {
        SprayWorldTest::SetUp();
        pool = MakePool<C8AnimSprays>();
        generator.pool = pool;
    }
    // Runs the generator for `frames` frames of `step` seconds from time 0; the particles spawned
    // by each frame.
    std::vector<int> Emit(int frames, float step) {
        std::vector<int> perFrame;
        for (int f = 1; f <= frames; ++f) {
            const int before = Living(*pool);
            generator.Update(step * float(f), step * float(f - 1));
            perFrame.push_back(Living(*pool) - before);
        }
        return perFrame;
    }
    C8AnimSprays* pool = nullptr;
    C8SprayGenerator generator;
};

TEST_F(SprayPoolTest, emission_over_time_counts_whole_particles_and_carries_the_fraction) {
    struct Case {
        float rate;
        int frames;
        float step;
        int total;
    };
    // A second of 30 per second in small frames, a frame rate that makes half a particle a
    // frame, a fraction that only adds up late, and bursts of several per frame.
    for (const Case& c : {Case{30, 64, kStep, 30}, Case{32, 64, kStep, 32}, Case{1, 64, kStep, 1},
                          Case{30, 8, 0.125f, 30}, Case{200, 4, 0.25f, 200}}) {
        for (SprayParticle* p : pool->particles) p->alive = 0;
        generator.carry = 0;
        generator.emissionRate = c.rate;
        const std::vector<int> perFrame = Emit(c.frames, c.step);
        int total = 0;
        for (int n : perFrame) total += n;
        EXPECT_EQ(total, c.total) << c.rate << "/s in " << c.frames << " frames of " << c.step;
        EXPECT_GE(generator.carry, 0.0f);
        EXPECT_LT(generator.carry, 1.0f);
    }
}

TEST_F(SprayPoolTest, half_a_particle_a_frame_spawns_one_every_second_frame) {
    generator.emissionRate = 32;  // 0.5 a frame of 1/64 s
    EXPECT_EQ(Emit(6, kStep), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(generator.carry, 0.0f);
}

TEST_F(SprayPoolTest, a_silent_generator_spawns_nothing_and_keeps_the_start_of_its_path) {
    generator.interpolate = 1;
    generator.lastPosition = D3DXVECTOR3(1, 2, 3);
    generator.position = D3DXVECTOR3(9, 9, 9);
    generator.emissionRate = 0;
    EXPECT_EQ(Emit(10, kStep), std::vector<int>(10, 0));
    EXPECT_EQ(generator.lastPosition, D3DXVECTOR3(1, 2, 3));
    // The next burst starts from that old point.
    generator.emissionRate = 2;
    generator.Update(1, 0);
    EXPECT_EQ(pool->particles[1]->position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(generator.lastPosition, D3DXVECTOR3(9, 9, 9));
}

TEST_F(SprayPoolTest, an_interpolating_generator_spreads_its_burst_along_the_path) {
    generator.interpolate = 1;
    generator.lastPosition = D3DXVECTOR3(0, 0, 0);
    generator.position = D3DXVECTOR3(4, 0, 0);
    generator.emissionRate = 4;
    generator.Update(1, 0);
    // The ring starts after slot 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool->particles[1 + i]->position, D3DXVECTOR3(float(i), 0, 0)) << i;
    EXPECT_EQ(Living(*pool), 4);
    // Without interpolation every particle starts at the generator.
    generator.interpolate = 0;
    generator.position = D3DXVECTOR3(7, 1, 0);
    generator.Update(2, 1);
    for (int i = 5; i < 9; ++i) EXPECT_EQ(pool->particles[i]->position, D3DXVECTOR3(7, 1, 0)) << i;
}

TEST_F(SprayPoolTest, launch_velocities_are_the_direction_enlarged_by_the_spread_times_the_speed) {
    generator.launchDirection = D3DXVECTOR3(0, 1, 0);
    generator.launchSpeed = 2;
    generator.spread = 0.1f;
    generator.particleLife = 3;
    generator.emissionRate = 500;
    generator.Update(1, 0);
    float low = 10, high = 0;
    for (const SprayParticle* p : pool->particles) {
        if (!p->alive) continue;
        EXPECT_EQ(p->velocity.x, 0.0f);
        EXPECT_EQ(p->velocity.z, 0.0f);
        EXPECT_GE(p->velocity.y, 2.0f);
        EXPECT_LE(p->velocity.y, 2.2f);
        low = std::fmin(low, p->velocity.y);
        high = std::fmax(high, p->velocity.y);
        EXPECT_EQ(p->birthTime, 1.0f);
        EXPECT_EQ(p->life, 3.0f);
        EXPECT_EQ(p->phase, 0.0f);
    }
    // The three draws per particle are not one number used thrice: the speeds vary.
    EXPECT_GT(high - low, 0.15f);
}

TEST_F(SprayPoolTest, a_particle_thrown_up_falls_back_under_gravity_and_leaves_the_water_slowed) {
    SprayParticle& p = *pool->particles[0];
    p.Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 0, 10);
    float top = 0, topTime = 0, now = 0;
    bool falling = false;
    // Up, to the top, and down until it meets the flat water again.
    while (now < 3 && !(falling && p.velocity.y > 0)) {
        p.Update(now + kStep, now);
        now += kStep;
        falling = falling || p.velocity.y < 0;
        if (p.position.y > top) top = p.position.y, topTime = now;
    }
    EXPECT_NEAR(topTime, 1.0f, 2 * kStep);
    EXPECT_NEAR(top, 0.5f, 0.01f);
    EXPECT_NEAR(now, 2.0f, 2 * kStep);
    // It bounced with a fifth of its speed and was not moved back above the water.
    EXPECT_NEAR(p.velocity.y, 0.2f, 0.01f);
    EXPECT_LT(p.position.y, 0.0f);
    EXPECT_GT(p.phase, 0.0f);
}

TEST_F(SprayPoolTest, the_bounce_reflects_the_velocity_about_the_water_normal_then_slows_the_rise) {
    SprayParticle& p = *pool->particles[0];
    // Straight down onto flat water: (0, -1, 0) leaves as (0, 0.2, 0).
    p.Spawn(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1 + kStep, 0), 0, 10);
    p.Update(kStep, 0);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.2f);
    EXPECT_FLOAT_EQ(p.velocity.x, 0.0f);

    // Onto the face of a breaking wave, moving out to sea: the face's normal turns it.
    WaveAtOrigin(2, 30);
    D3DXVECTOR3 at(0, 0, -1.0f), n;
    sea->GetWaterHeight(&at, &n, 30);
    ASSERT_GT(at.y, 0.3f) << "the point lies on the wave's face";
    ASSERT_LT(n.y, 0.95f) << "the face is steep there";
    p.Spawn(D3DXVECTOR3(at.x, at.y - 0.01f, at.z), D3DXVECTOR3(0, 0, -1), 30, 10);
    p.Update(30 + kStep, 30);
    const D3DXVECTOR3 v(0, -kStep, -1);
    const float into = D3DXVec3Dot(&v, &n);
    ASSERT_LT(into, 0);
    D3DXVECTOR3 expected = v - 2 * into * n;
    expected.y *= 0.2f;
    EXPECT_NEAR(p.velocity.x, expected.x, 1e-5f);
    EXPECT_NEAR(p.velocity.y, expected.y, 1e-5f);
    EXPECT_NEAR(p.velocity.z, expected.z, 1e-5f);

    // Under the water but already leaving it: no second bounce.
    p.Spawn(D3DXVECTOR3(20, -1, 20), D3DXVECTOR3(0, 0.5f, 0), 30, 10);
    p.Update(30 + kStep, 30);
    EXPECT_FLOAT_EQ(p.velocity.y, 0.5f - kStep);
}

TEST_F(SprayPoolTest, a_particle_lives_through_its_life_and_dies_at_the_next_step_after_it) {
    SprayParticle& p = *pool->particles[0];
    p.Spawn(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, 0, 0), 1, 2);
    p.Update(3, 3 - kStep);
    EXPECT_EQ(p.alive, 1) << "at birth + life exactly it still lives";
    const float phase = p.phase;
    p.Update(3 + kStep, 3);
    EXPECT_EQ(p.alive, 0);
    EXPECT_EQ(p.phase, phase) << "the dying step stops before the phase";
    // Dead, the phase still runs; nothing else moves.
    const D3DXVECTOR3 at = p.position;
    p.Update(3 + 2 * kStep, 3 + kStep);
    EXPECT_FLOAT_EQ(p.phase, phase + 20 * kStep);
    EXPECT_EQ(p.position, at);
}

TEST_F(SprayPoolTest, emit_searches_the_ring_after_the_last_spawned_slot) {
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), 3, 0, 1), 3);
    EXPECT_EQ(pool->lastEmitted, 3);
    for (int i : {1, 2, 3}) EXPECT_EQ(pool->particles[i]->alive, 1) << i;
    EXPECT_EQ(pool->particles[0]->alive, 0);
    // Slot 2 dies; the search goes on from slot 4 and comes round to it only when the rest is full.
    pool->particles[2]->alive = 0;
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 1, 0, 1), 1);
    EXPECT_EQ(pool->lastEmitted, 4);
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 0, 0, 1), 0);
    EXPECT_EQ(pool->lastEmitted, 4);
}

TEST_F(SprayPoolTest, a_full_pool_drops_new_particles_and_finds_a_freed_slot_anywhere_in_the_ring) {
    const D3DXVECTOR3 first(5, 5, 5);
    ASSERT_EQ(pool->Emit(first, D3DXVECTOR3(), C8Sprays::kParticleCount, 0, 9), C8Sprays::kParticleCount);
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 1, 1, 1), 0);
    // A generator into the full pool spawns nothing and changes no living particle.
    generator.emissionRate = 100;
    generator.position = D3DXVECTOR3(-1, -1, -1);
    generator.Update(1, 0);
    for (const SprayParticle* p : pool->particles) ASSERT_EQ(p->position, first);
    // One dies far behind the ring's point: the next emission finds it; more than one are cut.
    pool->particles[1234]->alive = 0;
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(), 5, 2, 1), 1);
    EXPECT_EQ(pool->lastEmitted, 1234);
    EXPECT_EQ(pool->particles[1234]->position, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(pool->particles[1234]->birthTime, 2.0f);
}

TEST_F(SprayPoolTest, a_pool_without_particles_spawns_none) {
    C8AnimSprays* empty = new C8AnimSprays;
    pools.push_back(empty);
    EXPECT_EQ(empty->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 4, 0, 1), 0);
    // After a delete the particles are gone until the next init.
    EXPECT_EQ(pool->DeleteDeviceObjects(), 0);
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 4, 0, 1), 0);
    EXPECT_EQ(pool->InitDeviceObjects(), 0);
    EXPECT_EQ(pool->Emit(D3DXVECTOR3(), D3DXVECTOR3(), 4, 0, 1), 4);
}

TEST_F(SprayPoolTest, each_particle_becomes_six_vertices_whose_doubled_ends_join_the_strip) {
    pool->particles[0]->Spawn(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(), 0, 5);
    pool->particles[7]->Spawn(D3DXVECTOR3(-1, 0, 4), D3DXVECTOR3(), 0, 5);
    pool->particles[7]->phase = 10;
    pool->BuildWaveSprayVertices(1);
    ASSERT_EQ(pool->drawnCount, 2);
    EXPECT_EQ(pool->aliveCount, 2);
    const float corners[6][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 1}};
    for (int k = 0; k < 12; ++k) {
        const SprayVertex& v = pool->vertices[k];
        EXPECT_EQ(v.u, corners[k % 6][0]) << k;
        EXPECT_EQ(v.v, corners[k % 6][1]) << k;
        EXPECT_EQ(v.position, k < 6 ? D3DXVECTOR3(1, 2, 3) : D3DXVECTOR3(-1, 0, 4)) << k;
        // Age 1: side 1.3, brightness 0.2; the animation coordinate is the phase times 0.02.
        EXPECT_FLOAT_EQ(v.shape.x, k < 6 ? 0.0f : 0.2f) << k;
        EXPECT_FLOAT_EQ(v.shape.y, 0.2f) << k;
        EXPECT_FLOAT_EQ(v.shape.z, 1.3f) << k;
    }
    // Rebuilding starts again from the first square.
    pool->particles[7]->alive = 0;
    pool->BuildWaveSprayVertices(1);
    EXPECT_EQ(pool->drawnCount, 1);
    EXPECT_EQ(pool->aliveCount, 1);
}

}  // namespace
