// The base of the surfer's captures: a 512 x 512 cube render target, the environment-map
// renderer that draws into its faces, and the view of each face from the capture point.
//
// Device steps: RestoreDeviceObjects makes the renderer (with its own depth surface) and the
// cube; InvalidateDeviceObjects releases both. The captured object is not owned.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8CubeCapture : public C4VertexObject {
   public:
    static constexpr UINT kCubeSize = 512;

    C8CubeCapture();

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    // The view from `position` through cube face 0-5 (+X, -X, +Y, -Y, +Z, -Z).
    D3DXMATRIX GetFaceView(int32_t face) const;

    ID3DXRenderToEnvMap* envRenderer = nullptr;
    IDirect3DCubeTexture9* cubeTexture = nullptr;
    C4VertexObject* capturedObject = nullptr;  // not owned
};
