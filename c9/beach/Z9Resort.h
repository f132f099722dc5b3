// The shore buildings: plain grey, lit by the sun, drawn part by part; the only beach object
// culled by its box against the view.
#pragma once

#include "C4VertexObject.h"
#include "Z9GlareBuffer.h"

class Z9Resort : public C4VertexObject, public Z9GlareBounded {
   public:
    Z9Resort();

    int Render() override;
    // The corners of the mesh's box through the matrices of its draw.
    int GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) override;
};
