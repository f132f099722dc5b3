// The paddle state: out to the line-up, waiting, and paddling for a given wave.
#include "PaddleAI.h"

#include <cmath>

#include "AIShared.h"
#include "C7Surfer.h"
#include "TakeOffAI.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

using ai::kPi;

PaddleAI::PaddleAI() : SurferAI(kPaddle) {
    // Update moves by cos(heading) in x and -sin(heading) in z, so pi/2 heads along -z, the same
    // heading SeparateWaiting turns back to.
    heading = kPi / 2;
    speed = 1.0f;
}

SurferAI* PaddleAI::Update(float now, float prev, C7Surfer* surfer) {
    if (!surfer->clipSequencer) surfer->clipSequencer = new ClipSequencer;
    if (!committed) {
        if (phase == kPaddlingOut) {
            // Each surfer's line-up spot is world (its number, 0).
            if (SteerToward(now, prev, float(surfer->userValue), 0, worldX, worldZ, 4.5f, 0, 0)) {
                speed = 0;
                phase = kArrived;
            } else {
                speed = 1.0f;
            }
        } else if (phase == kWaiting) {
            if (go) {
                // Cleared so that one grant acts once. kGoing lasts only until QueueNextClip
                // queues the go clip and moves on to kPaddlingForWave.
                go = 0;
                committed = 1;
                ai::ShowLine(5, "GET WAVE.");
                phase = kGoing;
            } else {
                SeparateWaiting(now, prev, surfer);
            }
        }
    }
    // lastAhead belongs to one wave; forgetting it here keeps an old distance from being read as a
    // crossing later.
    if (!wave) aheadOf = nullptr;
    if (wave) {
        float sepX, sepZ;
        ai::SeparationFrom(surfer->judgeWaveGroup, surfer, &sepX, &sepZ);
        const D3DXVECTOR3& p = wave->position;
        const D3DXVECTOR3& d = wave->direction;
        // The offset from the wave projected on its direction: positive while the wave has yet to
        // reach him, negative once it has passed.
        const float ahead = (worldX - p.x) * d.x + (0 - p.y) * d.y + (worldZ - p.z) * d.z;
        // A step from 2.0 to -1.8 never lands within the 1.5 reach, so the distance test alone
        // would miss it.
        const bool crossed = aheadOf == wave && ((lastAhead > kTakeOffReach && ahead < -kTakeOffReach) ||
                                                 (lastAhead < -kTakeOffReach && ahead > kTakeOffReach));
        aheadOf = wave;
        lastAhead = ahead;
        // The take-off point lies 5 from the wave's centre on the side it is ridden towards.
        const float offset = wave->rideSide ? -5.0f : 5.0f;
        bool takeOff = std::fabs(ahead) <= kTakeOffReach || crossed;
        if (!takeOff) {
            // Steering changes the heading, so it runs only when the line has not already reached
            // him. Coming within 2 of the take-off point also starts the take-off.
            takeOff = SteerToward(now, prev, p.x + offset, p.z, worldX, worldZ, 2.0f, sepX, sepZ) != 0;
            if (!takeOff) speed = 1.0f;
        }
        if (takeOff) {
            TakeOffAI* next = new TakeOffAI;
            next->Init(this);
            ai::SetSprayWave(surfer, wave);
            // Returning here skips the clip queueing and the movement below for this frame.
            return next;
        }
    }
    // Keeping a second clip behind the head gives AdvanceClips something to fade into instead of
    // holding the last frame.
    if (surfer->clipSequencer->CountClips() <= 1) QueueNextClip(now, surfer);

    const float dt = now - prev;
    worldX += std::cos(heading) * speed * dt;
    worldZ += -std::sin(heading) * speed * dt;
    surfer->position = D3DXVECTOR3(worldX, 0, worldZ);
    // The sea only lifts the drawn position; worldX and worldZ stay the source, and the height
    // starts from 0 again each frame.
    if (surfer->sea) {
        D3DXVECTOR3 base;
        surfer->sea->SeaBasePoint(&base, surfer->position, now);
        surfer->position.y += base.y;
    }
    surfer->rotY = kPi - heading;
    // b stays within 0.1 + 0.05 = 0.15, so the rocking never exceeds 0.15 radians either way.
    const float b = 0.1f * std::cos(0.2f * now) * std::cos(3 * now) + 0.05f * std::sin(0.3f * now + 0.5f);
    surfer->rotZ = std::sin(now) * b;
    return nullptr;
}

void PaddleAI::QueueNextClip(float now, C7Surfer* surfer) {
    ClipSequencer* sequencer = surfer->clipSequencer;
    sequencer->playbackRate = 1.5f;
    int clip = kTravelClip;
    switch (phase) {
        case kPaddlingOut:
        case kPaddlingForWave:
            // clipFlag keeps the near-wave clip from being queued twice running: after one, the
            // next choice is the travel clip even if the wave is still close.
            if (clipFlag == 0 && NearestWaveAhead(surfer) < 6) {
                clipFlag = 1;
                clip = kNearWaveClip;
            } else {
                clipFlag = 0;
            }
            break;
        case kArrived:
            clipFlag = 0;
            clip = kArrivalClip;
            // Queueing the arrival clip ends the arrival, so it is queued once; Update acts on
            // `go` only from kWaiting on.
            phase = kWaiting;
            break;
        case kWaiting:
            if (clipFlag == 0 && NearestWaveAhead(surfer) < 2) {
                clipFlag = 1;
                clip = kNearWaveClip;
            } else {
                clipFlag = 0;
                clip = kWaitingClip;
            }
            break;
        case kGoing:
            clipFlag = 0;
            clip = kGoClip;
            phase = kPaddlingForWave;
            committed = 1;
            break;
        default:
            break;
    }
    // The queue writes startTime and nextClip into the record and deletes it when owned, so it
    // needs a heap copy and not the constant table's row.
    sequencer->QueueClips(now, new AnimClip(PaddleClips[clip]), 1);
    ai::ShowLine(10, "Add sequence.");
}

float PaddleAI::NearestWaveAhead(C7Surfer* surfer) {
    if (!surfer->sea) return 100.0f;
    float nearest = 100.0f;
    bool found = false;
    for (Z9WaveForm* w : surfer->sea->waves) {
        if (!w || !w->active) continue;
        // Once committed, his own target would otherwise count as the near wave and set off the
        // clip.
        if (committed == 1 && w == wave) continue;
        const D3DXVECTOR3& p = w->position;
        const D3DXVECTOR3& d = w->direction;
        const float ahead = (worldX - p.x) * d.x + (0 - p.y) * d.y + (worldZ - p.z) * d.z;
        // `found` lets the first wave ahead count even when it is more than 100 away.
        if (ahead > 0 && (!found || ahead < nearest)) {
            nearest = ahead;
            found = true;
        }
    }
    return found ? nearest : 100.0f;
}

void PaddleAI::SeparateWaiting(float now, float prev, C7Surfer* surfer) {
    if (!surfer->judgeWaitingList) return;
    float sepX, sepZ;
    ai::SeparationFrom(surfer->judgeWaitingList, surfer, &sepX, &sepZ);
    D3DXVECTOR3 p;
    surfer->GetPosition(&p);
    // With speed 0 the forward step in Update adds nothing, so the drift below is his only
    // movement.
    speed = 0;
    const float dt = now - prev;
    // The pull is a tenth of the offset a second: at x = 10 with no push he drifts back at 1 a
    // second. The push counts double in x.
    worldX += (-0.1f * p.x + 2 * sepX) * dt;
    worldZ += (-0.1f * p.z + sepZ) * dt;
    // The turn is capped at a quarter turn a second either way, 0.031 radians for a 0.02-second
    // frame; a smaller remainder is closed exactly, without overshoot.
    const float limit = dt * kPi / 2;
    float d = ai::WrapAngle(kPi / 2 - heading);
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    heading += d;
}
