// The spray animation volume, filled slice by slice from the embedded frames.
#include "C8AniPanel.h"

#include <zlib.h>

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

#include "CParameter.h"
#include "ImageTables.h"
#include "Log.h"
#include "TextureCache.h"

// Builds a volume texture on the CPU at restore time. For each slice, RestoreDeviceObjects has
// LoadFrameTexture decode one embedded image into a temporary texture, and CopyFrame converts its
// texels into the locked volume. The temporary is released before the next slice, so one frame at
// a time is held. A failure ends the loop, but the box is still unlocked.
C8AniPanel* CurrentAniPanel = nullptr;

C8AniPanel::C8AniPanel() { SetName("C8AniPanel"); }

HRESULT C8AniPanel::LoadFrameTexture(IDirect3DDevice9* device, const void* data, uint32_t size,
                                     IDirect3DTexture9** out) {
    *out = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // These two bytes open a zlib stream; other data goes to the image loader as it is.
    if (size >= 2 && bytes[0] == 0x78 && bytes[1] == 0x9C) {
        // Holds the buffer's capacity going in and the inflated size coming out; a stream too big
        // for the buffer fails.
        uLongf length = kTextureInflateBytes;
        // A frame cut short or damaged is no frame: it never reaches the loader.
        if (uncompress(TextureInflateBuffer, &length, bytes, size) != Z_OK) {
            LogLine("VIRU texture expansion.\n");
            return D3DXERR_INVALIDDATA;
        }
        // The loader has finished reading before this returns, so one shared buffer serves every
        // frame.
        data = TextureInflateBuffer;
        size = static_cast<uint32_t>(length);
    }
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    // Default sizes are rounded up to powers of two, and the format is forced to 32 bits because
    // CopyFrame reads whole texels as uint32_t.
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, filter, filter, 0,
                                               nullptr, nullptr, out);
}

HRESULT C8AniPanel::CopyFrame(IDirect3DTexture9* frame, const D3DLOCKED_BOX& box, int z) {
    D3DSURFACE_DESC desc;
    HRESULT hr = frame->GetLevelDesc(0, &desc);
    if (FATAL_CHECK(hr)) return hr;
    D3DLOCKED_RECT rect;
    hr = frame->LockRect(0, &rect, nullptr, 0);
    if (FATAL_CHECK(hr)) return hr;
    const UINT side = static_cast<UINT>(volumeSize);
    const UINT w = std::min(desc.Width, side), h = std::min(desc.Height, side);
    // Slices and rows are reached through the pitches, which may be larger than the texels they
    // hold.
    auto* slice = static_cast<uint8_t*>(box.pBits) + size_t(z) * box.SlicePitch;
    for (UINT y = 0; y < side; ++y) {
        auto* to = reinterpret_cast<uint32_t*>(slice + size_t(y) * box.RowPitch);
        UINT x = 0;
        if (y < h) {
            const auto* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) +
                                                                 size_t(y) * rect.Pitch);
            // 0xFF404040 becomes 0x40404040: the same grey, now a quarter opaque.
            for (; x < w; ++x) to[x] = SliceTexel(from[x]);
        }
        // Starts at w inside the frame's rows and at 0 below them, leaving the remainder fully
        // transparent.
        for (; x < side; ++x) to[x] = 0;
    }
    frame->UnlockRect(0);
    return D3D_OK;
}

int C8AniPanel::RestoreDeviceObjects() {
    int hr = C4VertexObject::RestoreDeviceObjects();
    if (hr) return hr;
    IDirect3DDevice9* device = CurrentApp->device;
    const UINT side = static_cast<UINT>(volumeSize);
    // A second restore without an invalidate replaces the volume.
    if (volume) volume->Release();
    volume = nullptr;
    hr = device->CreateVolumeTexture(side, side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume,
                                     nullptr);
    if (FATAL_CHECK(hr)) return hr;
    D3DLOCKED_BOX box;
    hr = volume->LockBox(0, &box, nullptr, 0);
    if (FAILED(hr)) return hr;
    for (int z = 0; z < volumeSize; ++z) {
        // Slices 0 to 49 take entries 10 to 59, slice 50 starts again at 10, and slice 127 takes
        // entry 37.
        const int entry = FrameOfSlice(z);
        IDirect3DTexture9* frame = nullptr;
        hr = LoadFrameTexture(device, AniFrameTable.data[entry], AniFrameTable.size[entry], &frame);
        if (FATAL_CHECK(hr) == 0) hr = CopyFrame(frame, box, z);
        if (frame) frame->Release();
        if (FAILED(hr)) break;
    }
    volume->UnlockBox(0);
    return FAILED(hr) ? hr : 0;
}

int C8AniPanel::InvalidateDeviceObjects() {
    if (volume) volume->Release();
    volume = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

int C8AniPanel::Render() { return 0; }
