// The spray animation volume: the 50 puff frames stacked into a 128x128x128 volume, one frame a
// slice and repeated, so that a particle steps through the animation with its third texture
// coordinate. It draws nothing.
//
// RestoreDeviceObjects builds the volume from the embedded frames; InvalidateDeviceObjects
// releases it, so between the two `volume` is null.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8AniPanel : public C4VertexObject {
   public:
    static constexpr int kFirstFrame = 10;
    static constexpr int kFrameCount = 50;

    C8AniPanel();

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int Render() override;

    // The frame table entry a slice holds.
    static constexpr int FrameOfSlice(int z) { return z % kFrameCount + kFirstFrame; }
    // A frame texel as the volume holds it: the colour kept, the grey level (its lowest byte) as
    // the opacity.
    static constexpr uint32_t SliceTexel(uint32_t source) { return (source & 0x00FFFFFFu) | (source << 24); }
    // A frame image as a managed A8R8G8B8 texture; an embedded zlib stream is inflated first, and
    // one that does not inflate whole fails the load.
    [[nodiscard]] static HRESULT LoadFrameTexture(IDirect3DDevice9* device, const void* data, uint32_t size,
                                                  IDirect3DTexture9** out);

    // Copies a frame into slice z of the locked box, within both sizes; texels the frame does
    // not reach are cleared.
    HRESULT CopyFrame(IDirect3DTexture9* frame, const D3DLOCKED_BOX& box, int z);

    int32_t volumeSize = 128;
    IDirect3DVolumeTexture9* volume = nullptr;
};

extern C8AniPanel* CurrentAniPanel;
