// The cloud manager: the hundred clouds and the question which of them stand near the sun.
#include "C8Clouds.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "C3Camera.h"
#include "C8Cloud.h"
#include "CParameter.h"
#include "Z9GlareBuffer.h"

namespace {

// Creates the clouds with random variants, scales and places, and later picks those near the sun.
// A cloud joins the glare buffer only if that buffer exists when the constructor runs. A failed
// allocation leaves a null slot, which the search skips.
float Random01() { return static_cast<float>(rand()) / 32767.0f; }

}  // namespace

C8Clouds::C8Clouds(C3World* world) {
    SetName("C8Clouds");
    if (!world && CurrentApp) world = CurrentApp->world;
    for (int i = 0; i < kCloudCount; ++i) {
        C8Cloud* cloud = new (std::nothrow) C8Cloud;
        clouds[i] = cloud;
        if (!cloud) continue;
        cloud->index = static_cast<uint32_t>(i);
        if (world) world->AddChild(cloud);
        if (CurrentGlareBuffer) CurrentGlareBuffer->AddGlareObject(cloud);
        cloud->variant = static_cast<uint32_t>(static_cast<int>(Random01() * 100.0f) % 10);
        cloud->scale = (Random01() + 1.0f) * 100.0f;
        // Respawn reads the variant to place low clouds, so the variant must be set first.
        cloud->Respawn(0);
    }
}

void C8Clouds::GetCloudsNearSun(int32_t* count, C8Cloud** nearClouds) {
    const int32_t wanted = *count;
    int32_t found = 0;
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    const D3DXVECTOR4& l = CurrentApp->world->sunDirection;
    // The direction points away from the sun, so subtracting it steps towards the sun; height is
    // ignored. The search stops at the wanted count, favouring low indices.
    const float sx = eye.x - kSunGroundDistance * l.x;
    const float sz = eye.z - kSunGroundDistance * l.z;
    for (int i = 0; i < kCloudCount && found < wanted; ++i) {
        C8Cloud* c = clouds[i];
        if (!c) continue;
        const float dx = c->position.x - sx, dz = c->position.z - sz;
        if (std::sqrt(dx * dx + dz * dz) < kNearSunRadius) nearClouds[found++] = c;
    }
    *count = found;
}
