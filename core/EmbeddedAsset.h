// The record every embedded asset is linked as: a zlib stream, its two sizes, then its descriptor.
#pragma once

#include <cstdint>

// A stored asset as its consumers take it: the first byte and the stored length.
struct AssetDescriptor {
    const void* data;
    uint32_t size;
};

// StoredBytes is the stream's length rounded up to 4; the tail bytes are zero. The descriptor's
// pointer gives the record its 8-byte alignment, so the padding before it falls where it must.
template <uint32_t StoredBytes>
struct EmbeddedAsset {
    uint8_t stream[StoredBytes];
    uint32_t compressedSize;
    uint32_t expandedSize;
    AssetDescriptor descriptor;
};
