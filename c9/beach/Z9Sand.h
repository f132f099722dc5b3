// The beach and the sea floor: the sand image shaded by a ripple map against the sun, shifted by
// the water's normal map and darkened by the moving caustics below the water line.
//
// InitDeviceObjects adds the sand mesh and makes the normal generator the first time only; the
// world owns the generator. Later runs (after a device change) only point the generator at the
// blend texture's slot again.
#pragma once

#include "C4VertexObject.h"

class C8NormalGenerator;

class Z9Sand : public C4VertexObject {
   public:
    Z9Sand();

    int InitDeviceObjects() override;
    int Render() override;

    C8NormalGenerator* normalGenerator = nullptr;
};
