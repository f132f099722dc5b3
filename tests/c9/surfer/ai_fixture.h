// A surfer with an AI state, a wave of its own and the scene globals the states reach, outside
// any world: each case drives the states frame by frame on its own clock.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "BasicAI.h"
#include "C3World.h"
#include "C7Surfer.h"
#include "C7TexturePanel.h"
#include "C8ThrashShot.h"
#include "MotionTrack.h"
#include "PaddleAI.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "Z9Rainbow.h"
#include "Z9WaveForm.h"
#include "sea_settings.h"

inline constexpr float kPi = 3.14159265358979f;

inline bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m[i / 4][i % 4])) return false;
    return true;
}

class AiTest : public SeaTest {
   protected:
    void SetUp() override {
        SeaTest::SetUp();
        seatest::SetSetting("DispInfo", 2);
        srand(1);
        for (C7TexturePanel*& line : TextLines) line = new C7TexturePanel(0, 0, 0.025f, 0.2f);
        for (C7Surfer*& s : Surfers) s = nullptr;
        SurferTotal = 0;
        CurrentRainbow = nullptr;
        CurrentThrashShot = nullptr;
        surfer = new C7Surfer(0);
        wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    }
    void TearDown() override {
        surfer->FinalCleanup();
        delete surfer;
        for (C7TexturePanel*& line : TextLines) {
            delete line;
            line = nullptr;
        }
        CurrentRainbow = nullptr;
        CurrentThrashShot = nullptr;
        SurferTotal = 0;
        for (C7Surfer*& s : Surfers) s = nullptr;
        SeaTest::TearDown();
    }
    template <typename State>
    State* Install(State* state) {
        delete surfer->aiState;
        surfer->aiState = state;
        return state;
    }
    PaddleAI* Paddle(float x, float z) {
        PaddleAI* p = Install(new PaddleAI);
        p->worldX = x;
        p->worldZ = z;
        return p;
    }
    // A riding state on the wave at (u, v) with the given heading, as the take-off hands it over.
    BasicAI* Rider(float u, float v, float heading, float speed = 3.0f) {
        BasicAI* r = Install(new BasicAI);
        r->wave = &wave;
        r->u = u, r->v = v, r->heading = heading, r->moveDirection = heading, r->speed = speed;
        r->prevU = r->startU = u, r->prevV = v;
        return r;
    }
    // One frame of the surfer; the wave travels on with the scene clock when `moveWave` is set.
    void Frame(float dt) {
        const float prev = now;
        now += dt;
        if (moveWave && wave.active) {
            wave.age += dt;
            wave.position += wave.direction * dt;
        }
        surfer->Update(now, prev);
    }
    // Frames until the state's kind is `kind` (true) or `seconds` have passed (false).
    bool RunUntilKind(int32_t kind, float seconds, float dt = 1.0f / 30) {
        const float end = now + seconds;
        while (now < end) {
            Frame(dt);
            if (surfer->aiState && surfer->aiState->kind == kind) return true;
        }
        return false;
    }
    const char* Line(int i) const { return TextLines[i]->text; }

    C7Surfer* surfer = nullptr;
    Z9WaveForm wave;
    float now = 10.0f;
    bool moveWave = true;
};
