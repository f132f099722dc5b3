// Scene-object base classes: world matrices, motion along the forward vector, culling.
#include "C3Object.h"

#include <cmath>
#include <cstring>

#include "C3Camera.h"
#include "CParameter.h"
#include "Log.h"
#include "SBServer.h"

// Each update turns position, angles and scale into a world matrix. C3Move::Update measures the
// camera distance, lets Move step the position, and falls back to lastGoodWorld when the matrix
// fails; C3Visible::Update runs that first, then settles culling, level of detail and animation
// from the results. CurrentCamera is shared, so it has to update earlier in the frame than the
// objects tested against it.
C3Object::C3Object() : neverDistanceCull(0) {
    SetName("C3Object");
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&rotation);
}

void C3Object::SetName(const char* className) {
    std::strncpy(name, className, sizeof name - 1);
    // strncpy writes no terminator when the source fills the space, so names are cut to 39
    // characters and closed here.
    name[sizeof name - 1] = '\0';
}

D3DXVECTOR3* C3Object::GetPosition(D3DXVECTOR3* out) {
    *out = position;
    return out;
}

void C3Object::Update(float, float) {
    D3DXMATRIX s, rx, rz, ry, t;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixRotationX(&rx, rotX);
    D3DXMatrixRotationZ(&rz, rotZ);
    D3DXMatrixRotationY(&ry, rotY);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    world = s * rx * rz * ry * t;
}

C3Move::C3Move() {
    SetName("C3Move");
    // A failing first Move then restores a harmless matrix.
    D3DXMatrixIdentity(&lastGoodWorld);
}

int C3Move::Move(float now, float prev) {
    D3DXMATRIX rx, rz, ry;
    D3DXMatrixRotationX(&rx, rotX);
    D3DXMatrixRotationZ(&rz, rotZ);
    D3DXMatrixRotationY(&ry, rotY);
    rotation = rx * rz * ry;

    // Forward at rest is -x, so rotX only rolls the object, while a rotY of pi/2 points it along
    // +z.
    const D3DXVECTOR3 ahead(-1, 0, 0);
    D3DXVec3TransformCoord(&forward, &ahead, &rotation);
    D3DXVECTOR3 step = forward * (now - prev) * speed;
    // A NaN added to the position would stay in it for good, so such a step is dropped.
    if (std::isnan(step.x) || std::isnan(step.y) || std::isnan(step.z)) {
        DebugOut(1, "!MDF");
    } else {
        position += step;
    }

    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    world = rotation * s * t;
    return 1;
}

void C3Move::Update(float now, float prev) {
    if (CurrentCamera) {
        D3DXVECTOR3 eye;
        CurrentCamera->GetPosition(&eye);
        // Taken before Move, so the distance belongs to the position before this frame's step.
        D3DXVECTOR3 d = eye - position;
        cameraDistance = D3DXVec3Length(&d);
    }
    if (!Move(now, prev)) {
        world = lastGoodWorld;
        DebugOut(1, "!MMX");
    }
    // Catches NaN from the angles or scale, which Move's step test doesn't cover.
    for (int i = 0; i < 16; ++i) {
        if (std::isnan(world.m[i / 4][i % 4])) {
            world = lastGoodWorld;
            DebugOut(1, "!MMX2");
        }
    }
    lastGoodWorld = world;
}

int C3Move::FinalCleanup() {
    C3Object::FinalCleanup();
    return 0;
}

C3Visible::C3Visible() { SetName("C3Visible"); }

int C3Visible::RestoreDeviceObjects() {
    if (stateBlockScript && CurrentApp && CurrentApp->world && CurrentApp->world->sbServer)
        stateBlock = CurrentApp->world->sbServer->Create(stateBlockScript);
    return 0;
}

void C3Visible::Update(float now, float prev) {
    C3Move::Update(now, prev);
    distanceCulled = (!neverDistanceCull && cameraDistance > cullDistance) ? 1 : 0;
    if (flags & hidden) {
        flags |= culled;
        return;
    }
    if (!(flags & alwaysVisible) && (!CurrentCamera || !CurrentCamera->IsBoxVisible(this))) {
        flags |= culled;
        return;
    }
    // Distance-culled objects lose this bit too; C3World::Render skips them by distanceCulled.
    flags &= ~culled;
    if (distanceCulled) return;
    if (CurrentCamera) SetMatrices(&CurrentCamera->view, &CurrentCamera->projection);
    if (HasLOD()) {
        // Beyond lodDistance Animate is skipped, so the object keeps its last animated state.
        if (cameraDistance > lodDistance) {
            lodActive = 1;
            return;
        }
        lodActive = 0;
    }
    Animate(now, prev);
}

int C3Visible::FinalCleanup() {
    C3Move::FinalCleanup();
    return 0;
}
