// The lens flare: 33 screen-space sprites on the line from the sun's screen point through the
// screen centre, and the gamma flash each time the sun point comes into view.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

struct FlareElement {
    int32_t texture;  // 10: the current sparkle frame
    float size;
    float position;  // 1 the sun, 0 the screen centre
    float alpha;
    float offsetX;
    float offsetY;
};
inline constexpr int kFlareElementCount = 33;
extern const FlareElement FlareElementTable[kFlareElementCount];

class C3Flare : public C4VertexObject {
   public:
    static constexpr float kDistance = 20.0f;
    static constexpr float kFlashLevel = 0.3f;

    C3Flare();

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
    // Creates and fills trimBuffer.
    void MakeTrimBuffer();

    // The sprite size of a row at the current intensity.
    float ElementSize(int row) const;
    // The texture factor's alpha byte of a row at the current intensity and appear value.
    uint32_t ElementAlpha(int row) const;

    // Draw each sprite as the part of its image that is not black, and leave out the sprites
    // of alpha 0 (tests and benches compare against the whole sequence).
    static inline bool cutFill = true;
    static constexpr int kTextureCount = 20;

    IDirect3DVertexBuffer9* quadBuffer = nullptr;
    // One fan of four vertices per texture, cut to its image's non-black texels; null when the
    // images cannot be read.
    IDirect3DVertexBuffer9* trimBuffer = nullptr;
    float sunX = 0.0f, sunY = 0.0f;
    float intensity = 0.0f;
    uint32_t cycle = 10;
    float appear = 0.0f;
    int32_t wasVisible = 0;
};
