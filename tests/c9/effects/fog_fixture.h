// The fog's test fixture: the real headless device at a square back buffer with a depth buffer,
// an aimed camera, the settings tree, and read-back of targets and of the back buffer.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "C4VertexObject.h"
#include "StaticMeshes.h"
#include "Z9CodecTexture.h"
#include "Z9VolumeFog.h"
#include "beach_fixture.h"
#include "sea_settings.h"

namespace fogtest {

// A closed test volume: the static cube of half-size 10 (the shaft box before the shafts reshape
// their buffer), placed by `position` and `scale`, drawn only through its host.
class Cube : public C4VertexObject {
   public:
    Cube() {
        useStrips = 0;
        flags |= alwaysVisible;
        cullDistance = 1000.0f;
        AddMeshRecord(&ShaftBoxMeshRecord);
    }
    int Render() override {
        if (renderHost) renderHost->RenderMember(this);
        return 0;
    }
};

inline D3DXVECTOR4 Decoded(uint32_t c, const D3DXVECTOR4& decode) {
    const float r = float((c >> 16) & 0xFF) / 255.0f, g = float((c >> 8) & 0xFF) / 255.0f,
                b = float(c & 0xFF) / 255.0f;
    return D3DXVECTOR4(r * decode.x + g * decode.y + b * decode.z, r, g, b);
}

}  // namespace fogtest

class FogTest : public BeachTest {
   protected:
    static constexpr int kSize = 160;
    void SetUp() override {
        BeachTest::SetUp();
        // The real device throughout, at a frame size of the fog's own.
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        ASSERT_EQ(recorder.real->Reset(&pp), D3D_OK);
        app->device = recorder.real;
        app->backBufferDesc.Width = kSize;
        app->backBufferDesc.Height = kSize;
        aimed.RestoreDeviceObjects();
        CurrentSceneFog = nullptr;
        CurrentCodecTexture = nullptr;
        seatest::SetSetting("SunHeight", 30);
    }
    void TearDown() override {
        CurrentSceneFog = nullptr;
        CurrentCodecTexture = nullptr;
        BeachTest::TearDown();
    }
    // A surface's pixels as ARGB words, top row first.
    std::vector<uint32_t> Read(IDirect3DSurface9* surface) {
        std::vector<uint32_t> px;
        D3DSURFACE_DESC desc;
        if (!surface || surface->GetDesc(&desc) != D3D_OK) return px;
        IDirect3DSurface9* copy = nullptr;
        if (recorder.real->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                       &copy, nullptr) != D3D_OK)
            return px;
        D3DLOCKED_RECT lr;
        if (recorder.real->GetRenderTargetData(surface, copy) == D3D_OK &&
            copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            px.resize(size_t(desc.Width) * desc.Height);
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                            desc.Width * 4);
            copy->UnlockRect();
        }
        copy->Release();
        return px;
    }
    std::vector<uint32_t> ReadBackBuffer() {
        IDirect3DSurface9* back = nullptr;
        recorder.real->GetRenderTarget(0, &back);
        std::vector<uint32_t> px = Read(back);
        if (back) back->Release();
        return px;
    }
    // One frame of the world: its update, its pre-render pass (the fogs' depth passes) and its
    // render pass into the back buffer, read back.
    std::vector<uint32_t> WorldFrame(float now) {
        Advance(now);
        return Draw();
    }
    void Advance(float now) {
        app->world->FrameMove(now - lastTime);
        lastTime = now;
    }
    // The passes alone, so two frames of one world state can be compared.
    std::vector<uint32_t> Draw() {
        app->world->PreRender();
        app->world->Render();
        return ReadBackBuffer();
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kSize + x]; }
    float lastTime = 0;
};
