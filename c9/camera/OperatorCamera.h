// The scene's one camera: runs the rotation, moves the free mouse camera, and turns the placement
// rules into the eye and target actually used ("Direct": as placed; "Human": smoothed, with a
// hand-held sway and a distance zoom), then the side planes, view and projection.
//
// Made by the scene assembly and kept in CurrentCamera for the whole run. Nothing of its own is
// reset by a device change or a new camera type, so the "Human" camera travels to a new place.
#pragma once

#include <cstdint>

#include "C8Camera.h"

class OperatorCamera : public C8Camera {
public:
    OperatorCamera() = default;

    D3DXVECTOR3* GetPosition(D3DXVECTOR3* out) override;
    // Once a frame on the steady clock, before every object that culls or draws against it.
    void Update(float now, float prev) override;
    float GetFOV() override { return fov; }

    // Places smoothedEye and smoothedLook by the CameraAI setting, with up, fov and the planes.
    void RunCameraAI(float now, float prev);
    // Switches to the next of the three rotation types once a CameraRotationCycle has passed.
    void StepRotation(float now);

    D3DXVECTOR3 smoothedEye{0, 0, 0};
    D3DXVECTOR3 smoothedLook{0, 0, 0};
    D3DXVECTOR3 up{0, 0, 0};
    float fov = 1.0471976f;
    float nearPlane = 0.1f;
    float farPlane = farDistance;
    float zoom = 1.0f;
    float lastRotationTime = -1.0f;
    int32_t rotationIndex = 0;

    // The "Human" AI's target last taken over and when: one of each for the program.
    static D3DXVECTOR3 stickyTarget;
    static float lastRetargetTime;

private:
    D3DXVECTOR3 BuildSidePlanes();
};
