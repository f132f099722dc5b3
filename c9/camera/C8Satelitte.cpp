// The orbit carrier's circle about its target.
#include "C8Satelitte.h"

#include "C8MenuData.h"

// Places the carrier on a horizontal circle about its target's current position; the angle comes
// straight from the clock value, so no error builds up between frames.
C8Satelitte::C8Satelitte() {
    SetName("C8Satelitte");
    flags |= useSteadyClock;
}

void C8Satelitte::Update(float now, float) {
    if (!target) return;
    const float theta = 0.5f * now;
    const D3DXVECTOR3 yAxis(0, 1, 0);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &yAxis, theta);
    D3DXMATRIX turn;
    D3DXMatrixRotationQuaternion(&turn, &q);
    const D3DXVECTOR3 xAxis(1, 0, 0);
    D3DXVECTOR3 u;
    D3DXVec3TransformCoord(&u, &xAxis, &turn);
    D3DXVECTOR3 centre;
    target->GetPosition(&centre);
    // The setting counts hundredths of a unit: 250 gives a radius of 2.5.
    const float radius = static_cast<float>(GetSetting(SettingId::CameraDistance)) * 0.01f;
    position = centre + u * radius;
}
