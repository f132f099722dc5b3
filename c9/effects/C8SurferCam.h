// One of the surfer's two captures: every frame the surfer drawn into a cube seen from the
// capture point (the eye for the refraction, the eye mirrored at the water for the reflection),
// clipped at the water line by the water patch's depth from the same six views, and in the render
// pass the patch of water around him drawn again, looking the cube up along the bumped reflected
// or refracted eye ray; the reflection also darkens the patch with his shadow.
//
// Device steps: RestoreDeviceObjects installs the shaders, makes the cube and its renderer, the
// patch's index buffer and the six face depth targets, and takes the device's render target and
// depth surface to put back after the depth passes; InvalidateDeviceObjects releases them all.
// The surfer, sea, normal generator and the patch's vertex buffer are not owned.
#pragma once

#include "C8CubeCapture.h"

class C7Surfer;
class C8NormalGenerator;
class Z9WaveFace;
class Z9WaveForm;

class C8SurferCam : public C8CubeCapture {
   public:
    static constexpr int32_t kMaxPatchFaces = 2000;
    static constexpr UINT kPatchIndexBytes = kMaxPatchFaces * 6;
    static constexpr UINT kFaceDepthSize = 512;
    // A wave nearer than this in z gives the patch; its half-size and the plain sea's.
    static constexpr float kWaveReach = 5.0f;
    static constexpr float kWavePatchHalf = 10.0f;
    static constexpr float kSeaPatchHalf = 5.0f;
    static constexpr float kFarDistance = 600.0f;

    C8SurferCam();

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    // Whether this capture works this frame: Reflect on for the reflection; Refract on and the
    // surfer neither riding nor taking off for the refraction.
    bool CaptureGate();
    // The capture point for an eye over water of height h.
    D3DXVECTOR3 CapturePoint(const D3DXVECTOR3& eye, float h) const;
    void BuildWavePatch();
    int CaptureFaces();
    // Whether the captured object's bounding sphere reaches into a face's view. A face it cannot
    // reach only needs its clear: its depth pass and the object's draw there are skipped, and
    // so is the clear while the face still holds the last one.
    bool FaceCanShow(int32_t face) const;
    // The pixels of a face (left, top, right, bottom) the captured object's bounding sphere, a
    // tenth larger for other poses, can cover, grown by `margin` pixels; false when it covers none.
    bool FaceRect(int32_t face, int32_t margin, RECT* out) const;
    // The water patch's depth into a face's target; with a rectangle, cut to it.
    void RenderPatchDepth(int32_t face, const D3DXMATRIX& view, const D3DXMATRIX& projection,
                          const RECT* rect = nullptr);
    void SetOverlayShadowMatrices();
    C7Surfer* Surfer() const;

    uint16_t* patchIndices = nullptr;
    IDirect3DVertexBuffer9* patchVertexBuffer = nullptr;  // the source's
    IDirect3DIndexBuffer9* patchIndexBuffer = nullptr;
    int32_t patchVertexCount = 0;
    int32_t patchFaceCount = 0;
    IDirect3DTexture9* faceDepthTextures[6] = {};
    IDirect3DSurface9* faceDepthSurfaces[6] = {};
    Z9WaveForm* patchWave = nullptr;
    C8NormalGenerator* normalGenerator = nullptr;
    Z9WaveFace* sea = nullptr;
    int32_t isRefraction = 0;
    // The device's render target and depth surface at restore, put back after the depth passes.
    IDirect3DSurface9* savedColorSurface = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    // Each face's depth pass, clear and draw cut to the rectangle he can cover in it (outside it
    // nothing is drawn, so the face stays as cleared); false draws and clears whole faces.
    bool boundedPasses = true;
    // Per cube face, where something may have been drawn since its last clear: the whole face after
    // every restore, empty for a face that holds nothing.
    RECT drawnRects[6] = {};
};
