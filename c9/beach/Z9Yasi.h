// The palm trees: one static mesh of 28 subsets over four images, alpha-blended and lit by the
// sun; each subset is drawn only when its box passed this frame's test (PalmSubsets).
//
// InitDeviceObjects sets the four images and rebuilds the boxes; a device change leaves four
// textures and one mesh record.
#pragma once

#include "C4VertexObject.h"

class Z9Yasi : public C4VertexObject {
   public:
    Z9Yasi();

    int InitDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
};
