// The fixtures of the spray tests: a world with a flat sea, a pool of either kind whose particles
// exist, and helpers that step objects through frames of exact binary times.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "C8Sprays.h"
#include "SceneGlobals.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"
#include "sea_settings.h"

// A step of 1/64 s: every sum of steps is exact in binary.
inline constexpr float kStep = 1.0f / 64.0f;

// Living particles of a pool.
inline int Living(const C8Sprays& pool) {
    int n = 0;
    for (const SprayParticle* p : pool.particles) n += p && p->alive;
    return n;
}

// The engine fixture with a world and a sea whose waves exist but none is started: the water is
// flat at height 0 until a test starts one.
class SprayWorldTest : public SeaTest {
   protected:
    void SetUp() override {
        SeaTest::SetUp();
        // The pools print their counts on these lines when a test puts lines there.
        TextLines[16] = TextLines[18] = nullptr;
        srand(7);
        sea = new Z9WaveFace;
        CurrentSea = sea;
        for (Z9WaveForm*& w : sea->waves) w = new Z9WaveForm;
    }
    void TearDown() override {
        for (Z9WaveForm*& w : sea->waves) delete w;
        delete sea;
        for (C8Sprays* p : pools) delete p;
        TextLines[16] = TextLines[18] = nullptr;
        SeaTest::TearDown();
    }
    // A pool of a kind with its particles, on the fixture's sea; the fixture frees it.
    template <typename Kind>
    Kind* MakePool() {
        Kind* pool = new Kind;
        pool->sea = sea;
        EXPECT_EQ(pool->InitDeviceObjects(), 0);
        pools.push_back(pool);
        return pool;
    }
    // Starts wave 0 so that its centre stands at the origin at the given age and scene time.
    Z9WaveForm* WaveAtOrigin(float age, float now) {
        Z9WaveForm* w = sea->waves[0];
        w->StartWave(D3DXVECTOR3(0, 0, -20 - age), D3DXVECTOR3(0, 0, 1));
        w->Update(now, now - 20 - age);
        return w;
    }

    Z9WaveFace* sea = nullptr;
    std::vector<C8Sprays*> pools;
};
