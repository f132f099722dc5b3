// The depth codec's textures and vectors.
#include "Z9CodecTexture.h"

#include <cmath>
#include <cstring>

#include "CParameter.h"
#include "Log.h"

// Builds the tables that split a depth into a-bit digits, one per colour channel, and the vectors
// that scale a depth to texture coordinates and weigh the channels back together. The vectors are
// fixed at construction. The textures live from a restore to the next invalidate, which must come
// before another restore because that overwrites the pointers without releasing them.
Z9CodecTexture* CurrentCodecTexture = nullptr;

namespace {

// Creates one managed A8R8G8B8 texture and fills level 0 with texel(x, y); a texture that cannot
// be made stays null, one that cannot be locked stays unfilled.
template <typename Texel>
IDirect3DTexture9* MakeTexture(UINT width, UINT height, Texel texel) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(CurrentApp->device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                                 nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return texture;
    if (locked.Pitch != static_cast<INT>(width * 4)) LogLine("VIRU!! LockRect\n");
    for (UINT y = 0; y < height; ++y) {
        // Steps by the locked pitch, since a row in memory may be wider than its texels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
        for (UINT x = 0; x < width; ++x) row[x] = texel(x, y);
    }
    texture->UnlockRect(0);
    return texture;
}

void Release(IDirect3DTexture9*& texture) {
    if (texture) texture->Release();
    texture = nullptr;
}

}  // namespace

Z9CodecTexture::Z9CodecTexture(int32_t a) : exponent(a) {
    SetName("Z9CodecTexture");
    decodeVector = DecodeVectorFor(a);
    encodeVector = EncodeVectorFor(a);
}

// For a = 7 the weights are 2, 1/64 and 1/8192: depth 0.5 is stored as red 64, and 64 / 255 * 2
// reads back as about 0.502.
D3DXVECTOR4 Z9CodecTexture::DecodeVectorFor(int32_t a) {
    return D3DXVECTOR4(std::ldexp(1.0f, 8 - a), std::ldexp(1.0f, 8 - 2 * a), std::ldexp(1.0f, 8 - 3 * a), 1.0f);
}

D3DXVECTOR4 Z9CodecTexture::EncodeVectorFor(int32_t a) {
    return D3DXVECTOR4(1.0f, std::ldexp(1.0f, a), std::ldexp(1.0f, 2 * a), 0.0f);
}

int Z9CodecTexture::RestoreDeviceObjects() {
    if (exponent < 1 || exponent > kMaxExponent) return 0;
    const UINT side = 1u << exponent;
    codecXY = MakeTexture(side, side, [](UINT x, UINT y) { return 0xFF000000u | x << 16 | y << 8; });
    codecX = MakeTexture(side, side, [](UINT x, UINT) { return 0xFF000000u | x; });
    // The multiplication copies x into red, green and blue alike.
    codecRamp = MakeTexture(kRampWidth, 1, [](UINT x, UINT) { return 0xFF000000u | x * 0x010101u; });
    return 0;
}

int Z9CodecTexture::InvalidateDeviceObjects() {
    Release(codecX);
    Release(codecXY);
    Release(codecRamp);
    return 0;
}

// Hands out the field's address, so a caller that keeps it sees null after an invalidate and the
// new texture after a restore.
IDirect3DTexture9** Z9CodecTexture::GetTexture(int32_t index) {
    switch (index) {
    case 0: return &codecX;
    case 1: return &codecXY;
    case 2: return &codecRamp;
    default: return nullptr;
    }
}
