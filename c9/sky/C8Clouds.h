// The cloud manager: creates the hundred clouds (world children it does not own) and tells the
// light shafts which clouds stand near the sun.
#pragma once

#include <cstdint>

#include "C3Object.h"

class C8Cloud;
class C3World;

class C8Clouds : public C3Object {
   public:
    static constexpr int kCloudCount = 100;
    static constexpr float kSunGroundDistance = 400.0f;
    static constexpr float kNearSunRadius = 320.0f;

    // Adds each cloud to the world it is given (the application's when null), and to the glare
    // buffer's members when it exists.
    explicit C8Clouds(C3World* world = nullptr);

    // count: in, the most wanted; out, the number found. Hidden clouds are candidates too.
    void GetCloudsNearSun(int32_t* count, C8Cloud** nearClouds);

    C8Cloud* clouds[kCloudCount] = {};
};
