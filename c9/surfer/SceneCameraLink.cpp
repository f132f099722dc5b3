// The scene camera as the slow-motion shot and the riding state use it.
#include "SceneCameraLink.h"

#include "C3Camera.h"
#include "C8Camera.h"

namespace {
// The record used while the current camera is not the scene camera.
int32_t standInType = 0;

C8Camera* SceneCamera() { return dynamic_cast<C8Camera*>(CurrentCamera); }
}  // namespace

int32_t SceneCameraType() {
    if (C8Camera* c = SceneCamera()) return c->cameraType;
    return standInType;
}

void SetSceneCameraType(int32_t type) {
    if (C8Camera* c = SceneCamera()) {
        c->SetCameraType(type);
        return;
    }
    standInType = type;
}

int32_t FollowedSurferIndex() {
    if (C8Camera* c = SceneCamera()) return c->followedSurferIndex;
    return 0;
}
