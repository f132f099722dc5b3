// The base of the screen-space effects that draw into render targets of their own: up to four
// colour targets and one depth surface of a common size, the members the derived class draws into
// them, a full-screen quad to lay a target over the picture, and the switch of the device's
// colour and depth targets to the object's own and back.
//
// Device steps: InitDeviceObjects and RestoreDeviceObjects take the size from the back buffer in
// use (so a windowed resize, a reset without an init, gets targets of the new size), scaled once
// by targetScale; RestoreDeviceObjects makes the targets, the depth surface, the quad and takes
// the device's render target 0 and depth surface to put back; InvalidateDeviceObjects releases
// all of them. The member list holds no device resource and survives every reset.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4Collection.h"
#include "C4VertexObject.h"

class Z9RenderingBuffer : public C4VertexObject {
   public:
    static constexpr int kMaxTargets = 4;

    struct QuadVertex {
        float x, y, z, u, v;
    };
    static constexpr DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_TEX1;
    static const D3DVERTEXELEMENT9 kQuadDeclaration[3];

    Z9RenderingBuffer();
    ~Z9RenderingBuffer() override = default;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;

    // Binds target 0 and the own depth surface (none without useDepth); keeps the viewport.
    virtual HRESULT SetTargets();
    // Puts back the render target 0, the depth surface and the viewport of before SetTargets.
    virtual HRESULT RestoreTargets();

    IDirect3DSurface9* savedColorSurface = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    float quadTop = 1.0f;
    float quadLeft = -1.0f;
    float quadSize = 2.0f;
    IDirect3DVertexBuffer9* quadVertexBuffer = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    C4Collection members{10, 10};
    IDirect3DTexture9* targetTextures[kMaxTargets] = {};
    IDirect3DSurface9* targetSurfaces[kMaxTargets] = {};
    uint32_t targetCount = 1;
    int32_t useDepth = 1;
    // The targets' size as a part of the back buffer's (the glare's half size), applied once to
    // the back-buffer size at every restore.
    float targetScale = 1.0f;

   protected:
    // Lays the quad on stream 0 and draws it: the derived Render's last step.
    void DrawQuad();

   private:
    void TakeBackBufferSize();
    D3DVIEWPORT9 savedViewport{};
    bool viewportSaved = false;
};
