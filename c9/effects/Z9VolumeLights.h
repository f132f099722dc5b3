// The light shafts: 30 shaft volumes and the fog of their own that draws them, placed every
// frame in pairs under the clouds that stand near the sun.
//
// Device steps: InitDeviceObjects creates the fog and the 30 shafts the first time only (world
// objects; the shafts join the fog), so a device change leaves the world and the fog as they
// were. Update places the shafts; nothing else is drawn by this object.
#pragma once

#include <cstdint>

#include "C3Object.h"

class C8Clouds;
class Z9VolumeFog;
class Z9VolumeLight;

class Z9VolumeLights : public C3Object {
   public:
    static constexpr int kShaftCount = 30;
    static constexpr int kMaxClouds = 15;

    Z9VolumeLights();

    int InitDeviceObjects() override;
    void Update(float now, float prev) override;

    Z9VolumeLight* lights[kShaftCount] = {};
    // The cloud manager, set by the scene assembly.
    C8Clouds* clouds = nullptr;
    // The light-shaft fog, made by the first InitDeviceObjects.
    Z9VolumeFog* fog = nullptr;
};
