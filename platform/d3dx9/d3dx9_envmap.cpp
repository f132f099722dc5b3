// ID3DXRenderToEnvMap: renders the six faces of a cube texture through the device's own calls.
#include <d3dx9core.h>

#include <new>

namespace d3dx9 {
namespace {

template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

class RenderToEnvMap final : public ID3DXRenderToEnvMap {
   public:
    RenderToEnvMap(IDirect3DDevice9* device, const D3DXRTE_DESC& desc) : device_(device), desc_(desc) {
        device_->AddRef();
    }
    virtual ~RenderToEnvMap() {
        // Dropped in the middle of a cube: the held references go, the device state stays as it is.
        ReleaseSaved();
        ReleaseInto(depth_);
        device_->Release();
    }

    // Makes the depth surface when one was asked for.
    HRESULT CreateDepth() {
        if (!desc_.DepthStencil || depth_) return D3D_OK;
        return device_->CreateDepthStencilSurface(desc_.Size, desc_.Size, desc_.DepthStencilFormat,
                                                  D3DMULTISAMPLE_NONE, 0, FALSE, &depth_, nullptr);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDevice(LPDIRECT3DDEVICE9* out) override {
        if (!out) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *out = device_;
        return D3D_OK;
    }

    HRESULT GetDesc(D3DXRTE_DESC* out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = desc_;
        return D3D_OK;
    }

    HRESULT BeginCube(LPDIRECT3DCUBETEXTURE9 cube) override {
        if (!cube || cube_ || (desc_.DepthStencil && !depth_)) return D3DERR_INVALIDCALL;
        // The faces are bound directly, so the cube must be a render target of this size.
        D3DSURFACE_DESC level{};
        if (FAILED(cube->GetLevelDesc(0, &level)) || level.Width != desc_.Size || level.Height != desc_.Size ||
            !(level.Usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        HRESULT hr = device_->GetRenderTarget(0, &savedTarget_);
        if (FAILED(hr)) return hr;
        // No depth surface bound is a state to restore too (the call then reports NOTFOUND).
        if (FAILED(device_->GetDepthStencilSurface(&savedDepth_))) savedDepth_ = nullptr;
        hr = device_->GetViewport(&savedViewport_);
        if (FAILED(hr)) {
            ReleaseSaved();
            return hr;
        }
        cube->AddRef();
        cube_ = cube;
        return D3D_OK;
    }

    HRESULT BeginSphere(LPDIRECT3DTEXTURE9) override { return D3DERR_INVALIDCALL; }
    HRESULT BeginHemisphere(LPDIRECT3DTEXTURE9, LPDIRECT3DTEXTURE9) override { return D3DERR_INVALIDCALL; }
    HRESULT BeginParabolic(LPDIRECT3DTEXTURE9, LPDIRECT3DTEXTURE9) override { return D3DERR_INVALIDCALL; }

    HRESULT Face(D3DCUBEMAP_FACES face, DWORD) override {
        if (!cube_ || UINT(face) > UINT(D3DCUBEMAP_FACE_NEGATIVE_Z)) return D3DERR_INVALIDCALL;
        HRESULT hr = EndFaceScene();
        if (FAILED(hr)) return hr;
        IDirect3DSurface9* surface = nullptr;
        hr = cube_->GetCubeMapSurface(face, 0, &surface);
        if (FAILED(hr)) return hr;
        // Binding the face also sets the viewport to the whole face; it is set again in case the
        // caller's viewport outlived an earlier target.
        hr = device_->SetRenderTarget(0, surface);
        surface->Release();
        if (FAILED(hr)) return hr;
        hr = device_->SetDepthStencilSurface(depth_);
        if (FAILED(hr)) return hr;
        const D3DVIEWPORT9 whole{0, 0, desc_.Size, desc_.Size, 0.0f, 1.0f};
        hr = device_->SetViewport(&whole);
        if (FAILED(hr)) return hr;
        hr = device_->BeginScene();
        if (SUCCEEDED(hr)) inScene_ = true;
        return hr;
    }

    HRESULT End(DWORD) override {
        if (!cube_) return D3DERR_INVALIDCALL;
        HRESULT result = EndFaceScene();
        // The render target first: binding it resets the viewport, which is restored after.
        auto keep = [&](HRESULT hr) {
            if (SUCCEEDED(result)) result = hr;
        };
        keep(device_->SetRenderTarget(0, savedTarget_));
        keep(device_->SetDepthStencilSurface(savedDepth_));
        keep(device_->SetViewport(&savedViewport_));
        ReleaseSaved();
        return result;
    }

    HRESULT OnLostDevice() override {
        if (cube_) (void)End(0);
        ReleaseInto(depth_);
        return D3D_OK;
    }

    HRESULT OnResetDevice() override { return CreateDepth(); }

   private:
    HRESULT EndFaceScene() {
        if (!inScene_) return D3D_OK;
        inScene_ = false;
        return device_->EndScene();
    }

    void ReleaseSaved() {
        ReleaseInto(savedTarget_);
        ReleaseInto(savedDepth_);
        ReleaseInto(cube_);
    }

    IDirect3DDevice9* device_;
    D3DXRTE_DESC desc_;
    ULONG refs_ = 1;
    IDirect3DSurface9* depth_ = nullptr;
    // Between BeginCube and End: the cube and what BeginCube found bound.
    IDirect3DCubeTexture9* cube_ = nullptr;
    IDirect3DSurface9* savedTarget_ = nullptr;
    IDirect3DSurface9* savedDepth_ = nullptr;
    D3DVIEWPORT9 savedViewport_{};
    bool inScene_ = false;
};

}  // namespace
}  // namespace d3dx9

HRESULT WINAPI D3DXCreateRenderToEnvMap(LPDIRECT3DDEVICE9 device, UINT size, UINT mipLevels, D3DFORMAT format,
                                 BOOL depthStencil, D3DFORMAT depthStencilFormat, LPD3DXRENDERTOENVMAP* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only one level is rendered; a mip chain would need building after End, which is not offered.
    if (!device || size == 0 || mipLevels != 1) return D3DERR_INVALIDCALL;
    const D3DXRTE_DESC desc{size, mipLevels, format, depthStencil ? TRUE : FALSE, depthStencilFormat};
    auto* object = new (std::nothrow) d3dx9::RenderToEnvMap(device, desc);
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->CreateDepth();
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    *out = object;
    return D3D_OK;
}
