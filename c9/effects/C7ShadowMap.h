// The surfer's shadow map: the attached object drawn from the sun into a 512 x 512 target once a
// frame in the world's pre-render pass, with the two matrices its own shaders and the captures'
// overlay look the map up with.
//
// Device steps: RestoreDeviceObjects makes the target, its depth surface and takes the device's
// render target and depth surface to put back; InvalidateDeviceObjects releases all five. The
// shadowed object is not owned.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>

#include "C4VertexObject.h"

class C7ShadowMap : public C4VertexObject {
   public:
    static constexpr int32_t kShadowSize = 512;
    // The light frustum: a box this wide, high and deep, its near face this far before the object.
    static constexpr float kFrustumSize = 3.0f;
    static constexpr float kEyeDistance = 1.5f;

    C7ShadowMap();

    void SetShadowedObject(C4VertexObject* object) { shadowedObject = object; }
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int PreRender() override;
    int Render() override { return 0; }
    // Binds the map on a stage with clamped addresses; Unbind puts wrapping back on that stage.
    void BindShadowTexture(int32_t stage);
    void UnbindShadowTexture();

    // The sun's view of a point and its orthographic box, as the map and the overlay build them.
    static void LightMatrices(const D3DXVECTOR3& target, const D3DXVECTOR4& sunDirection, D3DXMATRIX* view,
                              D3DXMATRIX* projection);
    // Clip space to texture coordinates before the division by w: (0.5x + 0.5w, -0.5y + 0.5w, w, w).
    static const D3DXMATRIX& TextureBias();

    IDirect3DTexture9* shadowTexture = nullptr;
    IDirect3DSurface9* shadowSurface = nullptr;
    IDirect3DSurface9* shadowDepth = nullptr;
    int32_t shadowSize = kShadowSize;
    IDirect3DSurface9* savedColorSurface = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    C4VertexObject* shadowedObject = nullptr;  // not owned
    D3DXMATRIX m_matShadowModelTex;            // transposed
    D3DXMATRIX m_matShadowModelMVP;            // transposed
    int32_t boundStage = 0;
};
