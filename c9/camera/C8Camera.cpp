// The scene camera's types, placement, minimum height and the free camera's registry pose.
#include "C8Camera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "C7Surfer.h"
#include "C8MenuData.h"
#include "C8Satelitte.h"
#include "CParameter.h"
#include "SceneGlobals.h"

namespace {

// How the point is read depends on the placement; the eye placement ignores it.
struct CameraTypeRecord {
    const char* caption;
    int32_t placement;
    // The eye of a fixed type, the eye offset (in units of the distance factor) of a follow type.
    float x, y, z;
    // The follow types that ride on the orbit carrier instead of the surfer.
    bool onCarrier;
};

// One record per CameraMode value; the order is the CameraMode row's option order.
constexpr CameraTypeRecord kCameraTypes[] = {
    {"Beach", C8Camera::placementFixed, -45.76f, 2.2f, 31.4f, false},
    {"Center", C8Camera::placementFixed, 0, 1, -2, false},
    {"UnderWater", C8Camera::placementFixed, 3.74f, -2.79f, 4.64f, false},
    {"Palm", C8Camera::placementFixed, -77.65f, 22.55f, -19.51f, false},
    {"Beach2", C8Camera::placementFixed, -8.63f, 1.11f, 52.43f, false},
    {"Satellite", C8Camera::placementFollow, 0, 0, 0, true},
    {"Inside", C8Camera::placementFollow, 0, 0, 1, false},
    {"Outside", C8Camera::placementFollow, 0, 0, -1, false},
    {"Peak", C8Camera::placementFollow, 2, 0, 1, false},
    {"Front", C8Camera::placementFollow, -2, 0, 1, false},
    {"Chop", C8Camera::placementFollow, 0, 20, 10, true},
    {"Eye", C8Camera::placementEye, 0, 0, 0, false},
};
// The type number indexes the table directly, so a new type needs its record at the matching
// place, before the rotation.
constexpr int32_t kPlacedTypes = static_cast<int32_t>(sizeof kCameraTypes / sizeof kCameraTypes[0]);
static_assert(kPlacedTypes == C8Camera::rotationType, "every type below the rotation has a record");

// The setting is a percentage: 400 gives a factor of 4.
float DistanceFactor() { return static_cast<float>(GetSetting(SettingId::CameraDistance)) * 0.01f; }

// Null when there are no surfers, the index is out of range or the slot is empty; callers must
// check.
C7Surfer* SceneSurfer(int32_t index) {
    if (SurferTotal <= 0 || index < 0 || index >= kMaxSurfers) return nullptr;
    return Surfers[index];
}

// A pose value from the settings key. Only a text value counts, and the buffer always ends in a
// zero, so the conversion never reads past it; a text that is no finite number counts as missing.
bool ReadRegistryText(const char* name, float* out) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return false;
    char text[256] = {};
    DWORD type = 0;
    // A text that does not fit these 255 bytes makes the query fail and so counts as missing.
    DWORD size = sizeof text - 1;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    text[sizeof text - 1] = '\0';
    const double value = std::atof(text);
    // The conversion accepts words such as "nan" and "inf"; one of these would spoil the pose and
    // be written back at the next save.
    if (!std::isfinite(value)) return false;
    *out = static_cast<float>(value);
    return true;
}

// Writes into the settings key only when it exists already.
void WriteRegistryText(const char* name, const char* text) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
}

// Six decimals are kept, so 1.5 is stored as "1.500000" and a saved pose comes back slightly
// rounded.
void WriteRegistryFloat(const char* name, float value) {
    char text[1024];
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    WriteRegistryText(name, text);
}

}  // namespace

// The rotation has no record, so its caption is supplied here; an unknown type gets an empty text,
// never null.
const char* CameraTypeCaption(int32_t type) {
    if (type >= 0 && type < kPlacedTypes) return kCameraTypes[type].caption;
    return type == C8Camera::rotationType ? "Rotation" : "";
}

// The carrier is made here but joins the world only in InitDeviceObjects. It may be null after a
// failed allocation, so its uses are checked.
C8Camera::C8Camera() {
    SetName("C8Camera");
    flags |= hidden | useSteadyClock;
    orbitCarrier = new (std::nothrow) C8Satelitte;
}

C8Camera::~C8Camera() {
    // Once added, the carrier belongs to the world, and deleting it here as well would free it
    // twice.
    if (!carrierAdded) delete orbitCarrier;
}

bool C8Camera::MouseCameraOn() { return GetSetting(SettingId::QuakeCamera) == 1; }

// Without a surfer nothing changes and the former type stays in force. A type outside the table,
// the rotation included, resets target and offset but keeps the former placement. Type 7,
// "Outside", follows the surfer with the offset (0, 0, -1).
void C8Camera::SetCameraType(int32_t type) {
    C7Surfer* surfer = SceneSurfer(followedSurferIndex);
    if (!surfer) return;
    targetKind = targetSurfer;
    followedSurfer = surfer;
    // GetPosition adds the offset for fixed types too, so a leftover from a follow type would
    // shift their eye.
    eyeOffset = D3DXVECTOR3(0, 0, 0);
    cameraType = type;
    if (type < 0 || type >= kPlacedTypes) return;
    const CameraTypeRecord& record = kCameraTypes[type];
    const D3DXVECTOR3 point(record.x, record.y, record.z);
    placement = record.placement;
    if (record.placement == placementFixed) {
        position = point;
    } else if (record.placement == placementFollow) {
        if (record.onCarrier) {
            // The carrier is given the surfer as its target, and the camera then follows the
            // carrier. With no carrier followedObject becomes null, and GetPosition keeps its last
            // point.
            if (orbitCarrier) orbitCarrier->target = followedSurfer;
            followedObject = orbitCarrier;
        } else {
            followedObject = followedSurfer;
        }
        eyeOffset = point;
    } else {
        followedObject = followedSurfer;
        targetKind = targetEye;
    }
}

// The free camera's own position wins over any placement. Otherwise the point is worked out afresh
// and kept in rememberedPoint, so the eye stays where it was when there is nothing to follow. The
// offset runs along the world axes and does not turn with the surfer: "Outside" at factor 4 with
// the surfer at (10, 1, 5) puts the eye at (10, 1, 1).
D3DXVECTOR3* C8Camera::GetPosition(D3DXVECTOR3* out) {
    if (MouseCameraOn()) {
        *out = freePosition;
        return out;
    }
    switch (placement) {
        case placementFixed:
            rememberedPoint = position + eyeOffset * DistanceFactor();
            break;
        case placementFollow:
            if (followedObject) rememberedPoint = followedObject->position + eyeOffset * DistanceFactor();
            break;
        case placementEye:
            if (followedSurfer) {
                D3DXMATRIX eye;
                const D3DXVECTOR3 origin(0, 0, 0);
                // The matrix carries the origin to the surfer's eye; GetTarget sends (0, 0, 1)
                // through the same matrix to get a point ahead of it.
                D3DXVec3TransformCoord(&rememberedPoint, &origin, followedSurfer->GetEyeMatrix(&eye));
            }
            break;
        default:
            *out = position;
            return out;
    }
    *out = rememberedPoint;
    return out;
}

// GetDirection normally calls this method, and here it is called in turn. That does not loop,
// because with the free camera on it answers from the arc ball alone.
D3DXVECTOR3* C8Camera::GetTarget(D3DXVECTOR3* out) {
    if (MouseCameraOn()) {
        D3DXVECTOR3 eye, direction;
        GetPosition(&eye);
        GetDirection(&direction);
        *out = eye + direction;
        return out;
    }
    if (targetKind == targetEye && followedSurfer) {
        D3DXMATRIX eye;
        const D3DXVECTOR3 ahead(0, 0, 1);
        D3DXVec3TransformCoord(out, &ahead, followedSurfer->GetEyeMatrix(&eye));
        return out;
    }
    // Past this point the target is the followed surfer plus the offset, or the camera's own
    // position when there is no surfer.
    if (targetKind == targetFixed) {
        *out = fixedTarget + targetOffset;
        return out;
    }
    *out = followedSurfer ? followedSurfer->position + targetOffset : position;
    return out;
}

D3DXVECTOR3* C8Camera::GetDirection(D3DXVECTOR3* out) {
    if (MouseCameraOn()) {
        const D3DXVECTOR3 ahead(0, 0, 1);
        // The arc ball lives in the application object; without one the camera looks along +z.
        if (!CurrentApp) {
            *out = ahead;
            return out;
        }
        D3DXVec3TransformCoord(out, &ahead, CurrentApp->arcBall.GetYawPitchMatrix());
        return out;
    }
    D3DXVECTOR3 target, eye;
    GetTarget(&target);
    GetPosition(&eye);
    const D3DXVECTOR3 d = target - eye;
    D3DXVec3Normalize(out, &d);
    return out;
}

// The placement is checked because a switch to a fixed type leaves the old pointer in
// followedObject.
C3Object* C8Camera::GetFollowedObject() { return placement == placementFollow ? followedObject : nullptr; }

// The setting counts in tenths: 15 means 1.5, so a y of 0.8 is raised to 1.5. Fixed types are
// exempt, which lets "UnderWater" stay at its -2.79.
float C8Camera::ApplyMinimumHeight(float y) {
    if (MouseCameraOn() || placement != placementFollow) return y;
    const float minimum = static_cast<float>(GetSetting(SettingId::CameraMinHeight)) * 0.1f;
    return y < minimum ? minimum : y;
}

// Each value is read on its own, so a missing one leaves just that part of the pose unchanged. Yaw
// and pitch belong to the arc ball and need the application object.
void C8Camera::LoadFreeCameraPose() {
    float value;
    if (ReadRegistryText("QuakeCamPosX", &value)) freePosition.x = value;
    if (ReadRegistryText("QuakeCamPosY", &value)) freePosition.y = value;
    if (ReadRegistryText("QuakeCamPosZ", &value)) freePosition.z = value;
    if (!CurrentApp) return;
    if (ReadRegistryText("QuakeCamYaw", &value)) CurrentApp->arcBall.yaw = value;
    if (ReadRegistryText("QuakeCamPitch", &value)) CurrentApp->arcBall.pitch = value;
}

void C8Camera::SaveFreeCameraPose() {
    WriteRegistryFloat("QuakeCamPosX", freePosition.x);
    WriteRegistryFloat("QuakeCamPosY", freePosition.y);
    WriteRegistryFloat("QuakeCamPosZ", freePosition.z);
    if (!CurrentApp) return;
    WriteRegistryFloat("QuakeCamYaw", CurrentApp->arcBall.yaw);
    WriteRegistryFloat("QuakeCamPitch", CurrentApp->arcBall.pitch);
}

int C8Camera::InitDeviceObjects() {
    C3Camera::InitDeviceObjects();
    // The flag keeps a device change from adding the carrier again. If the world does not exist
    // yet, a later call makes up for it.
    if (orbitCarrier && !carrierAdded && CurrentApp && CurrentApp->world) {
        CurrentApp->world->AddChild(orbitCarrier);
        carrierAdded = true;
    }
    return 0;
}

int C8Camera::RestoreDeviceObjects() {
    // The projection follows the new back buffer's aspect.
    C3Camera::RestoreDeviceObjects();
    // InvalidateDeviceObjects saves the pose and this reads it back, so a device reset returns the
    // free camera to its place when the settings key exists.
    LoadFreeCameraPose();
    const auto mode = static_cast<int32_t>(GetSetting(SettingId::CameraMode));
    // The rotation has no placement of its own, so it starts with the type chosen as its first
    // stop.
    SetCameraType(mode == rotationType ? static_cast<int32_t>(GetSetting(SettingId::CameraRotationMode1)) : mode);
    return 0;
}

int C8Camera::InvalidateDeviceObjects() {
    SaveFreeCameraPose();
    return 0;
}
