// The first height frame drawn through a fixed distortion image into a 128 x 128 target, each
// frame inside the object's own Update.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8PerturbTex : public C4VertexObject {
   public:
    C8PerturbTex();

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;

    IDirect3DVertexBuffer9* quadBuffer = nullptr;
    int32_t size = 128;
    IDirect3DTexture9* renderTarget = nullptr;
    IDirect3DSurface9* renderSurface = nullptr;
    IDirect3DSurface9* savedRenderTarget = nullptr;
    IDirect3DSurface9* savedDepthStencil = nullptr;
};

// The scene's perturbation texture, set by the scene assembly.
extern C8PerturbTex* CurrentPerturbTexture;
