// The riding state: strings manoeuvres together on the wave, steering from waypoint to waypoint,
// gaining and losing speed with the face's slope, blending the pose between the waypoints'
// frames, and building the surfer's body and board matrices. It fires the rainbow and the
// slow-motion shots, and hands over to paddling when the wave grows old or to giving up when the
// referee aborts the ride.
#pragma once

#include <limits>

#include "ManeuverTable.h"
#include "SurferAI.h"
#include "d3dx9.h"

class TakeOffAI;

class BasicAI : public SurferAI {
   public:
    // Past this age the wave is left for paddling.
    static constexpr float kRideEndAge = 20.0f;
    // A finished manoeuvre is replaced at once; this many in one frame at most.
    static constexpr int kDecisionsPerFrame = 8;

    BasicAI();
    // Takes over the take-off state's place, heading, wave and speed, on the second waypoint of
    // the side's bottom turn.
    void Init(TakeOffAI* takeOff);
    SurferAI* Update(float now, float prev, C7Surfer* surfer) override;

    const ManeuverStep* DecideManeuver();
    int32_t ManeuverMatches(const ManeuverRow& row);
    int32_t FollowSteps(float now, float prev, C7Surfer* surfer);
    void BlendStepPose(C7Surfer* surfer);
    void RideDynamics(float now, float prev, float slope);
    void UpdateBodyPoint(C7Surfer* surfer);
    void UpdateRiderMatrices(C7Surfer* surfer);

    float u = 5.0f, v = -1.0f;
    float moveDirection;
    const ManeuverStep* steps = nullptr;
    int32_t stepIndex = 0;
    float startU = 0.0f;
    float prevU = 0.0f, prevV = 0.0f;
    float prevFrame = 0.0f, frame = 0.0f;
    float slope = 0.0f;
    D3DXVECTOR3 bodyLift{0, 0.8f, 0};
    float roll = 0.0f;
    float wobbleYaw = 0.0f, wobblePitch = 0.0f;
    float pitchBias = 0.0f;
    D3DXMATRIX pitchMatrix;
    float crouch = 0.8f;
    float boardPitchBias = 0.0f;
    D3DXVECTOR3 bodyPoint{0, 0, 0};
    // Set by the take-off: the scene time its motion reached, from which the first update
    // moves on (a long frame's stand-up can end within it); NaN: from the frame's prev.
    float rideFrom = std::numeric_limits<float>::quiet_NaN();

   private:
    // The current waypoint's target on the wave.
    void StepTarget(const ManeuverStep& s, float* tu, float* tv) const;
    SurferAI* LeaveRide(float now, C7Surfer* surfer);
};
