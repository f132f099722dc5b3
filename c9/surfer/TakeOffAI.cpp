// The take-off state: the turn onto the wave and the stand-up.
#include "TakeOffAI.h"

#include <algorithm>
#include <cmath>

#include "AIShared.h"
#include "BailOutAI.h"
#include "BasicAI.h"
#include "C7Surfer.h"
#include "PaddleAI.h"
#include "Z9WaveForm.h"

using ai::kPi;

TakeOffAI::TakeOffAI() : SurferAI(kTakeOff) {
    heading = -kPi / 2;
    phase = 1;
}

void TakeOffAI::Init(PaddleAI* paddle) {
    wave = paddle->wave;
    heading = kPi - paddle->heading - (wave ? wave->GetWaveHeading() : 0.0f);
    if (wave) {
        const D3DXVECTOR3 w(paddle->worldX, 0, paddle->worldZ);
        const D3DXVECTOR3 r = w - wave->position;
        u = D3DXVec3Dot(&r, &wave->crestDirection);
        v = D3DXVec3Dot(&r, &wave->direction);
    }
    phase = kTurning;
    ai::ShowLine(5, "Take Off AI. TURN HEAD.");
}

int TakeOffAI::SubSteps(float dt) {
    if (!(dt > kMaxSubStep)) return 1;
    // A little slack, so that a step of just the limit is not split for rounding.
    const float n = std::ceil(dt / kMaxSubStep - 1e-3f);
    return n < float(kMaxSubSteps) ? std::max(1, int(n)) : kMaxSubSteps;
}

SurferAI* TakeOffAI::Update(float now, float prev, C7Surfer* surfer) {
    if (!wave) return nullptr;
    ai::ShowLine(8, "WAVE %.2f", wave->age);
    if (abort) {
        BailOutAI* next = new BailOutAI;
        next->Init(u, v, heading, wave->GetFaceSlope(u, v), now, wave);
        delete surfer->poseBlend;
        surfer->poseBlend = nullptr;
        return next;
    }
    // Sub-steps, so that the turn and the stand-up move alike at any frame rate; a frame within
    // the limit is one step.
    const int n = SubSteps(now - prev);
    float from = prev;
    for (int i = 1; i <= n; ++i) {
        const float to = i == n ? now : prev + (now - prev) * float(i) / float(n);
        if (TakeOffStep(to, from, surfer) == 1) {
            // A stand-up that ends within a long frame holds there until the next frame hands
            // over, so that the take-off is seen for at least a frame.
            if (i > 1) {
                stoppedAt = from;
                return nullptr;
            }
            BasicAI* next = new BasicAI;
            next->Init(this);
            // The ride moves on from where the take-off's motion stopped.
            next->rideFrom = std::isnan(stoppedAt) ? from : stoppedAt;
            ai::SetSprayWave(surfer, wave);
            return next;
        }
        Glide(to, from, surfer);
        // The clip queue moves on with the sub-steps; the surfer's own update moves it to `now`.
        if (i < n && surfer->clipSequencer) surfer->clipSequencer->AdvanceClips(to);
        from = to;
    }
    return nullptr;
}

void TakeOffAI::Glide(float now, float prev, C7Surfer* surfer) {
    const float s = wave->GetFaceSlope(u, v);
    const float k = -8 * std::sin(s) * std::cos(s);
    float acc = -std::sin(heading) * k;
    if (acc < 0) acc *= 0.8f;
    const float dt = now - prev;
    speed += acc * dt;
    u += std::cos(heading) * speed * dt;
    // The wave runs on at one unit a second.
    v += -std::sin(heading) * speed * dt - dt;
    ai::ShowLine(11, "SPD:%.2f As:%.2f Asz:%.2f", speed, acc, k);
    surfer->position = wave->GetWavePoint(u, v, now);
    surfer->rotY = heading;
    surfer->rotZ = s;
    ai::ShowLine(12, "[%.2f,%.2f] %.2f", u, v, heading);
}

int32_t TakeOffAI::TakeOffStep(float now, float prev, C7Surfer* surfer) {
    if (phase == kTurning) {
        if (!surfer->clipSequencer) surfer->clipSequencer = new ClipSequencer;
        ClipSequencer* sequencer = surfer->clipSequencer;
        const float target = wave && wave->rideSide ? -kPi / 4 : -3 * kPi / 4;
        // An empty queue (a device reset freed the old one) holds nothing to wait for either.
        const bool clipsDone =
            sequencer->clipState == ClipSequencer::kHolding || sequencer->CountClips() == 0;
        if (v < -0.5f && clipsDone) {
            ai::ShowLine(5, "Take Off AI. ACCEL.");
            phase = kStandingUp;
            phaseTime = now;
            sequencer->DestroyClips();
            delete sequencer;
            surfer->clipSequencer = nullptr;
            delete surfer->poseBlend;
            surfer->poseBlend = new PoseBlend{580.0f, 0.0f, 0.0f};
            return 0;
        }
        heading += ai::WrapAngle(target - heading) * std::min(2 * (now - prev), 1.0f);
        heading = ai::WrapAngle(heading);
        speed = 0.7f;
        if (v > -0.5f && sequencer->CountClips() < 2) {
            sequencer->QueueClips(now, new AnimClip(PaddleClips[kTravelClip]), 1);
            sequencer->playbackRate = 3.0f;
            ai::ShowLine(10, "Add sequence.");
        }
        return 0;
    }
    if (phase == kStandingUp) {
        // Measured on the scene clock, so a slow-motion shot stretches it.
        const float f = std::min((now - phaseTime) / kStandUpSeconds, 1.0f);
        if (!surfer->poseBlend) surfer->poseBlend = new PoseBlend;
        *surfer->poseBlend = PoseBlend{580.0f + 170.0f * f, 0.0f, 0.0f};
        return f == 1.0f ? 1 : 0;
    }
    return 0;
}
