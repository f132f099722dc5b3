// One cloud billboard: drifts along +x, respawns on the upwind edge, faces the origin and is
// shaded darker and rim-lit when the sun stands behind it as seen from the eye.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"
#include "Z9GlareBuffer.h"

class C8Cloud : public C4VertexObject, public Z9GlareBounded {
   public:
    C8Cloud();

    int InitDeviceObjects() override;
    // Creates and fills the quad, then the base's.
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    // Drift, respawn, placement, visibility and backlight; not the base's Update.
    void Update(float now, float prev) override;
    int Render() override;
    // The quad's corners through the matrices Update set (none while the cloud count leaves it out).
    int GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) override;

    // A new random place; fromEdge puts it on the upwind edge of the field.
    void Respawn(int32_t fromEdge);
    // The bottom of the quad: -1 for full clouds, 0 for low ones.
    float Bottom() const { return variant < 3 ? -1.0f : 0.0f; }
    // The world size of the quad's half-width, 0 when the size setting is 0.
    float Size() const;
    // Writes the quad, cut down to the part of the image that samples moved by up to `reach`
    // can draw, or the whole square when reach is negative.
    void FillQuad(float reach);

    // Cut the quads to the image's opaque part (tests and benches compare against the whole).
    static inline bool cutFill = true;

    IDirect3DVertexBuffer9* quadBuffer = nullptr;
    float backlight = 0.0f;
    float range = 500.0f;
    uint32_t index = 0;
    uint32_t variant = 0;
    float quadReach = -1.0f;  // what the quad was last cut for
};
