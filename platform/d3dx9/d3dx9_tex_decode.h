// Texture file decoding and level building, apart from any device: BMP, TGA and DDS images in,
// the bytes of each face's levels in the wanted format out.
#pragma once

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdint>
#include <vector>

namespace btdx {

// Texels as bytes B, G, R, A (the memory order of A8R8G8B8).
struct Bgra8Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> texels;
};

// One decoded file: per face, its stored levels. Compressed levels keep their blocks, and
// `faces` also holds level 0 of each face decoded to BGRA bytes for resampling.
struct DecodedFile {
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    D3DFORMAT format = D3DFMT_UNKNOWN;  // the file's own format
    uint32_t width = 0, height = 0;
    bool cube = false;
    struct Face {
        std::vector<std::vector<uint8_t>> stored;  // stored levels, in `format`
        std::vector<Bgra8Image> decoded;            // the same levels as BGRA bytes
    };
    std::vector<Face> faces;
};

// D3D_OK, or D3DXERR_INVALIDDATA for data that is no readable image.
HRESULT DecodeFile(const void* data, uint32_t size, DecodedFile* out);
// The same with every BMP read by stb_image (DecodeFile reads plain ones itself, to the same bytes).
HRESULT DecodeFileWithStb(const void* data, uint32_t size, DecodedFile* out);

// Bytes of one level of a format; 0 for formats the loaders cannot write.
uint32_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height);
// Bytes of one row of texels (of 4-row blocks for DXTn).
uint32_t RowBytes(D3DFORMAT format, uint32_t width);
bool IsBlockFormat(D3DFORMAT format);

// Resamples with the D3DX filter word (point for NONE/POINT, else a tent; mirror bits at edges).
Bgra8Image Resample(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter);
// The general path, through stb_image_resize.
Bgra8Image ResampleWithStb(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter);
// The same bytes for any resize with a box, triangle or linear filter (each axis up or down, the
// mirror bits), taken from stb's own weights without its padded copy and generic loops; false for
// point sampling, an unchanged size or an empty image.
[[nodiscard]] bool ResampleSeparable(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter, Bgra8Image* out);
// The same bytes for an exact halving (an axis may stay at 1 texel) with the box or triangle
// filter, taken without stb's padded copy and generic loops; false where it does not apply.
[[nodiscard]] bool ResampleHalving(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter, Bgra8Image* out);

// BGRA bytes to a format's level bytes, and back (DXTn decoded, X8 read as opaque).
bool Encode(const Bgra8Image& image, D3DFORMAT format, std::vector<uint8_t>* out);
bool Decode(const uint8_t* bytes, uint32_t width, uint32_t height, D3DFORMAT format, Bgra8Image* out);

// Number of levels a request makes: D3DX_DEFAULT or 0 give the full chain.
uint32_t LevelCount(uint32_t width, uint32_t height, uint32_t requested);
uint32_t RoundUpToPowerOfTwo(uint32_t n);

// The bytes of every level of one face: stored levels of the right size and format are taken
// unchanged, the others resampled from the level above with mipFilter.
bool BuildLevels(const DecodedFile& file, size_t face, uint32_t width, uint32_t height, uint32_t levels,
                 D3DFORMAT format, DWORD filter, DWORD mipFilter, std::vector<std::vector<uint8_t>>* out);

}  // namespace btdx
