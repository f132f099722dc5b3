// The enumeration's filters: display modes, device types, format combinations and what each
// combination supports, each candidate dropped quietly when Direct3D refuses it.
#include "DeviceEnumeration.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Finds out which display modes, device types and format combinations the machine offers and keeps
// them as a tree of adapters, devices and combinations. EnumerateAdapters collects an adapter's
// modes and their formats, EnumerateDevices tries each device type with those formats, and
// EnumerateDeviceCombos tests each pairing with a back buffer before BuildComboLists fills its
// option lists. A node joins its parent only if something usable was found below it and is deleted
// otherwise. A refusal by Direct3D drops one candidate, while a failed allocation or list
// insertion ends the whole run. direct3D, the minimum limits and confirmDevice must be set
// beforehand.
struct FormatBits {
    D3DFORMAT format;
    uint32_t first;   // colour or depth bits
    uint32_t second;  // alpha or stencil bits
};

// Colour and alpha bits per channel of the back-buffer and display formats.
constexpr FormatBits kColorFormats[] = {
    {D3DFMT_R8G8B8, 8, 0},      {D3DFMT_X8R8G8B8, 8, 0},    {D3DFMT_A8R8G8B8, 8, 8},
    {D3DFMT_R5G6B5, 5, 0},      {D3DFMT_X1R5G5B5, 5, 0},    {D3DFMT_A1R5G5B5, 5, 1},
    {D3DFMT_A4R4G4B4, 4, 4},    {D3DFMT_X4R4G4B4, 4, 0},    {D3DFMT_R3G3B2, 2, 0},
    {D3DFMT_A8R3G3B2, 2, 8},    {D3DFMT_A2B10G10R10, 10, 2}, {D3DFMT_A2R10G10B10, 10, 2},
};

// Depth and stencil bits, in the order the candidates are tried.
constexpr FormatBits kDepthFormats[] = {
    {D3DFMT_D16, 16, 0},  {D3DFMT_D15S1, 15, 1}, {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

constexpr D3DFORMAT kAllowedAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                                D3DFMT_A2R10G10B10};
// Combinations are added in this order, so a search that keeps its first match meets A8R8G8B8
// before X8R8G8B8.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
// The shell takes the first entry a combination supports, so a window presents without waiting
// wherever the device allows immediate presentation.
constexpr uint32_t kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                          D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                          D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

const FormatBits* Find(const FormatBits* begin, const FormatBits* end, D3DFORMAT format) {
    for (const FormatBits* row = begin; row != end; ++row)
        if (row->format == format) return row;
    // Callers turn null into 0 bits, so a format outside the table fails any minimum above 0.
    return nullptr;
}

const FormatBits* ColorRow(D3DFORMAT f) { return Find(std::begin(kColorFormats), std::end(kColorFormats), f); }
const FormatBits* DepthRow(D3DFORMAT f) { return Find(std::begin(kDepthFormats), std::end(kDepthFormats), f); }

// Orders by width, height, format and refresh rate: 800 x 600 at 75 Hz follows the same mode at 60
// Hz but precedes 1024 x 768. Equal modes compare false both ways, as std::stable_sort requires.
bool ModeBefore(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    if (a.Width != b.Width) return a.Width < b.Width;
    if (a.Height != b.Height) return a.Height < b.Height;
    if (a.Format != b.Format) return a.Format < b.Format;
    return a.RefreshRate < b.RefreshRate;
}

void SortModes(ItemList& modes) {
    // Reads the list's storage as one packed array, so the list must hold D3DDISPLAYMODE elements.
    // A list without storage is left alone.
    auto* first = reinterpret_cast<D3DDISPLAYMODE*>(modes.items);
    if (first) std::stable_sort(first, first + modes.count, ModeBefore);
}

}  // namespace

AdapterInfo::~AdapterInfo() {
    // The list holds owned pointers. Deleting a device deletes its combinations in turn, so
    // deleting an adapter frees its whole branch.
    for (uint32_t i = 0; i < deviceInfos.count; ++i) delete ListItem<DeviceInfo>(deviceInfos, i);
}

DeviceInfo::~DeviceInfo() {
    for (uint32_t i = 0; i < deviceCombos.count; ++i) delete ListItem<DeviceCombo>(deviceCombos, i);
}

DeviceEnumeration::~DeviceEnumeration() {
    for (uint32_t i = 0; i < adapterInfos.count; ++i) delete ListItem<AdapterInfo>(adapterInfos, i);
}

uint32_t DeviceEnumeration::ColorChannelBits(D3DFORMAT format) {
    // The table gives a format's smallest colour channel: R5G6B5 answers 5 although its green has
    // 6 bits.
    const FormatBits* row = ColorRow(format);
    return row ? row->first : 0;
}
uint32_t DeviceEnumeration::AlphaChannelBits(D3DFORMAT format) {
    const FormatBits* row = ColorRow(format);
    return row ? row->second : 0;
}
uint32_t DeviceEnumeration::DepthBits(D3DFORMAT format) {
    const FormatBits* row = DepthRow(format);
    return row ? row->first : 0;
}
uint32_t DeviceEnumeration::StencilBits(D3DFORMAT format) {
    const FormatBits* row = DepthRow(format);
    return row ? row->second : 0;
}

HRESULT DeviceEnumeration::EnumerateAdapters() {
    if (!direct3D) return E_FAIL;
    // Appends to the lists without emptying them, so this method is to run once per enumeration
    // object.
    for (D3DFORMAT format : kAllowedAdapterFormats)
        if (HRESULT hr = allowedAdapterFormats.Add(&format); FAILED(hr)) return hr;

    const UINT adapterCount = direct3D->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
        AdapterInfo* adapter = new (std::nothrow) AdapterInfo;
        if (!adapter) return E_OUTOFMEMORY;
        adapter->adapterOrdinal = ordinal;
        direct3D->GetAdapterIdentifier(ordinal, 0, &adapter->identifier);

        // The display formats this adapter has usable modes in, in the order first found.
        ItemList adapterFormats(0, sizeof(D3DFORMAT));
        HRESULT hr = S_OK;
        for (uint32_t f = 0; f < allowedAdapterFormats.count && SUCCEEDED(hr); ++f) {
            const D3DFORMAT format = *ListItem<D3DFORMAT>(allowedAdapterFormats, f);
            const UINT modeCount = direct3D->GetAdapterModeCount(ordinal, format);
            for (UINT m = 0; m < modeCount && SUCCEEDED(hr); ++m) {
                D3DDISPLAYMODE mode{};
                direct3D->EnumAdapterModes(ordinal, format, m, &mode);
                // A mode must pass all three limits: with a minimum of 640 x 480, a 640 x 400 mode
                // is dropped for its height alone.
                if (mode.Width < minFullscreenWidth || mode.Height < minFullscreenHeight ||
                    ColorChannelBits(mode.Format) < minColorChannelBits)
                    continue;
                hr = adapter->displayModes.Add(&mode);
                // Each format is listed once however many modes use it. A format whose modes were
                // all dropped never gets here and so yields no combinations, windowed ones
                // included.
                if (SUCCEEDED(hr) && !adapterFormats.Contains(&mode.Format)) hr = adapterFormats.Add(&mode.Format);
            }
        }
        if (SUCCEEDED(hr)) {
            SortModes(adapter->displayModes);
            hr = EnumerateDevices(adapter, adapterFormats);
        }
        if (SUCCEEDED(hr) && adapter->deviceInfos.count > 0) {
            hr = adapterInfos.Add(adapter);
            // The list owns the adapter from here on, so the deletion below must be skipped.
            if (SUCCEEDED(hr)) continue;
        }
        delete adapter;  // no usable device, or the list could not take it
        // An adapter with nothing usable is no error: hr is still a success code and the next
        // adapter is tried.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumeration::EnumerateDevices(AdapterInfo* adapter, const ItemList& adapterFormats) {
    for (D3DDEVTYPE type : kDeviceTypes) {
        DeviceInfo* device = new (std::nothrow) DeviceInfo;
        if (!device) return E_OUTOFMEMORY;
        device->adapterOrdinal = adapter->adapterOrdinal;
        device->deviceType = type;
        // A type the machine lacks is skipped; D3DDEVTYPE_SW, for example, fails here unless a
        // software rasterizer has been registered.
        if (FAILED(direct3D->GetDeviceCaps(adapter->adapterOrdinal, type, &device->caps))) {
            delete device;
            continue;
        }
        HRESULT hr = EnumerateDeviceCombos(device, adapterFormats);
        if (SUCCEEDED(hr) && device->deviceCombos.count > 0) {
            hr = adapter->deviceInfos.Add(device);
            if (SUCCEEDED(hr)) continue;
        }
        delete device;  // no combination survived, or the list could not take it
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumeration::EnumerateDeviceCombos(DeviceInfo* device, const ItemList& adapterFormats) {
    for (uint32_t f = 0; f < adapterFormats.count; ++f) {
        const D3DFORMAT adapterFormat = *ListItem<D3DFORMAT>(adapterFormats, f);
        for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
            // With a minimum of 1, A1R5G5B5 stays and X8R8G8B8, which has no alpha bits, goes.
            if (AlphaChannelBits(backBufferFormat) < minAlphaChannelBits) continue;
            // Window and full screen become separate combinations, because Direct3D may accept a
            // back-buffer format for one and refuse it for the other.
            for (bool windowed : {false, true}) {
                if (!windowed && requiresWindowed) continue;
                if (windowed && requiresFullscreen) continue;
                if (FAILED(direct3D->CheckDeviceType(device->adapterOrdinal, device->deviceType, adapterFormat,
                                                     backBufferFormat, windowed)))
                    continue;
                DeviceCombo* combo = new (std::nothrow) DeviceCombo;
                if (!combo) return E_OUTOFMEMORY;
                combo->adapterOrdinal = device->adapterOrdinal;
                combo->deviceType = device->deviceType;
                combo->adapterFormat = adapterFormat;
                combo->backBufferFormat = backBufferFormat;
                combo->isWindowed = windowed;

                bool usable = false;
                HRESULT hr = BuildComboLists(device, combo, &usable);
                // Success with usable still false means that a needed list came out empty: the
                // combination is deleted and the search goes on.
                if (SUCCEEDED(hr) && usable) {
                    hr = device->deviceCombos.Add(combo);
                    if (SUCCEEDED(hr)) continue;
                }
                delete combo;
                if (FAILED(hr)) return hr;
            }
        }
    }
    return S_OK;
}

// Fills a combination's lists in order; a list that must not be empty and is ends the filling.
HRESULT DeviceEnumeration::BuildComboLists(DeviceInfo* device, DeviceCombo* combo, bool* usable) {
    *usable = false;
    if (usesDepthBuffer) {
        if (HRESULT hr = BuildDepthStencilFormats(combo); FAILED(hr)) return hr;
        if (combo->depthStencilFormats.count == 0) return S_OK;
    }
    if (HRESULT hr = BuildMultiSampleTypes(combo); FAILED(hr)) return hr;
    if (combo->multiSampleTypes.count == 0) return S_OK;
    // Needs the depth and multisample lists complete, since it tests each pair of them. Without a
    // depth buffer the depth list is empty and no conflicts arise.
    if (HRESULT hr = BuildConflicts(combo); FAILED(hr)) return hr;
    if (HRESULT hr = BuildVertexProcessingTypes(device, combo); FAILED(hr)) return hr;
    if (combo->vertexProcessingTypes.count == 0) return S_OK;
    // Needs no test for an empty list, because the default interval is added whatever the device
    // reports.
    if (HRESULT hr = BuildPresentIntervals(device, combo); FAILED(hr)) return hr;
    *usable = true;
    return S_OK;
}

HRESULT DeviceEnumeration::BuildDepthStencilFormats(DeviceCombo* combo) {
    for (const FormatBits& row : kDepthFormats) {
        // With minimums of 16 depth and 8 stencil bits only D24S8 passes; D24X4S4 has the depth
        // but just 4 stencil bits.
        if (row.first < minDepthBits || row.second < minStencilBits) continue;
        if (FAILED(direct3D->CheckDeviceFormat(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                               D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, row.format)))
            continue;
        // A format can work as a depth surface and still not go with this back buffer, so the
        // pairing is asked about separately.
        if (FAILED(direct3D->CheckDepthStencilMatch(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                                    combo->backBufferFormat, row.format)))
            continue;
        if (HRESULT hr = combo->depthStencilFormats.Add(&row.format); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumeration::BuildMultiSampleTypes(DeviceCombo* combo) {
    for (int type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type) {
        const auto multiSample = static_cast<D3DMULTISAMPLE_TYPE>(type);
        DWORD qualities = 0;
        if (FAILED(direct3D->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType,
                                                        combo->backBufferFormat, combo->isWindowed, multiSample,
                                                        &qualities)))
            continue;
        uint32_t levels = qualities;
        // The two lists run in parallel: an entry's quality count stands at the same index as its
        // type, so both insertions belong together. A count of 4 allows qualities 0 to 3.
        if (HRESULT hr = combo->multiSampleTypes.Add(&multiSample); FAILED(hr)) return hr;
        if (HRESULT hr = combo->multiSampleQualities.Add(&levels); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumeration::BuildConflicts(DeviceCombo* combo) {
    for (uint32_t d = 0; d < combo->depthStencilFormats.count; ++d) {
        const D3DFORMAT depth = *ListItem<D3DFORMAT>(combo->depthStencilFormats, d);
        for (uint32_t m = 0; m < combo->multiSampleTypes.count; ++m) {
            const D3DMULTISAMPLE_TYPE type = *ListItem<D3DMULTISAMPLE_TYPE>(combo->multiSampleTypes, m);
            // The type was accepted for the back buffer; this asks the same for the depth format.
            // A refused pair is only recorded, and both halves stay in their lists, so whoever
            // picks formats has to check the conflicts.
            if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType, depth,
                                                               combo->isWindowed, type, nullptr)))
                continue;
            const DepthStencilMultiSampleConflict conflict{depth, type};
            if (HRESULT hr = combo->depthStencilMultiSampleConflicts.Add(&conflict); FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT DeviceEnumeration::BuildVertexProcessingTypes(DeviceInfo* device, DeviceCombo* combo) {
    std::vector<VertexProcessingType> kinds;
    // Candidates go in from fastest to most general, as the shell takes the first. Without
    // hardware transform and lighting, software processing is the only one.
    if (device->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (device->caps.DevCaps & D3DDEVCAPS_PUREDEVICE) kinds.push_back(PURE_HARDWARE_VP);
        kinds.push_back(HARDWARE_VP);
        if (usesMixedVP) kinds.push_back(MIXED_VP);
    }
    kinds.push_back(SOFTWARE_VP);
    for (VertexProcessingType kind : kinds) {
        // If the callback refuses every kind the list stays empty, and BuildComboLists then
        // reports the combination as unusable.
        if (confirmDevice && !confirmDevice(&device->caps, kind, combo->adapterFormat, combo->backBufferFormat))
            continue;
        if (HRESULT hr = combo->vertexProcessingTypes.Add(&kind); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumeration::BuildPresentIntervals(const DeviceInfo* device, DeviceCombo* combo) {
    for (uint32_t interval : kPresentIntervals) {
        const bool multiFrame = interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                                interval == D3DPRESENT_INTERVAL_FOUR;
        // Direct3D 9 allows intervals of two to four retraces only in full screen.
        if (combo->isWindowed && multiFrame) continue;
        // D3DPRESENT_INTERVAL_DEFAULT is 0, so masking it with the caps would give 0 and drop it;
        // it is therefore exempt from the test.
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && !(device->caps.PresentationIntervals & interval)) continue;
        if (HRESULT hr = combo->presentIntervals.Add(&interval); FAILED(hr)) return hr;
    }
    return S_OK;
}
