// A Direct3D object whose adapters, modes, device types and format answers a test scripts, and a
// device whose Reset, TestCooperativeLevel and Present results it scripts; both write what the
// shell asks of them into one event list.
#pragma once

#include <d3d9.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_device.h"

namespace shelltest {

// Everything the fakes and the test application record, in call order.
inline std::vector<std::string>& Events() {
    // One list serves the whole process, and nothing here empties it. A test that compares events
    // has to clear what earlier tests left behind.
    static std::vector<std::string> events;
    return events;
}

// Back buffer 0: reports the size the device was last created or reset with.
class FakeSurface : public IDirect3DSurface9 {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // Only counts. The surface is a member of ScriptedDevice, so it must not delete itself at
    // zero.
    ULONG Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3D_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3D_OK; }
    HRESULT FreePrivateData(REFGUID) override { return D3D_OK; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = {};
        // Only the size is filled in; the other fields, format included, read as zero.
        desc->Width = width;
        desc->Height = height;
        return D3D_OK;
    }
    // There are no pixels behind this surface, so locking it or asking for a device context is
    // refused.
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }
    HRESULT GetDC(HDC*) override { return D3DERR_INVALIDCALL; }
    HRESULT ReleaseDC(HDC) override { return D3DERR_INVALIDCALL; }

    UINT width = 0, height = 0;
    ULONG refs = 1;
};

// Takes call results from scripted queues and logs the calls whose order matters.
// ScriptedDirect3D::CreateDevice builds it and keeps ownership.
class ScriptedDevice : public FakeDevice {
public:
    HRESULT TestCooperativeLevel() override {
        HRESULT hr = Next(cooperativeLevels);
        Events().push_back("TestCooperativeLevel");
        return hr;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
        HRESULT hr = Next(resetResults);
        Events().push_back(SUCCEEDED(hr) ? "Reset" : "Reset failed");
        // A failed Reset leaves params and the back buffer size as they were, so a test can tell
        // that the old settings are still in force.
        if (SUCCEEDED(hr)) Take(*pp);
        return hr;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        Events().push_back("Present");
        HRESULT hr = Next(presentResults);
        // Runs after this call's result has been taken, so a result the hook queues when the
        // script is empty applies to the next Present, not this one.
        if (onPresent) onPresent();
        return hr;
    }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) override {
        // The caller receives its own reference, as COM requires, and has to release it. The count
        // is back at 1 when every such reference has been returned.
        backBuffer.AddRef();
        *out = &backBuffer;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* out) override {
        *out = caps;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD) override {
        // Counts how often each state is set and drops the value.
        ++renderStateSets[state];
        return D3D_OK;
    }
    ULONG Release() override {
        Events().push_back("Release device");
        return FakeDevice::Release();
    }
    // Shared by CreateDevice and Reset so that both report size the same way. A size of 0 is kept
    // as 0 and not replaced by that of the window.
    void Take(const D3DPRESENT_PARAMETERS& pp) {
        params = pp;
        backBuffer.width = pp.BackBufferWidth;
        backBuffer.height = pp.BackBufferHeight;
    }

    // Each call takes the next scripted result; an empty script answers D3D_OK.
    std::deque<HRESULT> cooperativeLevels, resetResults, presentResults;
    std::function<void()> onPresent;
    D3DPRESENT_PARAMETERS params{};
    D3DCAPS9 caps{};
    std::map<D3DRENDERSTATETYPE, int> renderStateSets;
    FakeSurface backBuffer;

private:
    // Consumes the script from the front. With DEVICELOST and DEVICENOTRESET queued, the first two
    // calls return those in turn and the third and later ones D3D_OK.
    static HRESULT Next(std::deque<HRESULT>& script) {
        if (script.empty()) return D3D_OK;
        HRESULT hr = script.front();
        script.pop_front();
        return hr;
    }
};

struct FakeAdapter {
    std::string description = "Scripted Adapter";
    // Independent of modes: changing the desktop adds no mode to the list.
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;       // of every format; the mode count is asked per format
    std::map<D3DDEVTYPE, D3DCAPS9> devices;  // the device types it offers, with their caps
};

// Caps of a hardware device with transform and lighting and every present interval.
inline D3DCAPS9 HardwareCaps(D3DDEVTYPE type = D3DDEVTYPE_HAL) {
    D3DCAPS9 caps{};
    caps.DeviceType = type;
    // PUREDEVICE is left out, so a test that needs pure hardware processing must add the bit
    // itself.
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                 D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    return caps;
}

// One adapter with a HAL device, a desktop of 1024 x 768 X8R8G8B8 and three modes.
inline FakeAdapter OneHalAdapter() {
    FakeAdapter a;
    a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
    a.devices[D3DDEVTYPE_HAL] = HardwareCaps();
    return a;
}

// Its public fields are the script, read at the time of each call, so changes count from the next
// call on. The object belongs to the test, and Release lowers the count without deleting it.
class ScriptedDirect3D : public IDirect3D9 {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        Events().push_back("Release Direct3D");
        return --refs;
    }
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_NOTAVAILABLE; }
    UINT GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        *id = {};
        // snprintf cuts a long description to fit the fixed array and still terminates it. The
        // at() call throws on an ordinal out of range.
        snprintf(id->Description, sizeof id->Description, "%s", adapters.at(a).description.c_str());
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT format) override {
        // Recorded before the modes are counted, so a format with no modes is noted too.
        modeFormatsAsked.insert(format);
        return static_cast<UINT>(ModesOf(a, format).size());
    }
    // The index runs within one format, not over the whole mode list. With modes X8R8G8B8, R5G6B5,
    // X8R8G8B8, index 1 of X8R8G8B8 is the third entry. Both this and the count go through
    // ModesOf, so they agree.
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override {
        *mode = ModesOf(a, format).at(index);
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override {
        *mode = adapters.at(a).desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        // The predicate is not told the adapter, so one rule holds for all of them.
        return deviceTypeOk(type, adapterFormat, backBufferFormat, windowed != 0) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) override {
        // Only a query for exactly the depth-stencil usage consults the script; other usages
        // succeed for any format.
        if (usage == D3DUSAGE_DEPTHSTENCIL) return depthFormats.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT surface, BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD* qualities) override {
        auto it = multiSamples.find(type);
        if (it == multiSamples.end()) return D3DERR_NOTAVAILABLE;
        // A conflict applies only when the caller passes no quality pointer. The same surface and
        // type asked with a pointer succeeds and yields the count.
        if (!qualities && conflicts.count({surface, type})) return D3DERR_NOTAVAILABLE;
        if (qualities) *qualities = it->second;
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE type, D3DCAPS9* caps) override {
        auto& devices = adapters.at(a).devices;
        auto it = devices.find(type);
        if (it == devices.end()) return D3DERR_NOTAVAILABLE;
        *caps = it->second;
        // Adapters are often copies of one another and their stored caps carry no ordinal, so the
        // requested one is written in. Callbacks can then tell adapters apart by it.
        caps->AdapterOrdinal = a;
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE type, HWND, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** out) override {
        // Recorded before the result is decided, so failed attempts appear in created too, with
        // the parameters copied as they arrived.
        created.push_back({a, type, flags, *pp});
        Events().push_back("CreateDevice");
        if (!createResults.empty()) {
            HRESULT hr = createResults.front();
            createResults.pop_front();
            // On failure no device is made and the out pointer is left untouched. A queued success
            // is used up as well and falls through to normal creation.
            if (FAILED(hr)) return hr;
        }
        auto device = std::make_unique<ScriptedDevice>();
        device->Take(*pp);
        device->caps = adapters.at(a).devices.at(type);
        // Lets a test fill the new device's queues before the caller sees it. LastDevice does not
        // return this device yet, so the hook must use its argument.
        if (onCreate) onCreate(*device);
        *out = device.get();
        // Moving the unique_ptr does not move the device, so the pointer handed out stays valid,
        // also when the vector grows.
        devices.push_back(std::move(device));
        return D3D_OK;
    }

    std::vector<D3DDISPLAYMODE> ModesOf(UINT a, D3DFORMAT format) const {
        std::vector<D3DDISPLAYMODE> out;
        for (const D3DDISPLAYMODE& m : adapters.at(a).modes)
            if (m.Format == format) out.push_back(m);
        return out;
    }
    // Null until a creation has succeeded. A device the caller has released is still returned,
    // since devices keeps its entry.
    ScriptedDevice* LastDevice() { return devices.empty() ? nullptr : devices.back().get(); }

    struct Creation {
        UINT adapter;
        D3DDEVTYPE type;
        DWORD flags;
        D3DPRESENT_PARAMETERS params;
    };

    // Starts with one adapter, so tests can edit adapters[0] directly or append more.
    std::vector<FakeAdapter> adapters{OneHalAdapter()};
    // By default the display formats X8R8G8B8 and R5G6B5 each render into themselves and
    // X8R8G8B8 also into A8R8G8B8, windowed and full screen.
    std::function<bool(D3DDEVTYPE, D3DFORMAT, D3DFORMAT, bool)> deviceTypeOk = [](D3DDEVTYPE, D3DFORMAT adapter,
                                                                                  D3DFORMAT back, bool) {
        return back == adapter || (adapter == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8);
    };
    std::set<D3DFORMAT> depthFormats{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    // Maps each supported type to its number of quality levels; a type without an entry is
    // unsupported.
    std::map<D3DMULTISAMPLE_TYPE, DWORD> multiSamples{{D3DMULTISAMPLE_NONE, 1}};
    std::set<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>> conflicts;  // depth format and type that fail
    std::set<D3DFORMAT> modeFormatsAsked;
    std::deque<HRESULT> createResults;
    std::function<void(ScriptedDevice&)> onCreate;
    std::vector<Creation> created;
    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    ULONG refs = 1;
};

}  // namespace shelltest
