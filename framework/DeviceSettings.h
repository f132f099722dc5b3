// The shell's record of the chosen adapter, device, format combination and modes, for windowed
// and for full-screen use. Its pointers point into the device enumeration's tree.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "DeviceEnumeration.h"

// One use's choice: where it runs and with which formats.
struct DeviceChoice {
    AdapterInfo* adapterInfo = nullptr;
    DeviceInfo* deviceInfo = nullptr;
    DeviceCombo* deviceCombo = nullptr;
    D3DDISPLAYMODE displayMode{};
    D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
    uint32_t multisampleQuality = 0;
    VertexProcessingType vertexProcessingType = SOFTWARE_VP;
    uint32_t presentInterval = 0;
};

struct DeviceSettings {
    bool isWindowed = false;
    DeviceChoice windowed;
    int32_t windowedWidth = 0;  // client size
    int32_t windowedHeight = 0;
    DeviceChoice fullscreen;

    // The windowed part while isWindowed is set, else the full-screen part.
    DeviceChoice& Current() { return isWindowed ? windowed : fullscreen; }
    const DeviceChoice& Current() const { return isWindowed ? windowed : fullscreen; }
};
