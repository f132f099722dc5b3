// The saver's device choice: the full-screen pick from the registry or the enumeration, storing
// the dialog's choice, and the configure run's set-up without a window.
#include <windows.h>

#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

namespace {

// Picks a full-screen adapter, device, combination and display mode from the enumeration's lists,
// and writes such a pick to the registry as positions in those lists. FindBestFullMode ranks
// combinations through OfferDevice, takes the mode from a stored position or from PickMode, and
// fills settings.fullscreen. SaveToReg works the other way and looks up the position of each
// chosen item. Both walk enumeration.adapterInfos, so the enumeration must have run before them;
// for the configure run, CreateForConfigure does that. Stored positions keep their meaning only
// while the lists keep their order.
bool SameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate && a.Format == b.Format;
}

void LogMode(uint32_t index, const D3DDISPLAYMODE& mode) {
    LogLine("MODE %02d %dx%d %dHz Format %d\n", index, mode.Width, mode.Height, mode.RefreshRate,
            static_cast<int>(mode.Format));
}

// The best candidate so far; a null combo means that none was taken yet. The desktop mode is kept
// with it because each adapter has its own, and a later comparison must judge this candidate
// against the desktop of its own adapter.
struct FullChoice {
    AdapterInfo* adapter = nullptr;
    DeviceInfo* device = nullptr;
    DeviceCombo* combo = nullptr;
    D3DDISPLAYMODE desktop{};
};

// Offers one device's full-screen combinations; true when the search is over.
bool OfferDevice(FullChoice& best, AdapterInfo* adapter, DeviceInfo* device, const D3DDISPLAYMODE& desktop) {
    const bool hal = device->deviceType == D3DDEVTYPE_HAL;
    for (uint32_t c = 0; c < device->deviceCombos.count; ++c) {
        DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, c);
        if (combo->isWindowed) continue;
        const bool desktopFormat = combo->adapterFormat == desktop.Format;
        // Native means that nothing needs converting on a hardware device: with an X8R8G8B8
        // desktop, an X8R8G8B8 back buffer qualifies and an A8R8G8B8 one does not.
        const bool native = hal && desktopFormat && combo->backBufferFormat == combo->adapterFormat;
        // The first full-screen combination is taken whatever it is. After that a hardware device
        // replaces another type, and a hardware combination in the desktop's format replaces one
        // in a foreign format. Equal candidates leave the earlier one in place. The null test must
        // stay first, since the other tests read best.device and best.combo.
        const bool better = !best.combo || (best.device->deviceType != D3DDEVTYPE_HAL && hal) ||
                            (hal && best.combo->adapterFormat != best.desktop.Format && desktopFormat) || native;
        if (!better) continue;
        best = {adapter, device, combo, desktop};
        // No rank lies above native, so the caller can leave its loops too.
        if (native) return true;
    }
    return false;
}

// The mode of the chosen adapter in the combination's format, walked in list order.
bool PickMode(const AdapterInfo* adapter, D3DFORMAT format, const D3DDISPLAYMODE& desktop, D3DDISPLAYMODE* out) {
    // Returns false and leaves the output untouched when no mode has the format. The output must
    // come in zeroed, because its refresh rate may be compared before a mode has been taken.
    bool taken = false;
    for (uint32_t m = 0; m < adapter->displayModes.count; ++m) {
        const D3DDISPLAYMODE& mode = *ListItem<D3DDISPLAYMODE>(adapter->displayModes, m);
        if (mode.Format != format) continue;
        // This mode and the exact desktop mode both end the walk, so whichever is listed first
        // wins.
        if (mode.Width == 800 && mode.Height == 600 && mode.RefreshRate == 60 && mode.Format == D3DFMT_X8R8G8B8) {
            *out = mode;
            return true;
        }
        const bool desktopSize = mode.Width == desktop.Width && mode.Height == desktop.Height;
        if (desktopSize && mode.RefreshRate == desktop.RefreshRate) {
            *out = mode;
            return true;
        }
        // Fallback while no exact match turns up: the first mode of the format, then any later one
        // as wide as the desktop. For a 1920x1080 desktop, the list 1280x720, 1920x1200, 1600x900
        // gives 1920x1200.
        if ((desktopSize && mode.RefreshRate > out->RefreshRate) || mode.Width == desktop.Width || !taken) {
            *out = mode;
            taken = true;
        }
    }
    return taken;
}

}  // namespace

// The two flags filter only the search; a stored adapter and device are offered without them. On
// false the settings are unchanged.
bool CParameter::FindBestFullMode(bool requireHAL, bool requireREF) {
    LogLine("FindBestFullMode %d %d\n", requireHAL, requireREF);
    FullChoice best;
    const ItemList& adapters = enumeration.adapterInfos;
    // The sign tests come before the casts, since -1 would turn into a huge unsigned index. The
    // adapter's range is tested before its device list is read.
    const bool stored = registryAdapter >= 0 && registryDevice >= 0 &&
                        static_cast<uint32_t>(registryAdapter) < adapters.count &&
                        static_cast<uint32_t>(registryDevice) <
                            ListItem<AdapterInfo>(adapters, static_cast<uint32_t>(registryAdapter))->deviceInfos.count;
    if (stored) {
        AdapterInfo* adapter = ListItem<AdapterInfo>(adapters, static_cast<uint32_t>(registryAdapter));
        D3DDISPLAYMODE desktop{};
        direct3D->GetAdapterDisplayMode(adapter->adapterOrdinal, &desktop);
        // Only this device is offered, so the result is not needed; if it has no full-screen
        // combination, best.combo stays null and the function returns false.
        OfferDevice(best, adapter, ListItem<DeviceInfo>(adapter->deviceInfos, static_cast<uint32_t>(registryDevice)),
                    desktop);
    } else {
        bool done = false;
        for (uint32_t a = 0; a < adapters.count && !done; ++a) {
            AdapterInfo* adapter = ListItem<AdapterInfo>(adapters, a);
            D3DDISPLAYMODE desktop{};
            direct3D->GetAdapterDisplayMode(adapter->adapterOrdinal, &desktop);
            for (uint32_t d = 0; d < adapter->deviceInfos.count && !done; ++d) {
                DeviceInfo* device = ListItem<DeviceInfo>(adapter->deviceInfos, d);
                if (requireHAL && device->deviceType != D3DDEVTYPE_HAL) continue;
                if (requireREF && device->deviceType != D3DDEVTYPE_REF) continue;
                done = OfferDevice(best, adapter, device, desktop);
            }
        }
    }
    if (!best.combo) return false;

    for (uint32_t m = 0; m < best.adapter->displayModes.count; ++m)
        LogMode(m, *ListItem<D3DDISPLAYMODE>(best.adapter->displayModes, m));

    DeviceChoice& choice = settings.fullscreen;
    choice.displayMode = best.desktop;  // kept when the adapter lists no mode in the combination's format
    // The position counts the adapter's whole mode list, all formats included, just as SaveToReg
    // stores it. One past the end falls back to PickMode.
    if (registryDisplayMode >= 0 && static_cast<uint32_t>(registryDisplayMode) < best.adapter->displayModes.count) {
        choice.displayMode = *ListItem<D3DDISPLAYMODE>(best.adapter->displayModes, static_cast<uint32_t>(registryDisplayMode));
    } else {
        D3DDISPLAYMODE mode{};
        if (PickMode(best.adapter, best.combo->adapterFormat, best.desktop, &mode)) choice.displayMode = mode;
    }
    choice.adapterInfo = best.adapter;
    choice.deviceInfo = best.device;
    choice.deviceCombo = best.combo;
    settings.isWindowed = false;
    // The first entry of each list is used, so these lists must not be empty. The depth formats
    // are read only when a depth buffer is in use.
    if (enumeration.usesDepthBuffer) choice.depthStencilFormat = *ListItem<D3DFORMAT>(best.combo->depthStencilFormats, 0);
    choice.multisampleType = *ListItem<D3DMULTISAMPLE_TYPE>(best.combo->multiSampleTypes, 0);
    choice.multisampleQuality = 0;
    choice.vertexProcessingType = *ListItem<VertexProcessingType>(best.combo->vertexProcessingTypes, 0);
    choice.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return true;
}

// The chosen settings must have their full-screen adapterInfo and deviceInfo set, as both are
// dereferenced. An item with no match in the enumeration leaves its old registry value standing.
void CParameter::SaveToReg(const DeviceSettings* chosen) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS &&
        RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) {
        LogLine("VIRU CParameter::SaveToReg\n");
        return;
    }
    auto store = [key](const char* name, uint32_t value) {
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    // Only the full-screen part is the saver's choice, whatever the dialog's window setting.
    const DeviceChoice& full = chosen->fullscreen;
    for (uint32_t i = 0; i < enumeration.adapterInfos.count; ++i) {
        AdapterInfo* adapter = ListItem<AdapterInfo>(enumeration.adapterInfos, i);
        // Ordinals are compared, but the list position is what gets stored, because
        // FindBestFullMode uses the number as an index.
        if (adapter->adapterOrdinal != full.adapterInfo->adapterOrdinal) continue;
        store("Adapter", i);
        for (uint32_t j = 0; j < adapter->displayModes.count; ++j) {
            const D3DDISPLAYMODE& mode = *ListItem<D3DDISPLAYMODE>(adapter->displayModes, j);
            // The walk goes on after a match, so of several identical modes the last position
            // remains stored.
            if (!SameMode(mode, full.displayMode)) continue;
            store("DisplayMode", j);
            LogMode(j, mode);
        }
        for (uint32_t k = 0; k < adapter->deviceInfos.count; ++k) {
            DeviceInfo* device = ListItem<DeviceInfo>(adapter->deviceInfos, k);
            if (device->deviceType != full.deviceInfo->deviceType) continue;
            store("DeviceInfo", k);
            LogLine("Device Info No %d : %d\n", k, static_cast<int>(device->deviceType));
        }
    }
    RegCloseKey(key);
}

HRESULT CParameter::CreateForConfigure() {
    // A Direct3D object given beforehand is used as it is (the tests give a scripted one).
    if (!direct3D) direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) return ShowErrorMessage(apperr::kNoDirect3D, ErrorKind::MustExit);
    enumeration.direct3D = direct3D;
    enumeration.confirmDevice = AcceptDeviceCallback;
    HRESULT hr = enumeration.EnumerateAdapters();
    if (SUCCEEDED(hr)) hr = ChooseStartSettings();
    if (FAILED(hr)) {
        // This also gives up the reference to an object supplied beforehand. The pointer is
        // cleared so that a further call creates a new object instead of using a released one.
        direct3D->Release();
        direct3D = nullptr;
        return ShowErrorMessage(hr, ErrorKind::MustExit);
    }
    return S_OK;
}
