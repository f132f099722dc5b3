// Frames of the real device read back for the sea's tests, and kept as PNG files to look at.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace seatest {

// Draws inside one scene into a size x size target of its own (cleared to black, with its own
// depth surface) and reads it back as ARGB words; the device's targets are put back.
inline std::vector<uint32_t> DrawFrame(IDirect3DDevice9* dev, int size, const std::function<void()>& draw) {
    std::vector<uint32_t> px(size_t(size) * size, 0);
    IDirect3DSurface9 *oldTarget = nullptr, *oldDepth = nullptr, *target = nullptr, *depth = nullptr,
                      *copy = nullptr;
    dev->GetRenderTarget(0, &oldTarget);
    dev->GetDepthStencilSurface(&oldDepth);
    if (dev->CreateRenderTarget(size, size, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                nullptr) == D3D_OK &&
        dev->CreateDepthStencilSurface(size, size, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                       nullptr) == D3D_OK &&
        dev->SetRenderTarget(0, target) == D3D_OK && dev->SetDepthStencilSurface(depth) == D3D_OK &&
        dev->BeginScene() == D3D_OK) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        draw();
        dev->EndScene();
        D3DLOCKED_RECT lr;
        if (dev->CreateOffscreenPlainSurface(size, size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                             nullptr) == D3D_OK &&
            dev->GetRenderTargetData(target, copy) == D3D_OK &&
            copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < size; ++y)
                std::memcpy(&px[size_t(y) * size], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                            size_t(size) * 4);
            copy->UnlockRect();
        }
    }
    dev->SetRenderTarget(0, oldTarget);
    dev->SetDepthStencilSurface(oldDepth);
    for (IDirect3DSurface9* s : {oldTarget, oldDepth, target, depth, copy})
        if (s) s->Release();
    return px;
}

// Writes a frame into the test's scratch folder, and into BT_FRAME_DIR as well when it is set.
inline void KeepFrame(const std::filesystem::path& scratch, const std::string& name,
                      const std::vector<uint32_t>& px, int w, int h) {
    std::vector<uint8_t> rgb;
    for (uint32_t c : px) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    stbi_write_png((scratch / name).c_str(), w, h, 3, rgb.data(), w * 3);
    if (const char* dir = std::getenv("BT_FRAME_DIR"))
        stbi_write_png((std::filesystem::path(dir) / name).c_str(), w, h, 3, rgb.data(), w * 3);
}

}  // namespace seatest
