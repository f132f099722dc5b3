// The scene camera as the slow-motion shot and the riding state use it.
#include "SceneCameraLink.h"

#include "C3Camera.h"

#if __has_include("C8Camera.h")
#include "C8Camera.h"
#define BT_HAVE_SCENE_CAMERA 1
#endif

namespace {
// The record used while the current camera is not the scene camera.
int32_t standInType = 0;

#ifdef BT_HAVE_SCENE_CAMERA
C8Camera* SceneCamera() { return dynamic_cast<C8Camera*>(CurrentCamera); }
#endif
}  // namespace

int32_t SceneCameraType() {
#ifdef BT_HAVE_SCENE_CAMERA
    if (C8Camera* c = SceneCamera()) return c->cameraType;
#endif
    return standInType;
}

void SetSceneCameraType(int32_t type) {
#ifdef BT_HAVE_SCENE_CAMERA
    if (C8Camera* c = SceneCamera()) {
        c->SetCameraType(type);
        return;
    }
#endif
    standInType = type;
}

int32_t FollowedSurferIndex() {
#ifdef BT_HAVE_SCENE_CAMERA
    if (C8Camera* c = SceneCamera()) return c->followedSurferIndex;
#endif
    return 0;
}
