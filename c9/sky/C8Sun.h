// The sun: three additive billboards (rays, disc, glow) 200 units from the eye towards the sun,
// drawn only while the glare buffer draws its members; their opacity fades with the sun's view.
#pragma once

#include <d3d9.h>

#include "C4VertexObject.h"
#include "Z9GlareBuffer.h"
#include "Z9SquareShader.h"

class C8Sun : public C4VertexObject, public Z9GlareBounded {
   public:
    static constexpr float kDistance = 200.0f;

    C8Sun();

    // Registers the three layer textures and the shader table, then the base's.
    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
    // The corners of the largest layer, as Render projects them.
    int GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) override;
    // Creates and fills trimBuffer.
    void MakeTrimBuffer();
    // Frees the quad, then the base's.
    int FinalCleanup() override;

    // Draw each layer as the part of its image whose weighted channels are not zero (tests and
    // benches compare against the whole quad).
    static inline bool cutFill = true;

    float fade = 0.0f;
    Z9SquareShader* quad = nullptr;
    // One fan of four vertices per layer, cut to its image; null when the images cannot be read.
    IDirect3DVertexBuffer9* trimBuffer = nullptr;

   private:
    // The layers' own projection (near 10, far 1000) with the camera's field of view.
    D3DXMATRIX LayerProjection() const;
};
