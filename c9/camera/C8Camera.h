// The scene camera's placement rules: thirteen camera types (fixed points, follow offsets, an
// orbit, the surfer's eye, a rotation of three), the minimum eye height, and the free mouse
// camera with its pose kept in the registry.
//
// Only ever the base of the OperatorCamera, which smooths what these rules give. The orbit
// carrier is made by the constructor and handed to the world at the first InitDeviceObjects; from
// then on the world owns it. Every restore reads the free pose back and applies CameraMode again;
// every invalidate stores the pose.
#pragma once

#include <cstdint>

#include "C3Camera.h"

class C7Surfer;
class C8Satelitte;

class C8Camera : public C3Camera {
public:
    // How the eye is found (`placement`) and how the target is (`targetKind`).
    static constexpr int32_t placementFixed = 0;
    static constexpr int32_t placementFollow = 1;
    static constexpr int32_t placementEye = 3;
    static constexpr int32_t targetFixed = 0;
    static constexpr int32_t targetSurfer = 1;
    static constexpr int32_t targetEye = 3;
    // The CameraMode value that cycles through the three rotation types.
    static constexpr int32_t rotationType = 12;

    C8Camera();
    ~C8Camera() override;

    D3DXVECTOR3* GetPosition(D3DXVECTOR3* out) override;
    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override;
    D3DXVECTOR3* GetDirection(D3DXVECTOR3* out) override;
    C3Object* GetFollowedObject() override;

    // Applies a CameraMode value (0-12); nothing while the scene has no surfer to look at. Types
    // above 11 record the type and reset the eye offset but place nothing.
    void SetCameraType(int32_t type);
    // The eye height after the CameraMode minimum: only the follow types are raised.
    float ApplyMinimumHeight(float y);
    void LoadFreeCameraPose();
    void SaveFreeCameraPose();

    // Whether the QuakeCamera setting has the free mouse camera on.
    static bool MouseCameraOn();

    int32_t cameraType = 0;
    int32_t placement = placementFixed;
    int32_t targetKind = targetFixed;
    D3DXVECTOR3 freePosition{0, 0.5f, 0};
    C8Satelitte* orbitCarrier = nullptr;
    D3DXVECTOR3 fixedTarget{0, 0, 0};
    C7Surfer* followedSurfer = nullptr;
    C3Object* followedObject = nullptr;
    D3DXVECTOR3 targetOffset{0, 0.5f, 0};
    D3DXVECTOR3 eyeOffset{0, 0, 0};
    int32_t followedSurferIndex = 0;

private:
    // The last fixed, follow or eye point, for a follow placement that lost its object.
    D3DXVECTOR3 rememberedPoint{0, 0, 0};
    // Once the world holds the carrier it frees it; until then the camera does.
    bool carrierAdded = false;
};

// The CameraMode value's caption ("Beach" to "Rotation"); "" out of range.
const char* CameraTypeCaption(int32_t type);
