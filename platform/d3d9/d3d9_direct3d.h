// IDirect3D9: adapters (SDL displays), their modes, the caps table and the format checks.
#pragma once

#include <d3d9.h>

#include <vector>

namespace btd3d {

// Points are not scaled: the caps' MaxPointSize, and the default POINTSIZE_MAX.
constexpr float kMaxPointSize = 1.0f;

// The one documented caps table of this layer's HAL device (see README.md).
D3DCAPS9 HalCaps(UINT adapter);

// Keeps only a reference count and the headless flag; display data is asked of SDL on each call.
// Release() deletes the object, so it must live on the heap and be created with new.
class Direct3D final : public IDirect3D9 {
public:
    Direct3D();
    ~Direct3D();

    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // There is no software rasteriser to plug in, so registration is refused whatever is passed.
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_INVALIDCALL; }
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE ms, DWORD* quality) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat,
                                   D3DFORMAT depthFormat) override;
    // No conversion between formats is offered, so the arguments do not matter.
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3DERR_NOTAVAILABLE; }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** out) override;

    // Asks for the count each time, so the answer follows displays being added or removed. Adapter
    // 0 always passes, since the count is at least 1.
    bool Valid(UINT adapter) { return adapter < GetAdapterCount(); }

private:
    std::vector<D3DDISPLAYMODE> Modes(UINT adapter, D3DFORMAT format);
    // Starts at one for the creator, who therefore does not call AddRef.
    ULONG refs_ = 1;
    // Set in the constructor and not changed afterwards.
    bool headless_;
};

}  // namespace btd3d
