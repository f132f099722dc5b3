// The scene's image tables: lists of embedded images that scene classes index by number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EmbeddedAsset.h"

// Two parallel arrays: each image's stream address, fixed in the stored image, and its
// compressed size, filled at start-up from the asset's compressed-size word.
template <size_t Count>
struct ImageTable {
    static constexpr size_t count = Count;
    const void* data[Count];
    uint32_t size[Count];
};

// {data, size} pairs by palm attribute id, ended by {null, 0}, then the number of images.
struct PalmTextureList {
    AssetDescriptor entries[5];
    uint32_t count;
};

// The water's 64x64 height frames: `C4BlendTexture` textures 0 to 31, `C8PerturbTex`.
extern ImageTable<32> BlendFrameTable;
// The 128x128 spray frames; `C8AniPanel` stacks entries 10 to 59.
extern ImageTable<79> AniFrameTable;
// The cloud images; `C8Cloud` takes entry 0.
extern ImageTable<10> CloudTextureTable;
// The palm trees' images: bark, frond, frond strip, crown.
extern PalmTextureList PalmTextureTable;

// The start-up fills, run by this file's static initialiser; running them again writes the
// same values.
void FillPalmTextureTable();
void FillImageTableSizes();
