// The render-target base: its targets, depth surface and screen quad, and the target switch.
#include "Z9RenderingBuffer.h"

#include <cstring>
#include <initializer_list>

#include "CParameter.h"
#include "Log.h"

// Sizes and creates the colour targets, depth surface and quad after each device reset, and lends
// them to derived passes. RestoreDeviceObjects must run before SetTargets or DrawQuad, because it
// fills every pointer they use. A pass then goes SetTargets, its own drawing, RestoreTargets, and
// DrawQuad to lay the result over the picture. InvalidateDeviceObjects undoes the restore, so the
// two alternate around resets.
const D3DVERTEXELEMENT9 Z9RenderingBuffer::kQuadDeclaration[3] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

Z9RenderingBuffer::Z9RenderingBuffer() {
    SetName("Z9RenderingBuffer");
    flags |= alwaysVisible;
    // A screen-space pass has no place of its own to be far from.
    neverDistanceCull = 1;
    targetCount = 1;
    useDepth = 1;
    // Top, left and size are in clip units, where 2 spans the whole screen; changes take effect
    // only when the next restore rebuilds the vertex buffer.
    quadTop = 1.0f;
    quadLeft = -1.0f;
    quadSize = 2.0f;
}

void Z9RenderingBuffer::TakeBackBufferSize() {
    const D3DSURFACE_DESC& bb = CurrentApp->backBufferDesc;
    // The cast drops the fraction: a width of 1365 at scale 0.5 gives 682. Starting from the back
    // buffer keeps repeated calls from compounding the scale.
    targetWidth = static_cast<uint32_t>(static_cast<float>(bb.Width) * targetScale);
    targetHeight = static_cast<uint32_t>(static_cast<float>(bb.Height) * targetScale);
}

int Z9RenderingBuffer::InitDeviceObjects() {
    TakeBackBufferSize();
    return C4VertexObject::InitDeviceObjects();
}

int Z9RenderingBuffer::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    // A reset after a windowed resize brings a new back buffer without an init.
    TakeBackBufferSize();
    for (uint32_t i = 0; i < targetCount && i < kMaxTargets; ++i) {
        FATAL_CHECK(device->CreateTexture(targetWidth, targetHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &targetTextures[i], nullptr));
        // GetSurfaceLevel adds a reference of its own, so texture and surface are each released in
        // InvalidateDeviceObjects.
        FATAL_CHECK(targetTextures[i]->GetSurfaceLevel(0, &targetSurfaces[i]));
    }
    if (useDepth)
        FATAL_CHECK(device->CreateDepthStencilSurface(targetWidth, targetHeight, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0,
                                                      FALSE, &depthSurface, nullptr));
    FATAL_CHECK(device->GetRenderTarget(0, &savedColorSurface));
    FATAL_CHECK(device->GetDepthStencilSurface(&savedDepthSurface));

    FATAL_CHECK(device->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, kQuadFVF, D3DPOOL_DEFAULT,
                                           &quadVertexBuffer, nullptr));
    // Only the right and top edges move, by half a pixel, so texel centres meet pixel centres.
    const float px = 1.0f / static_cast<float>(targetWidth);
    const float py = 1.0f / static_cast<float>(targetHeight);
    // At 800 by 600, py is 1/600 and px 1/800, half a pixel each since clip space is 2 wide. That
    // gives top 1.00167, bottom -1, left -1 and right 0.99875; bottom subtracts py again to cancel
    // the shift.
    const float top = quadTop + py;
    const float bottom = top - quadSize - py;
    const float left = quadLeft;
    const float right = quadLeft + quadSize - px;
    const QuadVertex quad[4] = {
        {left, top, 0, 0, 0}, {left, bottom, 0, 0, 1}, {right, top, 0, 1, 0}, {right, bottom, 0, 1, 1}};
    void* locked = nullptr;
    FATAL_CHECK(quadVertexBuffer->Lock(0, 0, &locked, 0));
    std::memcpy(locked, quad, sizeof quad);
    quadVertexBuffer->Unlock();
    return C4VertexObject::RestoreDeviceObjects();
}

int Z9RenderingBuffer::InvalidateDeviceObjects() {
    // Uses the same bound as the restore, so targetCount must not shrink in between or the higher
    // targets would stay unreleased.
    for (uint32_t i = 0; i < targetCount && i < kMaxTargets; ++i) {
        if (targetTextures[i]) targetTextures[i]->Release();
        targetTextures[i] = nullptr;
        if (targetSurfaces[i]) targetSurfaces[i]->Release();
        targetSurfaces[i] = nullptr;
    }
    // The saved surfaces carry references from the device's getters, and a reset fails while such
    // references or default-pool resources remain.
    for (IDirect3DSurface9** s : {&depthSurface, &savedColorSurface, &savedDepthSurface}) {
        if (*s) (*s)->Release();
        *s = nullptr;
    }
    if (quadVertexBuffer) quadVertexBuffer->Release();
    quadVertexBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

HRESULT Z9RenderingBuffer::SetTargets() {
    IDirect3DDevice9* device = CurrentApp->device;
    // Setting a render target resets the viewport; the caller's is put back with the targets.
    viewportSaved = SUCCEEDED(device->GetViewport(&savedViewport));
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[0]));
    const HRESULT hr = device->SetDepthStencilSurface(useDepth ? depthSurface : nullptr);
    FATAL_CHECK(hr);
    return hr;
}

HRESULT Z9RenderingBuffer::RestoreTargets() {
    IDirect3DDevice9* device = CurrentApp->device;
    // These are the surfaces taken at the last device restore, not whatever was bound when
    // SetTargets ran.
    FATAL_CHECK(device->SetRenderTarget(0, savedColorSurface));
    const HRESULT hr = device->SetDepthStencilSurface(savedDepthSurface);
    FATAL_CHECK(hr);
    // Must follow SetRenderTarget, which would overwrite the viewport.
    if (viewportSaved) device->SetViewport(&savedViewport);
    viewportSaved = false;
    return hr;
}

// Sets only the stream; shaders, vertex format, textures and blending must already be set by the
// caller.
void Z9RenderingBuffer::DrawQuad() {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetStreamSource(0, quadVertexBuffer, 0, sizeof(QuadVertex)));
    FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
}
