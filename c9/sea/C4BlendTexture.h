// The water's moving height texture: four frames of the 32-frame height animation, each scrolled
// at its own slowly varying speed, multiplied into one 128 x 128 render target inside the
// object's own Update (its own begin and end of scene), before the main scene is drawn.
//
// RestoreDeviceObjects makes the targets, the screen quad and takes the device's render target
// and depth surface to put back; InvalidateDeviceObjects releases them all. Readers that keep
// GetTextureSlot see the new texture after every reset.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C4BlendTexture : public C4VertexObject {
   public:
    static constexpr int kMaxTargets = 10;

    struct QuadVertex {
        float x, y, z, u, v;
    };
    static const QuadVertex kScreenQuad[4];

    C4BlendTexture();

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;

    virtual void RenderPass(float now, float prev);
    virtual IDirect3DTexture9* GetTexture();
    virtual IDirect3DTexture9** GetTextureSlot();

    IDirect3DTexture9* renderTargets[kMaxTargets] = {};
    IDirect3DSurface9* renderSurfaces[kMaxTargets] = {};
    int32_t size = 128;
    IDirect3DSurface9* savedRenderTarget = nullptr;
    IDirect3DSurface9* savedDepthStencil = nullptr;
    IDirect3DVertexBuffer9* quadBuffer = nullptr;
    int32_t targetCount = 1;
};

// The scroll phases of the blend, one set for the program; the scene never resets them.
extern float BlendPhases[4];
// Advances the four phases by one frame; a phase above 1000 loses 1000.
void AdvanceBlendPhases(float now, float prev);
// Puts the phases back to their values at program start, for a scene built again in one process.
void ResetBlendPhases();

// The scene's blend texture, set by the scene assembly.
extern C4BlendTexture* CurrentBlendTexture;

// Makes the 80-byte screen quad every water texture draws.
[[nodiscard]] HRESULT CreateScreenQuad(IDirect3DVertexBuffer9** out);
