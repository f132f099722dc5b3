// A scripted Direct3D object for the saver's device tests: fixed desktop modes per adapter and
// a format check whose answer and arguments the test sees.
#pragma once

#include <d3d9.h>

#include <vector>

// Only three answers depend on the object's state: the adapter count and the desktop mode come
// from desktops, and CheckDeviceFormat returns formatResult after recording its arguments. The
// other methods return constants, so a caller asking here for a mode list, capabilities or a
// device gets a zero count or a failure.
class FakeDirect3D : public IDirect3D9 {
public:
    struct FormatCheck {
        UINT adapter;
        D3DDEVTYPE type;
        D3DFORMAT adapterFormat;
        DWORD usage;
        D3DRESOURCETYPE resource;
        D3DFORMAT format;
    };

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is constant, so Release never destroys the object and a fixture can hold it as a
    // plain member.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_NOTAVAILABLE; }
    UINT GetAdapterCount() override { return static_cast<UINT>(desktops.size()); }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return D3DERR_NOTAVAILABLE; }
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return D3DERR_NOTAVAILABLE; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        // With two desktops the valid ordinals are 0 and 1; ordinal 2 fails and leaves *mode
        // untouched.
        if (adapter >= desktops.size()) return D3DERR_INVALIDCALL;
        *mode = desktops[adapter];
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resource, D3DFORMAT format) override {
        // Recorded before the answer is given, so a check scripted to fail is listed too, in call
        // order.
        formatChecks.push_back({adapter, type, adapterFormat, usage, resource, format});
        return formatResult;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override {
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return D3DERR_NOTAVAILABLE; }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return D3DERR_NOTAVAILABLE;
    }

    std::vector<D3DDISPLAYMODE> desktops;  // one per adapter
    // Given to every CheckDeviceFormat call, whatever its arguments, until a test changes it.
    HRESULT formatResult = D3D_OK;
    // Nothing here empties the list, so it covers the object's whole life.
    std::vector<FormatCheck> formatChecks;
};
