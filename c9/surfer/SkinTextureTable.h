// The textures the skinned models' materials name: the embedded images by file name, and the one
// table of texture slots every skinned object shares.
#pragma once

#include <d3d9.h>

#include <cstdint>

struct EmbeddedTextureRow {
    const char* name;  // lower case, no path; null ends the table
    const void* stream;
    uint32_t compressedSize;
};

// The model's three images; the name is only a key, the content decides the format.
extern const EmbeddedTextureRow EmbeddedTextureTable[4];

struct SkinTextureSlot {
    const void* source;
    uint32_t size;
    IDirect3DTexture9* texture;  // made at restore, released at invalidate
};

struct SkinTextureTableData {
    static constexpr int32_t kCapacity = 50;
    SkinTextureSlot slots[kCapacity];
    int32_t count;
};
extern SkinTextureTableData SkinTextureTable;
