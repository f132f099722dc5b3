// The noise volume: opaque random colours from the C library generator, drawn anew at every restore.
#include "C8NoiseVolume.h"

#include <cstdlib>

#include "CParameter.h"
#include "Log.h"

// Fills a managed volume texture with rand() values on the CPU at every restore, then hands over
// to the base class; invalidating releases it. WinMain seeds the generator from the clock, so the
// content differs between runs.
C8NoiseVolume* CurrentNoiseVolume = nullptr;

namespace {

uint32_t Channel() { return static_cast<uint32_t>(static_cast<float>(rand()) / 32767.0f * 255.0f); }

}  // namespace

C8NoiseVolume::C8NoiseVolume() { SetName("C8NoiseVolume"); }

int C8NoiseVolume::RestoreDeviceObjects() {
    const UINT side = static_cast<UINT>(volumeSize);
    // A second restore without an invalidate replaces the volume.
    if (volume) volume->Release();
    volume = nullptr;
    HRESULT hr = CurrentApp->device->CreateVolumeTexture(side, side, side, 1, 0, D3DFMT_A8R8G8B8,
                                                         D3DPOOL_MANAGED, &volume, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    D3DLOCKED_BOX box;
    hr = volume->LockBox(0, &box, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Takes 32 * 32 * 32 * 3 = 98304 numbers from the shared generator, so each restore also moves
    // the sequence other rand() callers see.
    for (UINT z = 0; z < side; ++z)
        for (UINT y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.pBits) +
                                                    size_t(z) * box.SlicePitch + size_t(y) * box.RowPitch);
            for (UINT x = 0; x < side; ++x) {
                // Separate statements fix the order of the three draws; inside one expression the
                // order would be unspecified.
                const uint32_t r = Channel();
                const uint32_t g = Channel();
                const uint32_t b = Channel();
                row[x] = (255u << 24) + (r << 16) + (g << 8) + b;
            }
        }
    volume->UnlockBox(0);
    // Reached only with a filled volume; the failures above return before the base class restores
    // its own part.
    return C4VertexObject::RestoreDeviceObjects();
}

int C8NoiseVolume::InvalidateDeviceObjects() {
    if (volume) volume->Release();
    volume = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

int C8NoiseVolume::Render() { return 0; }
