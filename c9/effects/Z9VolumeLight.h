// One light shaft: a flat box that its SetMatrices turns toward a point in the sun's direction
// and stretches down to the height -10. It draws only as a member of the light-shaft fog.
//
// Device steps: RestoreDeviceObjects rewrites the shared box buffer into a 40 x 1 x 40 slab
// (x and z -20..20, y -1..0) from the static mesh, so every restore writes the same vertices, and
// gives the shaft a random start position.
#pragma once

#include <cstdint>

#include "C4VertexObject.h"

class Z9VolumeLight : public C4VertexObject {
   public:
    static constexpr float kBottom = -10.0f;
    static constexpr float kFar = 1200.0f;
    static constexpr float kSunPointDistance = 300.0f;
    static constexpr float kMinSunHeightDegrees = 35.0f;

    Z9VolumeLight();

    int RestoreDeviceObjects() override;
    int Render() override;
    void SetMatrices(const D3DXMATRIX* view, const D3DXMATRIX* projection) override;

    // The sun direction of the shafts: the scene's, with its height raised to at least 35 degrees.
    static D3DXVECTOR3 ShaftSunDirection();

    int32_t active = 1;
    // Set by SetMatrices when the sun point does not stand above the shaft: the shaft could not
    // reach down to the bottom height toward it, and is not drawn that frame.
    int32_t unreachable = 0;
};
