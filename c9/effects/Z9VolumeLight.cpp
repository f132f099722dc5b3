// A light shaft's box, its orientation toward the sun point and its drawing through the fog.
#include "Z9VolumeLight.h"

#include <cmath>
#include <cstdlib>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "MeshVertex.h"
#include "StaticMeshes.h"

namespace {

constexpr float kDegree = 0.0174532924f;
// A shaft whose direction to the sun point rises less than this (as a sine) is left undrawn: at
// and below the horizon the stretch toward the bottom height would divide by zero or flip.
constexpr float kMinRise = 1e-3f;

}  // namespace

Z9VolumeLight::Z9VolumeLight() {
    SetName("Z9VolumeLight");
    useStrips = 0;
    AddMeshRecord(&ShaftBoxMeshRecord);
    flags |= alwaysVisible;
    scale = 1.0f;
    active = 1;
    cullDistance = 1000.0f;
}

int Z9VolumeLight::RestoreDeviceObjects() {
    const int result = C4VertexObject::RestoreDeviceObjects();
    if (result) return result;
    const MeshRecord& box = meshRecords[0];
    if (box.vertexBuffer && box.vertices) {
        void* locked = nullptr;
        const HRESULT hr = box.vertexBuffer->Lock(0, 0, &locked, 0);
        if (FATAL_CHECK(hr)) return hr;
        // Written from the static mesh, not from the buffer: the shafts share the buffer.
        const auto* source = static_cast<const MeshVertex*>(box.vertices);
        auto* target = static_cast<MeshVertex*>(locked);
        for (uint32_t i = 0; i < box.vertexCount; ++i) {
            MeshVertex v = source[i];
            v.position.x = 2.0f * source[i].position.x;
            v.position.z = 2.0f * source[i].position.z;
            v.position.y = source[i].position.y > 0.0f ? 0.0f : -1.0f;
            target[i] = v;
        }
        box.vertexBuffer->Unlock();
    }
    const float r1 = static_cast<float>(rand()) / 32767.0f;
    const float r2 = static_cast<float>(rand()) / 32767.0f;
    position = D3DXVECTOR3((r1 - 0.5f) * 50.0f, 20.0f, (r2 - 0.5f) * 50.0f);
    return 0;
}

int Z9VolumeLight::Render() {
    if (active == 1 && !unreachable && renderHost) renderHost->RenderMember(this);
    return 0;
}

D3DXVECTOR3 Z9VolumeLight::ShaftSunDirection() {
    const float height = std::fmax(static_cast<float>(GetSetting(SettingId::SunHeight)), kMinSunHeightDegrees);
    D3DXVECTOR3 v(0, -std::tan(height * kDegree), 1), out;
    D3DXVec3Normalize(&v, &v);
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, static_cast<float>(GetSetting(SettingId::SunDirection)) * kDegree);
    D3DXVec3TransformCoord(&out, &v, &turn);
    return out;
}

void Z9VolumeLight::SetMatrices(const D3DXMATRIX* view, const D3DXMATRIX*) {
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    const D3DXVECTOR3 sunPoint = eye - kSunPointDistance * ShaftSunDirection();
    const D3DXVECTOR3 dir = sunPoint - position;
    const float length = D3DXVec3Length(&dir);
    unreachable = !(dir.y > kMinRise * length);
    if (unreachable) return;

    RotationFromTo(&rotation, D3DXVECTOR3(0, 1, 0), dir);
    D3DXMATRIX scaling, translation, projection;
    D3DXMatrixScaling(&scaling, scale, length * (position.y - kBottom) / dir.y, scale);
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    world = scaling * rotation * translation;
    float fov = 1.0471976f;
    if (CurrentCamera) fov = CurrentCamera->GetFOV();
    const float height = static_cast<float>(CurrentApp->backBufferDesc.Height);
    const float aspect = height > 0 ? static_cast<float>(CurrentApp->backBufferDesc.Width) / height : 1.0f;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, 0.1f, kFar);
    C4VertexObject::SetMatrices(view, &projection);
}
