// The riding state: manoeuvres, speed, pose and the rider's matrices.
#include "BasicAI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AIShared.h"
#include "BailOutAI.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "C8ThrashShot.h"
#include "Log.h"
#include "MotionTrack.h"
#include "PaddleAI.h"
#include "SceneCameraLink.h"
#include "TakeOffAI.h"
#include "Z9Rainbow.h"
#include "Z9WaveForm.h"

using ai::kPi;

namespace {

// Rides the wave in its own (u, v) coordinates and turns the result into world matrices. Each
// frame FollowSteps steers the heading along the current manoeuvre's waypoints, DecideManeuver
// supplies a new list when one ends, BlendStepPose sets the pose from the progress between
// waypoints, and RideDynamics moves u and v. Only then is the wave point looked up and the body
// and board placed on it. The state returns null while the ride lasts; LeaveRide builds the
// successor and drops what belongs to riding.
bool Within(float x, float lo, float hi) { return x >= lo && x <= hi; }

float DistanceSquared(float au, float av, float bu, float bv) {
    return (au - bu) * (au - bu) + (av - bv) * (av - bv);
}

}  // namespace

BasicAI::BasicAI() : SurferAI(kRiding), moveDirection(-kPi / 2) {
    heading = -kPi / 2;
    speed = 3.0f;
    D3DXMatrixIdentity(&pitchMatrix);
}

void BasicAI::Init(TakeOffAI* t) {
    u = t->u;
    v = t->v;
    heading = t->heading;
    moveDirection = t->heading;
    wave = t->wave;
    speed = t->speed;
    prevU = startU = u;
    prevV = v;
    steps = wave && wave->rideSide ? maneuver::NormalFrontsideBottomTurn : maneuver::NormalBacksideBottomTurn;
    // The first waypoint counts as reached: the ride begins on the second.
    stepIndex = 1;
    prevFrame = float(steps[0].frame);
    boardPitchBias = 0;
    pitchBias = 0;
    LogLine("Enter BasicAI\n");
}

SurferAI* BasicAI::Update(float now, float prev, C7Surfer* surfer) {
    if (!surfer->poseBlend) surfer->poseBlend = new PoseBlend;
    if (!wave) return nullptr;
    // With rideFrom at NaN the comparison is false and prev stays. A set value is used for one
    // update only, so it is cleared right after.
    if (rideFrom < now) prev = rideFrom;
    rideFrom = std::numeric_limits<float>::quiet_NaN();
    ai::ShowLine(8, "WAVE %.2f POINT %.2f", wave->age, wave->age - 0.8f * std::fabs(u));
    slope = wave->GetFaceSlope(u, v);
    if (wave->age > kRideEndAge || abort) return LeaveRide(now, surfer);

    // FollowSteps returns 1 when it has no manoeuvre left, and the new one is followed in the same
    // frame. The bound ends the loop even if every list drawn finishes at once.
    for (int i = 0; i < kDecisionsPerFrame && FollowSteps(now, prev, surfer) == 1; ++i)
        steps = DecideManeuver();
    BlendStepPose(surfer);
    RideDynamics(now, prev, slope);
    // Off the front of the wave or far along it either way: back onto the face.
    if (v > 5.0f || std::fabs(u) > 50.0f) {
        u = 5.0f;
        v = -1.0f;
        speed = 0;
        heading = -kPi / 2;
        // Without steps the next update draws a manoeuvre for the new place, instead of steering
        // back to waypoints measured from the old startU.
        steps = nullptr;
    }
    const D3DXVECTOR3 p = wave->GetWavePoint(u, v, now);
    surfer->position = p;

    // Both biases settle where the added part equals the tenth lost each frame: 0.0349 rad (2
    // degrees) for the board, 0.1745 rad (10 degrees) for pitchBias.
    boardPitchBias = boardPitchBias * 0.9f + 0.0034906587f;
    pitchBias = pitchBias * 0.9f + 0.017453292f;
    wobbleYaw = std::sin(8 * now) * std::cos(now) * 0.04712389f;
    wobblePitch = (std::cos(10 * now) + 1) * (std::sin(now) + 1) * 0.04712389f;
    crouch = std::sin(2 * now) * std::cos(5 * now) * 0.05f + 0.85f;
    // The lean follows the turn still to be made, limited to 0.15 pi, and is smoothed over frames
    // so that a new waypoint doesn't snap the surfer over.
    roll = 0.3f * std::clamp(-turn, -0.47123894f, 0.47123894f) + 0.7f * roll;
    D3DXMatrixRotationX(&pitchMatrix, -0.5f * slope - pitchBias);
    // The order matters: the body point needs this frame's position, roll, crouch and pitchMatrix,
    // and the matrices need the body point.
    UpdateBodyPoint(surfer);
    UpdateRiderMatrices(surfer);

    // Heading within 0.1 pi of straight down the face, above the crest line.
    if (CurrentRainbow && v < -0.9f && heading > -1.8849558f && heading < -1.2566371f)
        CurrentRainbow->Trigger(now, p + D3DXVECTOR3(0, 2.5f, 0));
    ai::ShowLine(12, "POSL[%.2f,%.2f] %.2f", u, v, heading);
    return nullptr;
}

SurferAI* BasicAI::LeaveRide(float now, C7Surfer* surfer) {
    ai::ShowLine(5, "AI:IDLE");
    SurferAI* next;
    if (abort) {
        BailOutAI* giveUp = new BailOutAI;
        giveUp->Init(u, v, heading, slope, now, wave);
        next = giveUp;
    } else {
        PaddleAI* paddle = new PaddleAI;
        const D3DXVECTOR3 p = wave->GetWavePoint(u, v, now);
        paddle->worldX = p.x;
        paddle->worldZ = p.z;
        next = paddle;
    }
    // AdvanceAnimation poses from poseBlend whenever there is no clip sequencer, so a leftover one
    // would freeze the next state in the last riding pose.
    delete surfer->poseBlend;
    surfer->poseBlend = nullptr;
    ai::SetSprayWave(surfer, nullptr);
    if (GetSetting(SettingId::ThrashLevel) != 0 && CurrentThrashShot) CurrentThrashShot->RequestStop();
    return next;
}

const ManeuverStep* BasicAI::DecideManeuver() {
    // Waypoints are offsets from the u where the manoeuvre was chosen, so startU stays fixed until
    // the next choice.
    startU = u;
    stepIndex = 0;
    const ManeuverRow* candidates[kManeuverRowsDrawn];
    int count = 0;
    float total = 0;
    for (int i = 0; i < kManeuverRowsDrawn; ++i)
        if (ManeuverMatches(ManeuverTable[i])) {
            candidates[count++] = &ManeuverTable[i];
            total += ManeuverTable[i].weight;
        }
    if (count == 0) {
        ai::ShowLine(6, "MANEU:DEFAULT");
        return DefaultManeuver;
    }
    // A weighted draw: with weights 2 and 3 and r = 3.5, the first row is passed over, r drops to
    // 1.5 and the second row is taken. rand() is taken to end at 32767, as in the Microsoft
    // runtime.
    float r = float(rand()) / 32767.0f * total;
    for (int i = 0; i < count; ++i) {
        if (r <= candidates[i]->weight) {
            ai::ShowLine(6, "MANEU:%s", candidates[i]->name);
            return candidates[i]->steps;
        }
        r -= candidates[i]->weight;
    }
    // Rounding in the subtractions can leave r just above the last weight; the default manoeuvre
    // covers that.
    LogLine("VIRU: Decide Maneuver\n");
    ai::ShowLine(6, "MANEU:DEFAULT");
    return DefaultManeuver;
}

int32_t BasicAI::ManeuverMatches(const ManeuverRow& row) {
    if (!wave || (row.rideSide != 0) != (wave->rideSide != 0)) return 0;
    const float a = wave->GetLocalAge(u);
    if (!Within(a, row.ageMin, row.ageMax)) return 0;
    if (!Within(speed, row.speedMin, row.speedMax)) return 0;
    if (!Within(wave->GetFaceAngleParam(a, v), row.angleMin, row.angleMax)) return 0;
    // Measured from straight down the face: heading -pi/2 gives 0, and 0.9 pi gives 1.4 pi, which
    // wraps to -0.6 pi.
    float d = heading + kPi / 2;
    if (d < -kPi)
        d += 2 * kPi;
    else if (d > kPi)
        d -= 2 * kPi;
    return Within(d, row.headingMin, row.headingMax) ? 1 : 0;
}

// vn is a place on the wave's profile, not a v: it is converted at the target's own u on each
// call, so the target moves as the wave changes shape.
void BasicAI::StepTarget(const ManeuverStep& s, float* tu, float* tv) const {
    *tu = startU + s.du;
    *tv = wave->GetProfileOffsetZ(s.vn, *tu);
}

// Returns 1 when a new manoeuvre is needed and 0 while a waypoint is still ahead. Several
// waypoints can be passed in one call.
int32_t BasicAI::FollowSteps(float now, float prev, C7Surfer* surfer) {
    if (!steps) return 1;
    for (;;) {
        const ManeuverStep& s = steps[stepIndex];
        // Kind 1 ends the list and is no waypoint; every list needs one, since nothing else bounds
        // stepIndex.
        if (s.kind == 1) {
            steps = nullptr;
            return 1;
        }
        float tu, tv;
        StepTarget(s, &tu, &tv);
        ai::ShowLine(13, "TGT:X %.2f - Z%.2f", tu, tv);
        const bool arrived = SteerToward(now, prev, tu, tv, u, v, 0.3f, 0, 0) != 0;
        // A waypoint the surfer has gone past counts as reached.
        if (!arrived && DistanceSquared(tu, tv, prevU, prevV) > DistanceSquared(u, v, prevU, prevV)) return 0;
        prevU = u;
        prevV = v;
        // The next blend starts from the frame shown now, even if the waypoint's own frame was not
        // fully reached.
        prevFrame = frame;
        ++stepIndex;
        const ManeuverStep& next = steps[stepIndex];
        // Level 0 wraps to the largest unsigned value and so never fires.
        if (next.kind != 1 && uint32_t(next.shotLevel - 1) < GetSetting(SettingId::ThrashLevel) &&
            FollowedSurferIndex() == surfer->userValue && CurrentThrashShot)
            CurrentThrashShot->RequestStart();
    }
}

void BasicAI::BlendStepPose(C7Surfer* surfer) {
    if (!steps || !surfer->poseBlend) return;
    const ManeuverStep& s = steps[stepIndex];
    if (s.kind == 1) return;
    float tu, tv;
    StepTarget(s, &tu, &tv);
    const float a = std::sqrt(DistanceSquared(prevU, prevV, u, v));
    // The 0.3 is FollowSteps' arrival radius, so the blend is complete on arrival: 1 unit behind
    // and 1.3 ahead give a / (a + b) = 0.5.
    const float b = std::max(0.0f, std::sqrt(DistanceSquared(u, v, tu, tv)) - 0.3f);
    const float f = a + b > 0 ? std::clamp(a / (a + b), 0.0f, 1.0f) : 1.0f;
    PoseBlend* pose = surfer->poseBlend;
    // A new manoeuvre's first frame need not follow on from the last one, so the two poses are
    // cross-faded. Later steps run through the frames between: from 100 to 120, half way shows
    // 110.
    if (stepIndex == 0) {
        *pose = PoseBlend{prevFrame, float(s.frame), f};
        frame = float(s.frame);
    } else {
        frame = (1 - f) * prevFrame + f * float(s.frame);
        *pose = PoseBlend{frame, 0.0f, 0.0f};
    }
    ai::ShowLine(10, "Anim: %.3f [%.0f-%.0f]", pose->weight, pose->frameA, pose->frameB);
}

void BasicAI::RideDynamics(float now, float prev, float s) {
    // Speed grows when slope and sin(heading) have the same sign: slope -pi/4 at heading -pi/2
    // gives +5. Losses are cut by a tenth.
    float acc = 10 * std::sin(s) * std::cos(s) * std::sin(heading);
    if (acc < 0) acc *= 0.9f;
    const float dt = now - prev;
    speed = std::clamp(speed + acc * dt, 2.0f, 6.0f);
    // The board slides into a turn: the old direction weighs as much as the speed, the heading 5.
    // At speed 5 the new direction lies half way between them.
    moveDirection = std::atan2(5 * std::sin(heading) + speed * std::sin(moveDirection),
                               5 * std::cos(heading) + speed * std::cos(moveDirection));
    u += std::cos(moveDirection) * speed * dt;
    // v runs against the sine, as in SteerToward. Going straight down at -pi/2, v gains speed and
    // loses |direction.z| each second, the wave's own advance.
    v += -std::sin(moveDirection) * speed * dt + std::fabs(wave->direction.z) * dt * std::sin(heading);
}

void BasicAI::UpdateBodyPoint(C7Surfer* surfer) {
    D3DXMATRIX rx, ry, m;
    D3DXMatrixRotationX(&rx, roll);
    D3DXMatrixRotationY(&ry, -heading);
    // D3DX matrices apply from left to right, so the roll comes before the heading.
    m = rx * ry;
    const D3DXVECTOR3 y(0, 1, 0);
    D3DXVECTOR3 up, pitched;
    D3DXVec3TransformCoord(&up, &y, &m);
    D3DXVec3TransformCoord(&pitched, &up, &pitchMatrix);
    D3DXVec3Normalize(&up, &pitched);
    up *= crouch;
    // The lift is smoothed, so the body trails the board's tilt by a few frames.
    bodyLift = 0.7f * bodyLift + 0.3f * up;
    bodyPoint = surfer->position + bodyLift;
}

void BasicAI::UpdateRiderMatrices(C7Surfer* surfer) {
    const float k = surfer->scale;
    D3DXMATRIX scaling, lower, bank, pitch, yaw, place;
    D3DXMatrixRotationY(&surfer->rotation, kPi / 2 - heading);
    D3DXMatrixScaling(&scaling, k, k, k);
    D3DXMatrixTranslation(&lower, 0, -1, 0);
    // The body leans half as far as the board, which takes the full roll below.
    D3DXMatrixRotationZ(&bank, 0.5f * roll);
    D3DXMatrixTranslation(&place, bodyPoint.x, bodyPoint.y, bodyPoint.z);
    // The shift by -1 comes after the scaling and so counts in world units; it makes up for
    // bodyPoint lying above the wave by the crouch length.
    surfer->world = scaling * lower * bank * surfer->rotation * pitchMatrix * place;
    D3DXMatrixRotationZ(&bank, roll);
    D3DXMatrixRotationX(&pitch, boardPitchBias + wobblePitch);
    D3DXMatrixRotationY(&yaw, kPi / 2 - heading + wobbleYaw);
    D3DXMatrixTranslation(&place, surfer->position.x, surfer->position.y, surfer->position.z);
    surfer->boardMatrix = scaling * bank * pitch * yaw * pitchMatrix * place;
}
