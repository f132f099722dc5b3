// The sky dome: a fixed hemisphere coloured every frame from the zenith and horizon settings.
#pragma once

#include <d3d9.h>

#include "C4VertexObject.h"

class C3Skydome : public C4VertexObject {
   public:
    C3Skydome();

    // The base's restore, then the polar texture coordinates written into the new buffer.
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    // The gradient coordinate of a dome point for a dome of height h: the zenith at the image
    // centre, the horizon on the circle of radius 0.5.
    static void PolarCoordinate(float x, float y, float z, float h, float* u, float* v);
};
