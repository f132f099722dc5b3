// The sun's glitter on the water: while the Light Spotting setting is on, the active breaking
// waves and the sea surface are drawn into a screen-sized target with a shader that writes grey
// where the bump-mapped water mirrors the eye ray close to the sun, and Render adds that mask over
// the picture through a 20-tap diagonal star, so every glint becomes a small four-armed star.
//
// Device steps as the render-target base's (one target of the back-buffer size, a depth
// surface). The normal generator is a world object of its own, set by the scene assembly.
#pragma once

#include "Z9RenderingBuffer.h"

class C8NormalGenerator;

class Z9WaveSpot : public Z9RenderingBuffer {
   public:
    static constexpr int kStarTaps = 20;

    Z9WaveSpot();

    // The glint pass into the target (nothing while the setting is off).
    void Update(float now, float prev) override;
    // The star composite (nothing while the setting is off).
    int Render() override;

    // The direction towards the sun with its vertical part cut to a tenth, for the glint test.
    static D3DXVECTOR4 GlintLightVector(const D3DXVECTOR4& sunDirection);
    // The star's taps for a target of w x h pixels: c1-c20 as (x, y, 0, weight).
    static void StarTaps(uint32_t w, uint32_t h, float out[kStarTaps][4]);

    C8NormalGenerator* normalGenerator = nullptr;

   private:
    void GlintPass();
    void DrawGlint(const C4VertexObject& owner, IDirect3DVertexBuffer9* vertices, IDirect3DIndexBuffer9* indices,
                   uint32_t vertexCount, uint32_t faceCount);
};
