// The texel box of a sprite image and the texture-coordinate span its samples can reach.
#include "SpriteTrim.h"

#include <d3dx9.h>

#include "TextureCache.h"

namespace sky {

bool FindTexelBox(IDirect3DDevice9* device, const void* asset, uint32_t assetSize, uint32_t mask, TexelBox* box) {
    *box = TexelBox{};
    const void* source = nullptr;
    uint32_t sourceSize = 0;
    if (!device || !InflateImageAsset(asset, assetSize, &source, &sourceSize)) return false;
    // The cache's own size and filter, so that level 0 holds the texels the draws sample.
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, source, sourceSize, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                   D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, filter, filter, 0, nullptr,
                                                   nullptr, &texture)) ||
        !texture)
        return false;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    bool found = false;
    if (SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
        SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        box->width = static_cast<int32_t>(desc.Width);
        box->height = static_cast<int32_t>(desc.Height);
        box->left = box->width;
        box->top = box->height;
        for (int32_t y = 0; y < box->height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                static_cast<size_t>(y) * locked.Pitch);
            for (int32_t x = 0; x < box->width; ++x) {
                if (!(row[x] & mask)) continue;
                found = true;
                if (x < box->left) box->left = x;
                if (x > box->right) box->right = x;
                if (y < box->top) box->top = y;
                if (y > box->bottom) box->bottom = y;
            }
        }
        texture->UnlockRect(0);
    }
    texture->Release();
    if (!found) *box = TexelBox{};
    return found;
}

Span SampleSpan(int32_t first, int32_t last, int32_t size, float reach) {
    if (size <= 0 || first > last) return {};
    const float n = static_cast<float>(size);
    // A bilinear sample at s reads texels floor(s * n - 0.5) and the next, so texels first..last
    // are read for s in [(first - 0.5) / n, (last + 1.5) / n); widened by one texel each side.
    const float from = (static_cast<float>(first) - 1.5f) / n, to = (static_cast<float>(last) + 2.5f) / n;
    // Samples reach s = c + offset up to 1 + reach: wrapped back they land at the axis' start,
    // and a box at the far edge is read from c near 0.
    if (from <= reach || to >= 1.0f) return {};
    return {from - reach, to};
}

UvRect SampleRect(const TexelBox& box, float reach) {
    return {SampleSpan(box.left, box.right, box.width, reach), SampleSpan(box.top, box.bottom, box.height, reach)};
}

}  // namespace sky
