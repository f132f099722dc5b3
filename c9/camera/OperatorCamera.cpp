// The camera AI: rotation, the mouse camera's motion, the Direct and Human placements, and the
// matrices every object draws with.
#include "OperatorCamera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "C7TexturePanel.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "SceneGlobals.h"

D3DXVECTOR3 OperatorCamera::stickyTarget{0, 0, 0};
float OperatorCamera::lastRetargetTime = -10.0f;

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kMouseSpeed = 3.0f;  // units a second while a button is held
constexpr float kEyeNear = 0.3f;
// Below this length a cross product gives no usable axis.
constexpr float kTinyAxis = 1e-6f;

float BackBufferAspect() {
    if (CurrentApp && CurrentApp->backBufferDesc.Width > 0 && CurrentApp->backBufferDesc.Height > 0)
        return static_cast<float>(CurrentApp->backBufferDesc.Width) /
               static_cast<float>(CurrentApp->backBufferDesc.Height);
    return 4.0f / 3.0f;
}

D3DXVECTOR3 RotateAbout(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle) {
    D3DXMATRIX r;
    D3DXMatrixRotationAxis(&r, &axis, angle);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &r);
    return out;
}

C7TexturePanel* Line(int index) { return index >= 0 && index < kTextLineCount ? TextLines[index] : nullptr; }

}  // namespace

D3DXVECTOR3* OperatorCamera::GetPosition(D3DXVECTOR3* out) {
    *out = smoothedEye;
    return out;
}

void OperatorCamera::StepRotation(float now) {
    const auto cycle = static_cast<float>(GetSetting(SettingId::CameraRotationCycle));
    if (!(now - lastRotationTime > cycle)) return;
    rotationIndex = rotationIndex + 1 == 3 ? 0 : rotationIndex + 1;
    static constexpr SettingId kModes[] = {SettingId::CameraRotationMode1, SettingId::CameraRotationMode2,
                                           SettingId::CameraRotationMode3};
    SetCameraType(static_cast<int32_t>(GetSetting(kModes[rotationIndex])));
    lastRotationTime = now;
}

void OperatorCamera::Update(float now, float prev) {
    if (GetSetting(SettingId::CameraMode) == static_cast<uint32_t>(rotationType)) StepRotation(now);

    if (MouseCameraOn()) {
        const float dt = now - prev;
        D3DXVECTOR3 u;
        GetDirection(&u);
        if (CurrentApp) {
            if (CurrentApp->arcBall.rightButtonDown) freePosition -= u * kMouseSpeed * dt;
            if (CurrentApp->arcBall.isDragging) freePosition += u * kMouseSpeed * dt;
        }
        // The free camera's own eye: the position field belongs to the fixed types.
        if (C7TexturePanel* line = Line(15)) line->Printf("Pos[%.2f %.2f %.2f]", freePosition.x, freePosition.y, freePosition.z);
    }

    RunCameraAI(now, prev);
    const D3DXVECTOR3 viewUp = BuildSidePlanes();
    D3DXMatrixLookAtLH(&view, &smoothedEye, &smoothedLook, &viewUp);
    D3DXMatrixPerspectiveFovLH(&projection, fov, BackBufferAspect(), nearPlane, farPlane);

    D3DXVECTOR3 eye, direction;
    GetPosition(&eye);
    GetDirection(&direction);
    if (C7TexturePanel* line = Line(0)) line->Printf("CAMERA:.%.2f %.2f %.2f", eye.x, eye.y, eye.z);
    if (C7TexturePanel* line = Line(1)) line->Printf("LOOK:.%.2f %.2f %.2f", direction.x, direction.y, direction.z);
}

void OperatorCamera::RunCameraAI(float now, float) {
    D3DXVECTOR3 idealEye, idealTarget;
    if (placement == placementEye) {
        C8Camera::GetPosition(&smoothedEye);
        C8Camera::GetTarget(&smoothedLook);
        up = D3DXVECTOR3(0, 1, 0);
        nearPlane = kEyeNear;
        fov = fieldOfView;
        farPlane = farDistance;
        return;
    }
    if (MouseCameraOn() || GetSetting(SettingId::CameraAI) == 0) {
        C8Camera::GetPosition(&smoothedEye);
        smoothedEye.y = ApplyMinimumHeight(smoothedEye.y);
        // The mouse camera's target reads the eye just set.
        C8Camera::GetTarget(&smoothedLook);
        up = D3DXVECTOR3(0, 1, 0);
        nearPlane = 0.1f;
        fov = fieldOfView;
        farPlane = farDistance;
        return;
    }

    // "Human": a camera operator who follows late, sways, and zooms on far subjects.
    const float stability = static_cast<float>(GetSetting(SettingId::CameraStability)) * 0.1f;
    const float chance =
        static_cast<float>(GetSetting(SettingId::CameraTrackability)) * (now - lastRetargetTime) * 0.02f;
    C8Camera::GetTarget(&idealTarget);
    const float r = static_cast<float>(rand()) / 32767.0f;
    if (r < chance) {
        stickyTarget = idealTarget;
        lastRetargetTime = now;
    }
    smoothedLook = 0.9f * smoothedLook + 0.1f * stickyTarget;
    smoothedLook = 0.9f * smoothedLook + 0.1f * idealTarget;

    const float sway = 0.05f * std::cos(0.2f * now) * std::cos(3.0f * now) / stability +
                       0.05f * std::sin(0.3f * now + 0.5f);
    const D3DXVECTOR3 leaning(sway * std::sin(now), 1.0f, sway * std::cos(0.5f * now));
    D3DXVec3Normalize(&up, &leaning);

    C8Camera::GetPosition(&idealEye);
    smoothedEye = 0.9f * smoothedEye + 0.1f * idealEye;
    smoothedEye.y = ApplyMinimumHeight(smoothedEye.y);

    const D3DXVECTOR3 span = smoothedEye - smoothedLook;
    const float distance = D3DXVec3Length(&span);
    float z = 1.0f;
    if (!(distance < 10.0f)) {
        z = distance * 0.33333334f;
        const auto maxZoom = static_cast<float>(GetSetting(SettingId::CameraMaxZoom));
        if (z > maxZoom) z = maxZoom;
    }
    zoom = 0.1f * z + 0.9f * zoom;
    nearPlane = 0.1f * zoom;
    fov = fieldOfView / zoom;
    farPlane = farDistance;

    if (GetSetting(SettingId::DispInfo) >= 1) {
        char zoomText[32] = "";
        char rateText[32] = "";
        if (z > 1.0f) std::snprintf(zoomText, sizeof zoomText, "X%2.1f ", static_cast<double>(z));
        const float rate = CurrentApp && CurrentApp->world ? CurrentApp->world->sceneClock.rate : 1.0f;
        if (rate != 1.0f) std::snprintf(rateText, sizeof rateText, ">%.1f", static_cast<double>(rate * 100.0f));
        if (C7TexturePanel* line = Line(28)) line->SetText(1.0f, "%s%s", zoomText, rateText);
    }
}

// The four planes through the eye; the margin is 0.65 of the unzoomed field of view, and of its
// horizontal counterpart for the left and right planes, so wide back buffers keep their edges.
// Returns the up vector the view can use.
D3DXVECTOR3 OperatorCamera::BuildSidePlanes() {
    D3DXVECTOR3 d = smoothedLook - smoothedEye;
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR3 viewUp = up;
    D3DXVECTOR3 across;
    D3DXVec3Cross(&across, &d, &viewUp);
    if (D3DXVec3Length(&across) < kTinyAxis) {
        // Looking along the up vector leaves no horizontal axis: the world z axis stands in.
        viewUp = D3DXVECTOR3(0, 0, 1);
        D3DXVec3Cross(&across, &d, &viewUp);
    }
    const float vertical = fieldOfView * 0.65f + kHalfPi;
    sidePlanes[0] = RotateAbout(d, across, -vertical);
    sidePlanes[1] = RotateAbout(d, across, vertical);
    const float horizontalFov = 2.0f * std::atan(std::tan(fieldOfView * 0.5f) * BackBufferAspect());
    const float horizontal = horizontalFov * 0.65f + kHalfPi;
    D3DXVECTOR3 turnAxis;
    D3DXVec3Cross(&turnAxis, &across, &d);
    sidePlanes[2] = RotateAbout(d, turnAxis, -horizontal);
    sidePlanes[3] = RotateAbout(d, turnAxis, horizontal);
    return viewUp;
}
