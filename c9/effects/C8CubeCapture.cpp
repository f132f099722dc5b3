// The cube capture base: the cube target, its renderer and the face views.
#include "C8CubeCapture.h"

#include "CParameter.h"

namespace {

// The two vectors must not be parallel, or the look-at matrix has no sideways axis; that is why
// the +Y and -Y faces take their up vector along Z.
struct FaceAxes {
    float direction[3], up[3];
};
// The cube faces in Direct3D's order, each looking along its axis with the usual up vector.
constexpr FaceAxes kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
};

template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

C8CubeCapture::C8CubeCapture() {
    SetName("C8CubeCapture");
    // C8SurferCam clears this flag again in its own constructor, so that it can be culled with the
    // surfer.
    flags |= alwaysVisible;
    position = D3DXVECTOR3(0, 0, 0);
}

// If the cube fails, the renderer already made stays in its field for InvalidateDeviceObjects to
// release.
int C8CubeCapture::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    HRESULT hr = D3DXCreateRenderToEnvMap(device, kCubeSize, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &envRenderer);
    if (FAILED(hr)) return hr;
    hr = device->CreateCubeTexture(kCubeSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   &cubeTexture, nullptr);
    if (FAILED(hr)) return hr;
    return C4VertexObject::RestoreDeviceObjects();
}

int C8CubeCapture::InvalidateDeviceObjects() {
    ReleaseInto(cubeTexture);
    ReleaseInto(envRenderer);
    return C4VertexObject::InvalidateDeviceObjects();
}

// Reads position at the time of the call, so the capture point must be set first. From (1, 2, 3),
// face 3 looks at (1, 1, 3), straight down. A face outside 0 to 5 gives the identity.
D3DXMATRIX C8CubeCapture::GetFaceView(int32_t face) const {
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    if (face < 0 || face > 5) return view;
    const float* d = kFaces[face].direction;
    const float* u = kFaces[face].up;
    const D3DXVECTOR3 at = position + D3DXVECTOR3(d[0], d[1], d[2]), up(u[0], u[1], u[2]);
    D3DXMatrixLookAtLH(&view, &position, &at, &up);
    return view;
}
