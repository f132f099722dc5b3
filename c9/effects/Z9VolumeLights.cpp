// The light shafts' fog, the shafts and their placement under the clouds near the sun.
#include "Z9VolumeLights.h"

#include <new>

#include "C3World.h"
#include "C8Cloud.h"
#include "C8Clouds.h"
#include "CParameter.h"
#include "Z9VolumeFog.h"
#include "Z9VolumeLight.h"

// Owns a fixed pool of light shafts and the fog that draws them. InitDeviceObjects fills the fog
// pointer and any empty shaft slots, handing each new object to the world. Update then reuses the
// shafts every frame by rewriting their position and active flag.
Z9VolumeLights::Z9VolumeLights() {
    SetName("Z9VolumeLights");
    flags |= alwaysVisible;
}

int Z9VolumeLights::InitDeviceObjects() {
    C3World* w = CurrentApp->world;
    if (!fog) {
        fog = new (std::nothrow) Z9VolumeFog;
        if (fog) {
            w->AddChild(fog);
            fog->range = 1200.0f;
            fog->exponent = 4;
            fog->useRampImage = 0;
            fog->alphaBlend = 0;
            fog->density = 0.7f;
        }
    }
    // The fog is made before this loop because a shaft joins it only at its own creation; slots
    // already filled are skipped, so no shaft joins twice.
    for (Z9VolumeLight*& light : lights) {
        if (light) continue;
        light = new (std::nothrow) Z9VolumeLight;
        if (!light) continue;
        w->AddChild(light);
        if (fog) fog->AddFogVolume(light);
    }
    return 0;
}

void Z9VolumeLights::Update(float, float) {
    if (!clouds) return;
    C8Cloud* near[kMaxClouds] = {};
    int32_t n = kMaxClouds;
    clouds->GetCloudsNearSun(&n, near);
    // Switching everything off first means a cloud skipped below leaves both of its shafts
    // undrawn; cloud 14 uses slots 28 and 29, the last pair.
    for (Z9VolumeLight* light : lights)
        if (light) light->active = 0;
    for (int32_t i = 0; i < n && i < kMaxClouds; ++i) {
        const D3DXVECTOR3 c = near[i]->position;
        if (c.z > 0.0f) continue;
        if (Z9VolumeLight* a = lights[2 * i]) {
            a->active = 1;
            a->position = D3DXVECTOR3(c.x, c.y + 10.0f, c.z);
        }
        if (Z9VolumeLight* b = lights[2 * i + 1]) {
            b->active = 1;
            b->position = D3DXVECTOR3(c.x + 20.0f, c.y + 5.0f, c.z);
        }
    }
}
