// The captures' fixture: the skinned object's engine over the real device at a back buffer of its
// own, the codec of the captures, and read-backs of targets, cube faces and the bound targets.
#pragma once

#include <d3d9.h>

#include <vector>

#include "C7ShadowMap.h"
#include "C7Surfer.h"
#include "C8SurferCam.h"
#include "Z9CodecTexture.h"
#include "Z9WaveFace.h"
#include "sea_settings.h"
#include "skin_fixture.h"

namespace capturetest {

// Render target 0, the depth surface and the viewport as bound; holds references until freed.
struct Bound {
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    D3DVIEWPORT9 viewport{};
    explicit Bound(IDirect3DDevice9* device) {
        device->GetRenderTarget(0, &target);
        if (FAILED(device->GetDepthStencilSurface(&depth))) depth = nullptr;
        device->GetViewport(&viewport);
    }
    ~Bound() {
        if (target) target->Release();
        if (depth) depth->Release();
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    bool operator==(const Bound& o) const {
        return target == o.target && depth == o.depth && viewport.X == o.viewport.X && viewport.Y == o.viewport.Y &&
               viewport.Width == o.viewport.Width && viewport.Height == o.viewport.Height;
    }
};

}  // namespace capturetest

class CaptureTest : public SkinTest {
   protected:
    static constexpr UINT kSize = 128;
    void SetUp() override {
        SkinTest::SetUp();
        Resize(kSize, kSize);
        CurrentSea = nullptr;
        CurrentCodecTexture = nullptr;
        seatest::SetSetting("SunHeight", 30);
        seatest::SetSetting("SunDirection", 0);
        seatest::SetSetting("Reflect", 1);
        seatest::SetSetting("Refract", 1);
        // The default sun: 30 degrees high, travelling along +z.
        app->world->sunDirection = D3DXVECTOR4(0, -0.5f, 0.8660254f, 1);
    }
    void TearDown() override {
        CurrentSea = nullptr;
        CurrentCodecTexture = nullptr;
        SkinTest::TearDown();
    }
    void Resize(UINT width, UINT height) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        ASSERT_EQ(recorder.real->Reset(&pp), D3D_OK);
        app->backBufferDesc.Width = width;
        app->backBufferDesc.Height = height;
        aimed.RestoreDeviceObjects();
    }
    // A render-target surface's texels as ARGB words, or as floats for R32F, top row first.
    template <typename Texel>
    std::vector<Texel> Read(IDirect3DSurface9* surface, D3DFORMAT format) {
        std::vector<Texel> out;
        D3DSURFACE_DESC desc;
        if (!surface || surface->GetDesc(&desc) != D3D_OK) return out;
        IDirect3DSurface9* copy = nullptr;
        if (recorder.real->CreateOffscreenPlainSurface(desc.Width, desc.Height, format, D3DPOOL_SYSTEMMEM, &copy,
                                                       nullptr) != D3D_OK)
            return out;
        D3DLOCKED_RECT lr;
        if (recorder.real->GetRenderTargetData(surface, copy) == D3D_OK &&
            copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            out.resize(size_t(desc.Width) * desc.Height);
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&out[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                            desc.Width * sizeof(Texel));
            copy->UnlockRect();
        }
        copy->Release();
        return out;
    }
    std::vector<uint32_t> ReadFace(IDirect3DCubeTexture9* cube, int face) {
        IDirect3DSurface9* s = nullptr;
        if (!cube || cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &s) != D3D_OK) return {};
        std::vector<uint32_t> out = Read<uint32_t>(s, D3DFMT_A8R8G8B8);
        s->Release();
        return out;
    }
    // A depth the codec of the captures wrote, decoded as the surfer's capture shader does.
    static float Decode(uint32_t argb) {
        const D3DXVECTOR4 d = Z9CodecTexture::DecodeVectorFor(7);
        return float((argb >> 16) & 0xFF) / 255.0f * d.x + float((argb >> 8) & 0xFF) / 255.0f * d.y +
               float(argb & 0xFF) / 255.0f * d.z;
    }
};
