// The render-target effects' fixture: the real headless device at a back buffer of the test's
// size, a camera that looks where it is told and may follow an object, and helpers that read a
// surface back and tell which targets the device has bound.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "C3Camera.h"
#include "C3World.h"
#include "C4BlendTexture.h"
#include "Z9GlareBuffer.h"
#include "Z9WaveFace.h"
#include "cache_fixture.h"
#include "sea_frames.h"

namespace seatest {
void SetSetting(const char* registryName, uint32_t value);
}  // namespace seatest

namespace posttest {

using seatest::SetSetting;

// The camera base with a target and a followed object of its own.
class PostCamera : public C3Camera {
   public:
    D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override {
        *out = target;
        return out;
    }
    C3Object* GetFollowedObject() override { return followed; }
    void Look(const D3DXVECTOR3& from, const D3DXVECTOR3& at) {
        position = from;
        target = at;
        Update(0, 0);
    }
    D3DXVECTOR3 target{0, 0, 1};
    C3Object* followed = nullptr;
};

// A surface's pixels as ARGB words, row by row.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(uint32_t x, uint32_t y) const { return px[size_t(y) * width + x]; }
    int Red(uint32_t x, uint32_t y) const { return int((At(x, y) >> 16) & 0xFF); }
    // The sum of the red channel over the image, in units of full intensity.
    double RedEnergy() const {
        double sum = 0;
        for (uint32_t c : px) sum += double((c >> 16) & 0xFF) / 255.0;
        return sum;
    }
};

inline Image Read(IDirect3DDevice9* dev, IDirect3DSurface9* surface) {
    Image image;
    D3DSURFACE_DESC desc;
    if (!surface || FAILED(surface->GetDesc(&desc))) return image;
    image.width = desc.Width;
    image.height = desc.Height;
    image.px.assign(size_t(desc.Width) * desc.Height, 0);
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT lr;
    if (dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                         nullptr) == D3D_OK &&
        dev->GetRenderTargetData(surface, copy) == D3D_OK && copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (uint32_t y = 0; y < desc.Height; ++y)
            std::memcpy(&image.px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        size_t(desc.Width) * 4);
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    return image;
}

}  // namespace posttest

class PostTest : public CacheTest {
   protected:
    static constexpr UINT kWidth = 128;
    static constexpr UINT kHeight = 96;

    void SetUp() override {
        CacheTest::SetUp();
        CurrentGlareBuffer = nullptr;
        CurrentSea = nullptr;
        CurrentBlendTexture = nullptr;
        CreateSettingsTree();
        dev = recorder.real;
        app->device = dev;
        ResetDevice(kWidth, kHeight);
        CurrentCamera = &cam;
        cam.InitDeviceObjects();
        cam.RestoreDeviceObjects();
        cam.Look(D3DXVECTOR3(0, 5, -20), D3DXVECTOR3(0, 5, 0));
    }
    void TearDown() override {
        CurrentGlareBuffer = nullptr;
        CurrentSea = nullptr;
        CurrentBlendTexture = nullptr;
        CacheTest::TearDown();
        CurrentCamera = nullptr;
    }
    // Resets the device to a back buffer of w x h and takes its size, as the shell does.
    HRESULT ResetDevice(UINT w, UINT h) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        const HRESULT hr = dev->Reset(&pp);
        if (SUCCEEDED(hr)) {
            IDirect3DSurface9* bb = nullptr;
            dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
            bb->GetDesc(&app->backBufferDesc);
            bb->Release();
        }
        return hr;
    }
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    // A windowed resize as the shell makes it: invalidate, reset to the new size, restore; no init.
    void Resize(UINT w, UINT h) {
        app->world->InvalidateDeviceObjects();
        ASSERT_EQ(ResetDevice(w, h), D3D_OK);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
        cam.RestoreDeviceObjects();
    }
    template <typename T, typename... Args>
    T* Make(Args... args) {
        T* object = new T(args...);
        app->world->AddChild(object);
        return object;
    }
    // The device's back buffer and automatic depth surface (the references are given back).
    IDirect3DSurface9* BackBuffer() {
        IDirect3DSurface9* bb = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        if (bb) bb->Release();
        return bb;
    }
    IDirect3DSurface9* BoundTarget() {
        IDirect3DSurface9* s = nullptr;
        dev->GetRenderTarget(0, &s);
        if (s) s->Release();
        return s;
    }
    IDirect3DSurface9* BoundDepth() {
        IDirect3DSurface9* s = nullptr;
        if (FAILED(dev->GetDepthStencilSurface(&s))) return nullptr;
        if (s) s->Release();
        return s;
    }
    // Runs step with a viewport of its own set and checks the device's target 0, depth surface and
    // viewport are as before afterwards.
    template <typename Step>
    void ExpectTargetsPutBack(Step step, const char* what) {
        IDirect3DSurface9* depth = BoundDepth();
        ASSERT_NE(depth, nullptr);
        const D3DVIEWPORT9 before = {3, 2, app->backBufferDesc.Width - 10, app->backBufferDesc.Height - 7, 0.0f, 1.0f};
        ASSERT_EQ(dev->SetViewport(&before), D3D_OK);
        step();
        D3DVIEWPORT9 after{};
        dev->GetViewport(&after);
        EXPECT_EQ(BoundTarget(), BackBuffer()) << what;
        EXPECT_EQ(BoundDepth(), depth) << what;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0)
            << what << ": viewport " << after.X << "," << after.Y << " " << after.Width << "x" << after.Height;
    }
    posttest::Image ReadBackBuffer() { return posttest::Read(dev, BackBuffer()); }

    IDirect3DDevice9* dev = nullptr;
    posttest::PostCamera cam;
};
