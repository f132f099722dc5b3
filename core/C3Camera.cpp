// Camera base: projection, view, side planes and the point and box visibility tests.
#include "C3Camera.h"

#include <algorithm>
#include <cmath>

#include "CParameter.h"

C3Camera* CurrentCamera = nullptr;

namespace {

constexpr float kHalfPi = 1.5707964f;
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

}  // namespace

C3Camera::C3Camera() {
    SetName("C3Camera");
    flags |= hidden | useSteadyClock;
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
    for (auto& plane : sidePlanes) plane = D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3* C3Camera::GetPosition(D3DXVECTOR3* out) {
    *out = position;
    return out;
}

D3DXVECTOR3* C3Camera::GetTarget(D3DXVECTOR3* out) {
    *out = D3DXVECTOR3(0, 0, 0);
    return out;
}

D3DXVECTOR3* C3Camera::GetDirection(D3DXVECTOR3* out) {
    D3DXVECTOR3 target, eye;
    GetTarget(&target);
    GetPosition(&eye);
    D3DXVECTOR3 d = target - eye;
    D3DXVec3Normalize(out, &d);
    return out;
}

int C3Camera::InitDeviceObjects() {
    fieldOfView = 1.0471976f;
    BuildProjection();
    return 0;
}

int C3Camera::RestoreDeviceObjects() {
    BuildProjection();
    return 0;
}

// The angle is the constant, not the field: derived cameras that change the field of view build
// their own projection.
void C3Camera::BuildProjection() {
    D3DXMatrixPerspectiveFovLH(&projection, 1.0471976f, BackBufferAspect(), 0.1f, farDistance);
}

void C3Camera::Update(float, float) {
    D3DXVECTOR3 up(0, 1, 0);
    D3DXVECTOR3 d;
    GetDirection(&d);

    // Looking straight up or down leaves no horizontal axis: take the world z axis as up instead.
    D3DXVECTOR3 across;
    D3DXVec3Cross(&across, &d, &up);
    if (D3DXVec3Length(&across) < kTinyAxis) {
        up = D3DXVECTOR3(0, 0, 1);
        D3DXVec3Cross(&across, &d, &up);
    }

    // Top and bottom planes: a margin of 0.65 of the vertical field of view.
    float vertical = fieldOfView * 0.65f + kHalfPi;
    sidePlanes[0] = RotateAbout(d, across, -vertical);
    sidePlanes[1] = RotateAbout(d, across, vertical);

    // Left and right planes: the same margin of the horizontal field of view, so wide screens
    // keep their edges.
    float horizontalFov = 2.0f * std::atan(std::tan(fieldOfView * 0.5f) * BackBufferAspect());
    float horizontal = horizontalFov * 0.65f + kHalfPi;
    D3DXVECTOR3 viewUp;
    D3DXVec3Cross(&viewUp, &across, &d);
    sidePlanes[2] = RotateAbout(d, viewUp, -horizontal);
    sidePlanes[3] = RotateAbout(d, viewUp, horizontal);

    D3DXVECTOR3 eye, at;
    GetPosition(&eye);
    GetTarget(&at);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
}

int C3Camera::IsPointVisible(C3Object* object) {
    D3DXVECTOR3 eye;
    GetPosition(&eye);
    D3DXVECTOR3 d = object->position - eye;
    for (const auto& n : sidePlanes)
        if (D3DXVec3Dot(&d, &n) > 0) return 0;
    return 1;
}

int C3Camera::IsBoxVisible(C3Object* object) {
    D3DXVECTOR3 eye;
    GetPosition(&eye);
    const D3DXVECTOR3& lo = object->boundsMin;
    const D3DXVECTOR3& hi = object->boundsMax;
    for (int corner = 0; corner < 8; ++corner) {
        // x varies fastest, then y, then z, each first at its minimum.
        D3DXVECTOR3 c((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &c, &object->world);
        D3DXVECTOR3 d = p - eye;
        bool inside = true;
        for (const auto& n : sidePlanes) {
            if (!(D3DXVec3Dot(&d, &n) < 0)) {
                inside = false;
                break;
            }
        }
        if (inside) return 1;
    }
    return 0;
}

D3DXMATRIX* RotationFromTo(D3DXMATRIX* out, D3DXVECTOR3 from, D3DXVECTOR3 to) {
    D3DXVec3Normalize(&from, &from);
    D3DXVec3Normalize(&to, &to);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &from, &to);
    float cosine = std::clamp(D3DXVec3Dot(&from, &to), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    if (D3DXVec3Length(&axis) < kTinyAxis) {
        if (cosine >= 0) {
            // Same direction (or a zero vector): no turn.
            D3DXMatrixIdentity(out);
            return out;
        }
        // Opposite directions: half a turn about any axis across `from`.
        D3DXVECTOR3 helper = std::fabs(from.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
        D3DXVec3Cross(&axis, &from, &helper);
        angle = D3DX_PI;
    }
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    D3DXMatrixRotationQuaternion(out, &q);
    return out;
}
