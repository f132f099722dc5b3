// The shore buildings: plain grey, lit by the sun, drawn part by part; the only beach object
// culled by its box against the view.
#pragma once

#include "C4VertexObject.h"

class Z9Resort : public C4VertexObject {
   public:
    Z9Resort();

    int Render() override;
};
