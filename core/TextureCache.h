// Textures made from embedded images: the inflate buffer, the two loaders and the cache of
// 2D textures keyed by the image's address.
#pragma once

#include <d3d9.h>

#include <cstdint>

// Room of the one buffer every image is inflated into.
inline constexpr uint32_t kTextureInflateBytes = 2107392;
extern uint8_t TextureInflateBuffer[kTextureInflateBytes];

// The image to load from an asset: a zlib stream (0x78 0x9C) is inflated into the buffer,
// anything else is taken as it is. False when the stream is damaged.
[[nodiscard]] bool InflateImageAsset(const void* data, uint32_t size, const void** source, uint32_t* sourceSize);

struct TextureCache {
    static constexpr int kCapacity = 1000;
    static constexpr int kKeyBytes = 100;

    char keys[kCapacity][kKeyBytes];
    IDirect3DTexture9* textures[kCapacity];
    int32_t count;
};
extern TextureCache textureCache;

// The cached texture of an image, made on first request; 0 on success, also on a hit.
[[nodiscard]] HRESULT CreateTextureFromAsset(IDirect3DDevice9* device, const void* data, uint32_t size,
                                             IDirect3DTexture9** outTexture, D3DFORMAT format);
// A new cube texture the caller owns; never cached.
[[nodiscard]] HRESULT CreateCubeTextureFromAsset(IDirect3DDevice9* device, const void* data, uint32_t size,
                                                 IDirect3DCubeTexture9** outCubeTexture);
// Empties the entry of a texture and releases it; always 0.
int ReleaseCachedTexture(IDirect3DTexture9* texture);
