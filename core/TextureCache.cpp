// The texture loaders over embedded images, and the cache that shares a texture per image.
#include "TextureCache.h"

#include <zlib.h>

#include <d3dx9.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Log.h"

// Turns embedded image data into Direct3D textures. InflateImageAsset hands D3DX either the
// original bytes or the inflated copy in this one shared buffer, so an inflated image is good only
// until the next inflation overwrites it. 2D textures go into a table keyed by the data's address
// and are shared between requests, while cube textures go straight to the caller. Both kinds live
// in the default pool, so they have to be released before a device reset.
uint8_t TextureInflateBuffer[kTextureInflateBytes];
TextureCache textureCache;

bool InflateImageAsset(const void* data, uint32_t size, const void** source, uint32_t* sourceSize) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size < 2 || bytes[0] != 0x78 || bytes[1] != 0x9C) {
        *source = data;
        *sourceSize = size;
        return true;
    }
    uLongf length = kTextureInflateBytes;
    // On entry length is the room in the buffer; on success zlib replaces it with the inflated
    // size. An image larger than the room ends in Z_BUF_ERROR and is refused like a damaged one.
    const int z = uncompress(TextureInflateBuffer, &length, bytes, size);
    if (z == Z_MEM_ERROR) LogLine("VIRU texture expansion.\n");
    *source = TextureInflateBuffer;
    *sourceSize = static_cast<uint32_t>(length);
    // A damaged stream must not reach the loader as if it were an image.
    return z == Z_OK;
}

HRESULT CreateTextureFromAsset(IDirect3DDevice9* device, const void* data, uint32_t size,
                               IDirect3DTexture9** outTexture, D3DFORMAT format) {
    char key[TextureCache::kKeyBytes];
    // The key is the address as hex text: data at 0x1A2B40 gives "1A2B40". The format takes no
    // part, so a later request for the same address gets the first texture even if it names
    // another format.
    std::snprintf(key, sizeof key, "%" PRIXPTR, reinterpret_cast<uintptr_t>(data));
    TextureCache& cache = textureCache;
    for (int i = 0; i < cache.count; ++i)
        if (std::strcmp(cache.keys[i], key) == 0) {
            *outTexture = cache.textures[i];
            return D3D_OK;
        }
    const void* source = nullptr;
    uint32_t sourceSize = 0;
    if (!InflateImageAsset(data, size, &source, &sourceSize)) {
        *outTexture = nullptr;
        return D3DXERR_INVALIDDATA;
    }
    // A full table takes the first emptied entry, so resets of a long run do not overflow it.
    int slot = cache.count;
    if (slot == TextureCache::kCapacity) {
        slot = -1;
        for (int i = 0; i < cache.count && slot < 0; ++i)
            if (cache.keys[i][0] == '\0' && !cache.textures[i]) slot = i;
        if (slot < 0) {
            *outTexture = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, source, sourceSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                                           D3DX_DEFAULT, 0, format, D3DPOOL_DEFAULT, filter, filter, 0,
                                                           nullptr, nullptr, outTexture);
    std::memcpy(cache.keys[slot], key, sizeof key);
    cache.textures[slot] = *outTexture;
    if (slot == cache.count) ++cache.count;
    return hr;
}

HRESULT CreateCubeTextureFromAsset(IDirect3DDevice9* device, const void* data, uint32_t size,
                                   IDirect3DCubeTexture9** outCubeTexture) {
    const void* source = nullptr;
    uint32_t sourceSize = 0;
    if (!InflateImageAsset(data, size, &source, &sourceSize)) {
        *outCubeTexture = nullptr;
        return D3DXERR_INVALIDDATA;
    }
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, source, sourceSize, D3DX_DEFAULT, 5, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0, nullptr,
                                                   nullptr, outCubeTexture);
}

// A hit in CreateTextureFromAsset adds no reference, so this single Release drops the cache's hold
// for everyone who was handed the texture. The count stays as it is; the emptied slot is refilled
// once the table is full.
int ReleaseCachedTexture(IDirect3DTexture9* texture) {
    TextureCache& cache = textureCache;
    for (int i = 0; i < cache.count; ++i)
        if (cache.textures[i] == texture) {
            cache.textures[i] = nullptr;
            cache.keys[i][0] = '\0';
            if (texture) texture->Release();
            return 0;
        }
    return 0;
}
