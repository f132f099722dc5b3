// The give-up state: drift and six clips, then paddling again.
#include "BailOutAI.h"

#include "AIShared.h"
#include "C7Surfer.h"
#include "PaddleAI.h"
#include "Z9WaveForm.h"

using ai::kPi;

// Carries the surfer back over the wave while feeding his sequencer six clips one by one, then
// hands his last place to a new PaddleAI, which the caller takes over as the returned state.
BailOutAI::BailOutAI() : SurferAI(kGiveUp) { heading = -kPi / 2; }

int32_t BailOutAI::Init(float u_, float v_, float heading_, float slope, float now, Z9WaveForm* wave_) {
    u = u_;
    v = v_;
    heading = heading_;
    wave = wave_;
    startTime = now;
    roll = slope;
    return 1;
}

SurferAI* BailOutAI::Update(float now, float prev, C7Surfer* surfer) {
    if (!surfer->clipSequencer) surfer->clipSequencer = new ClipSequencer;
    bool done = startTime + kGiveUpSeconds < now;
    if (!done && wave) {
        // The drift is one unit a second: from v = -1 it passes kBehindCrest after about 4.7 s,
        // before the time limit.
        v -= now - prev;
        done = v < kBehindCrest;
    }
    const D3DXVECTOR3 p = wave ? wave->GetWavePoint(u, v, now) : surfer->position;
    surfer->position = p;
    surfer->rotY = heading;
    roll *= 0.9f;
    surfer->rotZ = roll;
    ClipSequencer* sequencer = surfer->clipSequencer;
    if (sequencer->CountClips() <= 1 && clipsQueued < 6) {
        sequencer->playbackRate = 2.0f;
        sequencer->QueueClips(now, new AnimClip(GiveUpClips[clipsQueued]), 1);
        ++clipsQueued;
    }
    // Drift or time alone doesn't end the state: the sixth clip must have been queued too.
    if (done && clipsQueued >= 6) {
        PaddleAI* next = new PaddleAI;
        next->worldX = p.x;
        next->worldZ = p.z;
        next->heading = kPi - heading;  // back into the world frame
        return next;
    }
    return nullptr;
}
