// What every adapter, device type and format combination supports, asked of Direct3D once at
// start-up and kept as a tree of records: adapters own their devices, devices their combinations.
// The shell's settings and the settings dialog hold plain pointers into this tree; it never
// changes after EnumerateAdapters and lives until the enumeration is destroyed.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "ItemList.h"

// Vertex-processing kinds, in the values the registry and the dialog's item data carry.
enum VertexProcessingType : int32_t {
    SOFTWARE_VP = 0,
    MIXED_VP = 1,
    HARDWARE_VP = 2,
    PURE_HARDWARE_VP = 3,
};

// The application's test of a device: caps, vertex processing, adapter and back-buffer formats.
typedef bool (*ConfirmDeviceCallback)(D3DCAPS9* caps, VertexProcessingType vertexProcessing,
                                      D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);

struct AdapterInfo {
    ~AdapterInfo();

    uint32_t adapterOrdinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    ItemList displayModes{0, sizeof(D3DDISPLAYMODE)};  // sorted by width, height, format, rate
    ItemList deviceInfos{1, 0};                        // DeviceInfo pointers, owned
};

struct DeviceInfo {
    ~DeviceInfo();

    uint32_t adapterOrdinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    ItemList deviceCombos{1, 0};  // DeviceCombo pointers, owned
};

// A depth/stencil format and a multisample type that do not work together.
struct DepthStencilMultiSampleConflict {
    D3DFORMAT depthStencilFormat;
    D3DMULTISAMPLE_TYPE multiSampleType;
};

struct DeviceCombo {
    uint32_t adapterOrdinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool isWindowed = false;
    ItemList depthStencilFormats{0, sizeof(D3DFORMAT)};
    ItemList multiSampleTypes{0, sizeof(D3DMULTISAMPLE_TYPE)};
    ItemList multiSampleQualities{0, sizeof(uint32_t)};  // level counts, parallel to the types
    ItemList depthStencilMultiSampleConflicts{0, sizeof(DepthStencilMultiSampleConflict)};
    ItemList vertexProcessingTypes{0, sizeof(VertexProcessingType)};
    ItemList presentIntervals{0, sizeof(uint32_t)};  // D3DPRESENT_INTERVAL values
};

class DeviceEnumeration {
public:
    DeviceEnumeration() = default;
    ~DeviceEnumeration();
    DeviceEnumeration(const DeviceEnumeration&) = delete;
    DeviceEnumeration& operator=(const DeviceEnumeration&) = delete;

    // Builds the tree; E_FAIL without direct3D, E_OUTOFMEMORY when a record cannot be made.
    // A failing capability query only drops its candidate.
    [[nodiscard]] HRESULT EnumerateAdapters();

    static uint32_t ColorChannelBits(D3DFORMAT format);
    static uint32_t AlphaChannelBits(D3DFORMAT format);
    static uint32_t DepthBits(D3DFORMAT format);
    static uint32_t StencilBits(D3DFORMAT format);

    IDirect3D9* direct3D = nullptr;  // not owned; set with confirmDevice before enumerating
    ItemList adapterInfos{1, 0};  // AdapterInfo pointers, owned; empty until enumerated
    ConfirmDeviceCallback confirmDevice = nullptr;  // none accepts every device
    uint32_t minFullscreenWidth = 640;
    uint32_t minFullscreenHeight = 480;
    uint32_t minColorChannelBits = 5;
    uint32_t minAlphaChannelBits = 0;
    uint32_t minDepthBits = 15;
    uint32_t minStencilBits = 0;
    bool usesDepthBuffer = false;
    bool usesMixedVP = false;
    bool requiresWindowed = false;
    bool requiresFullscreen = false;
    ItemList allowedAdapterFormats{0, sizeof(D3DFORMAT)};

private:
    HRESULT EnumerateDevices(AdapterInfo* adapter, const ItemList& adapterFormats);
    HRESULT EnumerateDeviceCombos(DeviceInfo* device, const ItemList& adapterFormats);
    HRESULT BuildComboLists(DeviceInfo* device, DeviceCombo* combo, bool* usable);
    HRESULT BuildDepthStencilFormats(DeviceCombo* combo);
    HRESULT BuildMultiSampleTypes(DeviceCombo* combo);
    HRESULT BuildConflicts(DeviceCombo* combo);
    HRESULT BuildVertexProcessingTypes(DeviceInfo* device, DeviceCombo* combo);
    HRESULT BuildPresentIntervals(const DeviceInfo* device, DeviceCombo* combo);
};

// Typed access to the enumeration's lists.
template <class T>
T* ListItem(const ItemList& list, uint32_t index) {
    return static_cast<T*>(list.GetItem(index));
}
