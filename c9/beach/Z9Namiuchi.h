// The shore waves: a strip of foam along the waterline, added onto the sand and the water, whose
// pattern slides across the strip with the scene time.
//
// InitDeviceObjects adds the strip mesh the first time only, so a device change keeps one record.
#pragma once

#include "C4VertexObject.h"

class Z9Namiuchi : public C4VertexObject {
   public:
    Z9Namiuchi();

    int InitDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    // The depth bias of the strip for an eye at height eyeY: pulled towards the eye, less so the
    // higher the eye.
    static float DepthBiasFor(float eyeY);

    float scroll = 0.0f;
};
