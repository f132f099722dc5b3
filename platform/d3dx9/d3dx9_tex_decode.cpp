// Decoding of BMP and TGA (through stb_image), DDS (here), DXTn blocks (encoded through
// stb_dxt), resampling (through stb_image_resize) and levels.
#include "d3dx9_tex_decode.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
// stb is not our code: its own warnings stay out of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb_dxt.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "d3dx9_parallel.h"

namespace btdx {
namespace {

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// stb fills missing bytes with zeros, so a short file would load; the header's own sizes decide.
// That also keeps a few bytes that claim a huge image from costing its memory and time.
bool BmpLongEnough(const uint8_t* d, uint32_t size) {
    if (size < 54) return false;
    const uint32_t offset = Read32(d + 10);
    const int32_t w = static_cast<int32_t>(Read32(d + 18)), h = static_cast<int32_t>(Read32(d + 22));
    const uint32_t bits = Read16(d + 28), compression = Read32(d + 30);
    if (compression == 1 || compression == 2) return true;  // RLE: stb refuses it
    // Only plain rows and bit fields are rows of a known size; stb would read any other value
    // (a negative one as a signed int) as plain rows.
    if (compression != 0 && compression != 3) return false;
    if (w <= 0 || h == 0) return false;
    const uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
    const uint64_t row = ((uint64_t(w) * bits + 31) / 32) * 4;
    return offset + row * rows <= size;
}

bool TgaLongEnough(const uint8_t* d, uint32_t size) {
    if (size < 18) return false;
    const uint32_t type = d[2];
    const uint64_t pixels = uint64_t(Read16(d + 12)) * Read16(d + 14), pixelBytes = (d[16] + 7) / 8;
    const uint64_t header = 18 + d[0] + (d[1] == 1 ? uint64_t(Read16(d + 5)) * ((d[7] + 7) / 8) : 0);
    if (type == 1 || type == 2 || type == 3) return header + pixels * pixelBytes <= size;
    // RLE: a packet holds at most 128 pixels and takes a count byte and one pixel.
    if (type == 9 || type == 10 || type == 11) return header + (pixels + 127) / 128 * (1 + pixelBytes) <= size;
    return true;  // no image type stb reads
}

// Plain BMPs (the 40-byte header, uncompressed, 8-bit palettised or 24-bit) read as stb reads
// them, without its byte-at-a-time reader and the swap of its RGBA into BGRA: the same checks of
// the offset and palette size, the same row padding and flip, opaque alpha. False for anything
// else, and for an index past the palette (stb reads its own unset entries there), which stb
// then reads. The header's sizes are already known to fit the data.
bool DecodePlainBmp(const uint8_t* d, uint32_t size, Bgra8Image* image) {
    const uint32_t offset = Read32(d + 10), headerBytes = Read32(d + 14), planes = Read16(d + 26);
    const uint32_t bits = Read16(d + 28), compression = Read32(d + 30);
    const int32_t w = static_cast<int32_t>(Read32(d + 18)), h = static_cast<int32_t>(Read32(d + 22));
    constexpr int32_t kLargest = 16384;
    if (headerBytes != 40 || planes != 1 || compression != 0 || (bits != 8 && bits != 24)) return false;
    if (w <= 0 || w > kLargest || h == 0 || h > kLargest || h < -kLargest) return false;
    constexpr uint32_t kPixelsAfterHeader = 14 + 40;
    uint32_t paletteSize = 0;
    if (bits == 24) {
        if (offset != kPixelsAfterHeader) return false;
    } else {
        if (offset < kPixelsAfterHeader + 4) return false;
        paletteSize = (offset - kPixelsAfterHeader) / 4;
        if (paletteSize > 256) return false;
    }
    const uint32_t width = uint32_t(w), height = uint32_t(h < 0 ? -h : h);
    const size_t rowBytes = ((size_t(width) * bits + 31) / 32) * 4;
    if (offset + rowBytes * height > size) return false;
    image->width = width;
    image->height = height;
    image->texels.resize(size_t(width) * height * 4);
    const uint8_t* palette = d + kPixelsAfterHeader;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up unless the height is negative.
        const uint8_t* from = d + offset + rowBytes * (h > 0 ? height - 1 - y : y);
        uint8_t* to = &image->texels[size_t(y) * width * 4];
        if (bits == 24) {
            for (uint32_t x = 0; x < width; ++x, from += 3, to += 4)
                to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
        } else {
            for (uint32_t x = 0; x < width; ++x, to += 4) {
                const uint32_t index = from[x];
                if (index >= paletteSize) return false;
                const uint8_t* entry = palette + index * 4;
                to[0] = entry[0], to[1] = entry[1], to[2] = entry[2], to[3] = 255;
            }
        }
    }
    return true;
}

HRESULT DecodeBmpOrTga(const uint8_t* d, uint32_t size, bool shortcuts, DecodedFile* out) {
    const bool bmp = size >= 2 && d[0] == 'B' && d[1] == 'M';
    if (bmp ? !BmpLongEnough(d, size) : !TgaLongEnough(d, size)) return D3DXERR_INVALIDDATA;
    int w = 0, h = 0, channels = 0;
    Bgra8Image image;
    if (bmp && shortcuts && DecodePlainBmp(d, size, &image)) {
        w = int(image.width), h = int(image.height);
    } else {
        stbi_uc* rgba = stbi_load_from_memory(d, static_cast<int>(size), &w, &h, &channels, 4);
        if (!rgba) return D3DXERR_INVALIDDATA;
        image.width = w;
        image.height = h;
        image.texels.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            image.texels[i * 4 + 0] = rgba[i * 4 + 2];
            image.texels[i * 4 + 1] = rgba[i * 4 + 1];
            image.texels[i * 4 + 2] = rgba[i * 4 + 0];
            image.texels[i * 4 + 3] = rgba[i * 4 + 3];
        }
        stbi_image_free(rgba);
    }
    out->fileFormat = bmp ? D3DXIFF_BMP : D3DXIFF_TGA;
    // Palettised and 24-bit images have no alpha; only a 32-bit TGA keeps its alpha channel.
    out->format = (!bmp && channels == 4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->width = w;
    out->height = h;
    out->faces.resize(1);
    if (!Encode(image, out->format, &out->faces[0].stored.emplace_back())) return D3DXERR_INVALIDDATA;
    out->faces[0].decoded.push_back(std::move(image));
    return D3D_OK;
}

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsdMipMapCount = 0x20000;
constexpr uint32_t kDdpfFourCC = 0x4, kDdpfRgb = 0x40, kDdpfAlphaPixels = 0x1;
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2AllFaces = 0xFC00;

HRESULT DecodeDds(const uint8_t* d, uint32_t size, DecodedFile* out) {
    if (size < 128 || Read32(d) != kDdsMagic || Read32(d + 4) != 124) return D3DXERR_INVALIDDATA;
    const uint32_t flags = Read32(d + 8), height = Read32(d + 12), width = Read32(d + 16);
    const uint32_t pfFlags = Read32(d + 80), fourCC = Read32(d + 84), bits = Read32(d + 88);
    const uint32_t rMask = Read32(d + 92), gMask = Read32(d + 96), bMask = Read32(d + 100), aMask = Read32(d + 104);
    const uint32_t caps2 = Read32(d + 112);
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return D3DXERR_INVALIDDATA;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool swapRedBlue = false;
    if (pfFlags & kDdpfFourCC) {
        if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT2 || fourCC == D3DFMT_DXT3) format = D3DFORMAT(fourCC);
    } else if ((pfFlags & kDdpfRgb) && bits == 32 && gMask == 0xFF00) {
        const bool alpha = (pfFlags & kDdpfAlphaPixels) && aMask == 0xFF000000u;
        if (rMask == 0xFF0000 && bMask == 0xFF) format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (rMask == 0xFF && bMask == 0xFF0000) {
            format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            swapRedBlue = true;
        }
    }
    if (format == D3DFMT_UNKNOWN) return D3DXERR_INVALIDDATA;
    const bool cube = (caps2 & kCaps2CubeMap) != 0;
    if (cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height)) return D3DXERR_INVALIDDATA;
    uint32_t levels = (flags & kDdsdMipMapCount) ? std::max<uint32_t>(1, Read32(d + 28)) : 1;
    levels = std::min(levels, LevelCount(width, height, D3DX_DEFAULT));
    out->fileFormat = D3DXIFF_DDS;
    out->format = format;
    out->width = width;
    out->height = height;
    out->cube = cube;
    out->faces.assign(cube ? 6 : 1, {});
    size_t at = 128;
    for (auto& face : out->faces)
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
            const uint32_t bytes = LevelBytes(format, w, h);
            if (at + bytes > size) return D3DXERR_INVALIDDATA;
            std::vector<uint8_t>& stored = face.stored.emplace_back(d + at, d + at + bytes);
            if (swapRedBlue)
                for (size_t i = 0; i + 3 < stored.size(); i += 4) std::swap(stored[i], stored[i + 2]);
            if (!Decode(stored.data(), w, h, format, &face.decoded.emplace_back())) return D3DXERR_INVALIDDATA;
            at += bytes;
        }
    return D3D_OK;
}

// 5:6:5 colour to B, G, R bytes.
void Unpack565(uint32_t c, uint8_t* bgr) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    bgr[0] = uint8_t((b << 3) | (b >> 2));
    bgr[1] = uint8_t((g << 2) | (g >> 4));
    bgr[2] = uint8_t((r << 3) | (r >> 2));
}

// Decodes one colour block into 16 BGRA texels; fourColour forces the four-colour mode (DXT2/3).
void DecodeColourBlock(const uint8_t* block, bool fourColour, uint8_t texels[16][4]) {
    const uint32_t c0 = Read16(block), c1 = Read16(block + 2), bitsWord = Read32(block + 4);
    uint8_t palette[4][4] = {};
    Unpack565(c0, palette[0]);
    Unpack565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int k = 0; k < 3; ++k) {
        if (fourColour || c0 > c1) {
            palette[2][k] = uint8_t((2 * palette[0][k] + palette[1][k] + 1) / 3);
            palette[3][k] = uint8_t((palette[0][k] + 2 * palette[1][k] + 1) / 3);
        } else {
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (fourColour || c0 > c1) ? 255 : 0;
    for (int i = 0; i < 16; ++i) std::memcpy(texels[i], palette[(bitsWord >> (2 * i)) & 3], 4);
}

// stb_dxt's fit, kept in the four-colour mode (colour 0 above colour 1): in a DXT1 block the
// other mode reads index 3 as transparent black, which the alpha test would cut.
void EncodeColourBlock(const uint8_t texels[16][4], uint8_t* block) {
    uint8_t rgba[16][4];
    for (int i = 0; i < 16; ++i) {
        rgba[i][0] = texels[i][2];
        rgba[i][1] = texels[i][1];
        rgba[i][2] = texels[i][0];
        rgba[i][3] = 255;
    }
    stb_compress_dxt_block(block, &rgba[0][0], 0, STB_DXT_HIGHQUAL);
    uint32_t c0 = Read16(block), c1 = Read16(block + 2), indices = Read32(block + 4);
    if (c0 < c1) {
        // Swapping the ends swaps indices 0 with 1 and 2 with 3.
        std::swap(c0, c1);
        indices ^= 0x55555555u;
    } else if (c0 == c1) {
        // One colour: keep it exact and move the unused end one step away.
        if (c0 > 0) {
            c1 = c0 - 1;
            indices = 0;
        } else {
            c0 = 1;
            indices = 0x55555555u;
        }
    }
    block[0] = uint8_t(c0), block[1] = uint8_t(c0 >> 8), block[2] = uint8_t(c1), block[3] = uint8_t(c1 >> 8);
    for (int b = 0; b < 4; ++b) block[4 + b] = uint8_t(indices >> (8 * b));
}

// The 4x4 block at (bx, by), edge texels repeated where the image is smaller than a block.
void GatherBlock(const Bgra8Image& image, uint32_t bx, uint32_t by, uint8_t texels[16][4]) {
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t sx = std::min(bx * 4 + x, image.width - 1), sy = std::min(by * 4 + y, image.height - 1);
            std::memcpy(texels[y * 4 + x], &image.texels[(size_t(sy) * image.width + sx) * 4], 4);
        }
}

// Blocks of a range of block rows encoded on one of the loader's threads.
constexpr uint32_t kParallelBlocks = 1024;
// Decoding a block costs far less than fitting one.
constexpr uint32_t kParallelDecodedBlocks = 4096;

int MirrorOrClamp(int i, int n, bool mirror) {
    if (mirror) {
        const int period = 2 * n;
        i %= period;
        if (i < 0) i += period;
        return i < n ? i : period - 1 - i;
    }
    return std::clamp(i, 0, n - 1);
}

// Nearest texel, for D3DX_FILTER_NONE and D3DX_FILTER_POINT (stb_image_resize has no such filter).
Bgra8Image PointSample(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter) {
    Bgra8Image to;
    to.width = width;
    to.height = height;
    to.texels.resize(size_t(width) * height * 4);
    const float sx = float(from.width) / float(width), sy = float(from.height) / float(height);
    for (uint32_t y = 0; y < height; ++y) {
        const int fy = MirrorOrClamp(int(std::floor((y + 0.5f) * sy)), int(from.height), (filter & D3DX_FILTER_MIRROR_V) != 0);
        for (uint32_t x = 0; x < width; ++x) {
            const int fx = MirrorOrClamp(int(std::floor((x + 0.5f) * sx)), int(from.width), (filter & D3DX_FILTER_MIRROR_U) != 0);
            std::memcpy(&to.texels[(size_t(y) * width + x) * 4], &from.texels[(size_t(fy) * from.width + fx) * 4], 4);
        }
    }
    return to;
}

// The stb filter for one axis. A triangle filter's reduction lets every source texel count
// equally (an area average, so a 2:1 step averages each pair alone); its enlargement
// interpolates between neighbours.
stbir_filter AxisFilter(DWORD kind, uint32_t from, uint32_t to) {
    if (kind == D3DX_FILTER_BOX) return STBIR_FILTER_BOX;
    if (kind == D3DX_FILTER_TRIANGLE && to < from) return STBIR_FILTER_BOX;
    return STBIR_FILTER_TRIANGLE;
}

}  // namespace

bool IsBlockFormat(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3; }

uint32_t RowBytes(D3DFORMAT format, uint32_t width) {
    switch (format) {
    case D3DFMT_DXT1: return std::max(1u, (width + 3) / 4) * 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return std::max(1u, (width + 3) / 4) * 16;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8: return width * 4;
    default: return 0;
    }
}

uint32_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    const uint32_t rows = IsBlockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
    return RowBytes(format, width) * rows;
}

uint32_t RoundUpToPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

uint32_t LevelCount(uint32_t width, uint32_t height, uint32_t requested) {
    uint32_t full = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++full;
    if (requested == 0 || requested == D3DX_DEFAULT) return full;
    return std::min(requested, full);
}

namespace {

HRESULT DecodeAny(const void* data, uint32_t size, bool shortcuts, DecodedFile* out) {
    *out = DecodedFile{};
    if (!data || size < 4) return D3DXERR_INVALIDDATA;
    const auto* d = static_cast<const uint8_t*>(data);
    if (Read32(d) == kDdsMagic) return DecodeDds(d, size, out);
    return DecodeBmpOrTga(d, size, shortcuts, out);
}

}  // namespace

HRESULT DecodeFile(const void* data, uint32_t size, DecodedFile* out) { return DecodeAny(data, size, true, out); }

HRESULT DecodeFileWithStb(const void* data, uint32_t size, DecodedFile* out) {
    return DecodeAny(data, size, false, out);
}

bool Decode(const uint8_t* bytes, uint32_t width, uint32_t height, D3DFORMAT format, Bgra8Image* out) {
    out->width = width;
    out->height = height;
    out->texels.assign(size_t(width) * height * 4, 0);
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        std::memcpy(out->texels.data(), bytes, out->texels.size());
        if (format == D3DFMT_X8R8G8B8)
            for (size_t i = 3; i < out->texels.size(); i += 4) out->texels[i] = 255;
        return true;
    case D3DFMT_A8B8G8R8:
        std::memcpy(out->texels.data(), bytes, out->texels.size());
        for (size_t i = 0; i < out->texels.size(); i += 4) std::swap(out->texels[i], out->texels[i + 2]);
        return true;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: {
        const bool dxt1 = format == D3DFMT_DXT1;
        const uint32_t blockBytes = dxt1 ? 8 : 16, bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
        ParallelFor(bh, std::max(1u, kParallelDecodedBlocks / bw), [&](size_t begin, size_t end) {
            for (size_t by = begin; by < end; ++by)
                for (uint32_t bx = 0; bx < bw; ++bx) {
                    const uint8_t* block = bytes + (by * bw + bx) * blockBytes;
                    uint8_t texels[16][4];
                    DecodeColourBlock(dxt1 ? block : block + 8, !dxt1, texels);
                    if (!dxt1)
                        for (int i = 0; i < 16; ++i) {
                            const uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
                            texels[i][3] = uint8_t(a * 17);
                        }
                    for (uint32_t y = 0; y < 4; ++y)
                        for (uint32_t x = 0; x < 4; ++x)
                            if (bx * 4 + x < width && by * 4 + y < height)
                                std::memcpy(&out->texels[((by * 4 + y) * width + bx * 4 + x) * 4], texels[y * 4 + x], 4);
                }
        });
        return true;
    }
    default:
        return false;
    }
}

bool Encode(const Bgra8Image& image, D3DFORMAT format, std::vector<uint8_t>* out) {
    const size_t bytes = LevelBytes(format, image.width, image.height);
    if (bytes == 0) {
        out->clear();
        return false;
    }
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // Copied, not cleared first: the level is every byte of the image.
        if (image.texels.size() < bytes) return false;
        out->assign(image.texels.begin(), image.texels.begin() + std::ptrdiff_t(bytes));
        if (format == D3DFMT_X8R8G8B8)
            for (size_t i = 3; i < out->size(); i += 4) (*out)[i] = 255;
        return true;
    default: break;
    }
    out->assign(bytes, 0);
    switch (format) {
    case D3DFMT_A8B8G8R8:
        std::memcpy(out->data(), image.texels.data(), out->size());
        for (size_t i = 0; i < out->size(); i += 4) std::swap((*out)[i], (*out)[i + 2]);
        return true;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: {
        const bool dxt1 = format == D3DFMT_DXT1;
        const uint32_t blockBytes = dxt1 ? 8 : 16, bw = std::max(1u, (image.width + 3) / 4);
        const uint32_t bh = std::max(1u, (image.height + 3) / 4);
        // Each block is fitted on its own, so block rows are shared among threads.
        ParallelFor(bh, std::max(1u, kParallelBlocks / bw), [&](size_t begin, size_t end) {
            for (size_t by = begin; by < end; ++by)
                for (uint32_t bx = 0; bx < bw; ++bx) {
                    uint8_t texels[16][4];
                    GatherBlock(image, bx, uint32_t(by), texels);
                    uint8_t* block = out->data() + (by * bw + bx) * blockBytes;
                    if (!dxt1)
                        for (int i = 0; i < 16; ++i) block[i / 2] |= uint8_t((texels[i][3] >> 4) << ((i & 1) * 4));
                    EncodeColourBlock(texels, dxt1 ? block : block + 8);
                }
        });
        return true;
    }
    default:
        return false;
    }
}

Bgra8Image ResampleWithStb(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter) {
    if (from.width == width && from.height == height) return from;
    const DWORD kind = filter & 0xFF;
    if (kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT) return PointSample(from, width, height, filter);
    // stb's reflect mode reads past the edge of small images, so the margin (mirrored, or the
    // edge texels repeated) is made here and stb resamples the original area of the copy.
    const bool mirrorU = (filter & D3DX_FILTER_MIRROR_U) != 0, mirrorV = (filter & D3DX_FILTER_MIRROR_V) != 0;
    const uint32_t padU = (from.width + width - 1) / width + 3, padV = (from.height + height - 1) / height + 3;
    Bgra8Image padded;
    padded.width = from.width + 2 * padU;
    padded.height = from.height + 2 * padV;
    padded.texels.resize(size_t(padded.width) * padded.height * 4);
    for (uint32_t y = 0; y < padded.height; ++y) {
        const int sy = MirrorOrClamp(int(y) - int(padV), int(from.height), mirrorV);
        for (uint32_t x = 0; x < padded.width; ++x) {
            const int sx = MirrorOrClamp(int(x) - int(padU), int(from.width), mirrorU);
            std::memcpy(&padded.texels[(size_t(y) * padded.width + x) * 4], &from.texels[(size_t(sy) * from.width + sx) * 4], 4);
        }
    }
    Bgra8Image to;
    to.width = width;
    to.height = height;
    to.texels.resize(size_t(width) * height * 4);
    stbir_resize_region(padded.texels.data(), int(padded.width), int(padded.height), 0, to.texels.data(), int(width),
                        int(height), 0, STBIR_TYPE_UINT8, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, AxisFilter(kind, from.width, width), AxisFilter(kind, from.height, height),
                        STBIR_COLORSPACE_LINEAR, nullptr, float(padU) / float(padded.width),
                        float(padV) / float(padded.height), float(padU + from.width) / float(padded.width),
                        float(padV + from.height) / float(padded.height));
    return to;
}

namespace {

// One output texel's source texels along an axis, with their weights, in the order stb adds them.
struct Tap {
    uint32_t source;
    float weight;
};
using AxisTaps = std::vector<std::vector<Tap>>;

// The weights stb builds for one axis of the padded copy that the stb path hands it (same
// transform, same filter set-up), mapped back to source texels. Downsampling scatters each input
// texel over its outputs (inputs in ascending order, rows that reach no output row skipped);
// upsampling gathers each output's inputs in ascending order: either way each output's terms are
// listed in the order stb adds them.
void StbAxisTaps(stbir_filter filter, uint32_t from, uint32_t to, bool mirror, bool vertical, AxisTaps* taps) {
    const uint32_t pad = (from + to - 1) / to + 3, paddedSize = from + 2 * pad;
    const float s0 = float(pad) / float(paddedSize), s1 = float(pad + from) / float(paddedSize);
    const int inputSize = int(paddedSize), outputSize = int(to);
    const float scale = ((float)outputSize / inputSize) / (s1 - s0);
    const float shift = s0 * outputSize / (s1 - s0);
    const bool upsampling = stbir__use_upsampling(scale) != 0;
    const int contributorCount = stbir__get_contributors(scale, filter, inputSize, outputSize);
    const int width = stbir__get_coefficient_width(filter, scale);
    const int margin = stbir__get_filter_pixel_margin(filter, scale);
    std::vector<stbir__contributors> contributors(static_cast<size_t>(contributorCount));
    // The tail stops stb's zero-skipping scan of the last group, as the memory after stb's own
    // table does; that group only reaches outputs past the end.
    std::vector<float> coefficients(size_t(contributorCount + 2) * width, 1.0f);
    stbir__calculate_filters(contributors.data(), coefficients.data(), filter, scale, shift, inputSize, outputSize);
    const auto sourceOf = [&](int in) {
        const int padded = std::clamp(in, 0, inputSize - 1);
        return uint32_t(MirrorOrClamp(padded - int(pad), int(from), mirror));
    };
    taps->assign(to, {});
    if (upsampling) {
        for (int n = 0; n < outputSize; ++n) {
            const stbir__contributors& c = contributors[size_t(n)];
            for (int k = c.n0; k <= c.n1; ++k) {
                const float weight = coefficients[size_t(n) * width + size_t(k - c.n0)];
                // Adding a zero term leaves stb's sum as it was.
                if (weight != 0.0f) (*taps)[size_t(n)].push_back({sourceOf(k), weight});
            }
        }
        return;
    }
    const float radius = stbir__filter_info_table[filter].support(scale) / scale;
    for (int n = 0; n < contributorCount; ++n) {
        const int in = n - margin;
        if (vertical) {
            // stb's row loop passes over rows that reach no output row.
            float centre = 0;
            int first = 0, last = 0;
            stbir__calculate_sample_range_downsample(in, radius, scale, shift, &first, &last, &centre);
            if (last < 0 || first >= outputSize) continue;
        }
        const uint32_t source = sourceOf(in);
        const stbir__contributors& c = contributors[size_t(n)];
        for (int k = c.n0; k <= c.n1; ++k) {
            const float weight = coefficients[size_t(n) * width + size_t(k - c.n0)];
            if (weight != 0.0f) (*taps)[size_t(k)].push_back({source, weight});
        }
    }
}

// One axis's taps as a flat table of one length a output; the added taps weigh zero, and adding
// zero leaves a sum as it was.
struct FlatTaps {
    size_t length = 1;
    std::vector<Tap> taps;
};

FlatTaps Flatten(const AxisTaps& taps) {
    FlatTaps flat;
    for (const auto& t : taps) flat.length = std::max(flat.length, t.size());
    flat.taps.reserve(taps.size() * flat.length);
    for (const auto& t : taps)
        for (size_t k = 0; k < flat.length; ++k)
            flat.taps.push_back(k < t.size() ? t[k] : Tap{t.empty() ? 0 : t[0].source, 0.0f});
    return flat;
}

// stb's filter set-up costs more than a small level's sums (its normalisation is quadratic in
// the size), and every texture of one size asks for the same taps: they are made once.
std::shared_ptr<const FlatTaps> CachedTaps(stbir_filter filter, uint32_t from, uint32_t to, bool mirror, bool vertical) {
    using Key = std::tuple<int, uint32_t, uint32_t, bool, bool>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const FlatTaps>> cache;
    constexpr size_t kMostEntries = 256;  // textures of many odd sizes must not grow it for ever
    const Key key{int(filter), from, to, mirror, vertical};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    AxisTaps taps;
    StbAxisTaps(filter, from, to, mirror, vertical, &taps);
    auto flat = std::make_shared<const FlatTaps>(Flatten(taps));
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() >= kMostEntries) cache.clear();
    cache.emplace(key, flat);
    return flat;
}

// stb's uint8 to float, as a table.
struct UnitTable {
    float v[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) v[i] = ((float)i) / stbir__max_uint8_as_float;
    }
};

// Work (output floats times taps) of a range of rows shared among the loader's threads: smaller
// jobs cost more to hand over than to do.
constexpr size_t kParallelFloats = 262144;
constexpr size_t kKeptScratchFloats = size_t(1) << 20;

// The three loops of the sums, four channels (or four floats) at a time where SSE2 is there:
// the same single-precision multiplies and adds in the same order per channel, so the same bits.

// One source row's horizontal sums: each output texel's taps, left to right, from zero.
void SumAcross(const uint8_t* row, const Tap* taps, size_t length, uint32_t width, const float* unit, float* to) {
#if defined(__SSE2__)
    (void)unit;  // the division below is the table's own
    const __m128 maxByte = _mm_set1_ps(stbir__max_uint8_as_float);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t x = 0; x < width; ++x, taps += length) {
        __m128 acc = _mm_setzero_ps();
        for (size_t k = 0; k < length; ++k) {
            int32_t bytes;
            std::memcpy(&bytes, row + taps[k].source * 4, 4);
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
            const __m128 texel = _mm_div_ps(_mm_cvtepi32_ps(wide), maxByte);
            acc = _mm_add_ps(acc, _mm_mul_ps(texel, _mm_set1_ps(taps[k].weight)));
        }
        _mm_storeu_ps(to + size_t(x) * 4, acc);
    }
#else
    for (uint32_t x = 0; x < width; ++x, taps += length) {
        float b = 0, g = 0, r = 0, a = 0;
        for (size_t k = 0; k < length; ++k) {
            const uint8_t* texel = row + taps[k].source * 4;
            const float w = taps[k].weight;
            b += unit[texel[0]] * w;
            g += unit[texel[1]] * w;
            r += unit[texel[2]] * w;
            a += unit[texel[3]] * w;
        }
        to[x * 4 + 0] = b, to[x * 4 + 1] = g, to[x * 4 + 2] = r, to[x * 4 + 3] = a;
    }
#endif
}

// sum += row * weight, float by float (count is a multiple of four: whole texels).
void AddWeighted(const float* row, float weight, size_t count, float* sum) {
#if defined(__SSE2__)
    const __m128 w = _mm_set1_ps(weight);
    for (size_t i = 0; i < count; i += 4)
        _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(sum + i), _mm_mul_ps(_mm_loadu_ps(row + i), w)));
#else
    for (size_t i = 0; i < count; ++i) sum[i] += row[i] * weight;
#endif
}

// stb's rounding: saturate, scale in float, add one half in double, truncate.
void RoundToBytes(const float* sum, size_t count, uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), maxByte = _mm_set1_ps(stbir__max_uint8_as_float);
    const __m128d half = _mm_set1_pd(0.5);
    for (size_t i = 0; i < count; i += 4) {
        const __m128 scaled = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(sum + i), zero), one), maxByte);
        const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(scaled), half));
        const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(scaled, scaled)), half));
        const __m128i ints = _mm_unpacklo_epi64(low, high);
        const __m128i shorts = _mm_packs_epi32(ints, ints);  // every value is 0 to 255 already
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts));
        std::memcpy(bytes + i, &packed, 4);
    }
#else
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (unsigned char)((int)(stbir__saturate(sum[i]) * stbir__max_uint8_as_float + 0.5));
#endif
}

}  // namespace

bool ResampleSeparable(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter, Bgra8Image* out) {
    const DWORD kind = filter & 0xFF;
    if (kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT) return false;
    if (width == 0 || height == 0 || from.width == 0 || from.height == 0) return false;
    if (from.width == width && from.height == height) return false;
    if (from.texels.size() != size_t(from.width) * from.height * 4) return false;
    const auto tapsU = CachedTaps(AxisFilter(kind, from.width, width), from.width, width,
                                  (filter & D3DX_FILTER_MIRROR_U) != 0, false);
    const auto tapsV = CachedTaps(AxisFilter(kind, from.height, height), from.height, height,
                                  (filter & D3DX_FILTER_MIRROR_V) != 0, true);
    static const UnitTable table;
    const float* unit = table.v;
    out->width = width;
    out->height = height;
    out->texels.resize(size_t(width) * height * 4);
    const size_t lengthU = tapsU->length, lengthV = tapsV->length;
    const Tap* flatU = tapsU->taps.data();
    const Tap* flatV = tapsV->taps.data();
    const size_t stride = size_t(from.width) * 4, rowFloats = size_t(width) * 4;
    // Each range of output rows sums, once each, the source rows its taps read (a source row's
    // terms left to right), then weighs those rows (top to bottom, from zero): every sum in stb's
    // order. Ranges are independent, so threads share them without a change in any sum; a source
    // row read by two ranges is summed in both. The sums live in each thread's own scratch rows,
    // kept between calls so that large levels do not fault in fresh pages every time.
    const size_t work = rowFloats * (lengthV + lengthU * (size_t(from.height) + height - 1) / height);
    ParallelFor(height, std::max<size_t>(1, kParallelFloats / std::max<size_t>(1, work)), [&](size_t begin, size_t end) {
        uint32_t first = from.height, last = 0;
        for (size_t i = begin * lengthV; i < end * lengthV; ++i)
            first = std::min(first, flatV[i].source), last = std::max(last, flatV[i].source);
        thread_local std::vector<float> scratch;
        const size_t rows = size_t(last - first) + 1;
        if (scratch.size() < rows * rowFloats + rowFloats) scratch.resize(rows * rowFloats + rowFloats);
        float* across = scratch.data();
        for (uint32_t y = first; y <= last; ++y)
            SumAcross(from.texels.data() + y * stride, flatU, lengthU, width, unit, across + size_t(y - first) * rowFloats);
        float* sum = across + rows * rowFloats;
        for (size_t y = begin; y < end; ++y) {
            std::fill(sum, sum + rowFloats, 0.0f);
            for (size_t k = 0; k < lengthV; ++k) {
                const Tap& ty = flatV[y * lengthV + k];
                AddWeighted(across + size_t(ty.source - first) * rowFloats, ty.weight, rowFloats, sum);
            }
            RoundToBytes(sum, rowFloats, &out->texels[y * rowFloats]);
        }
        // Only the usual sizes stay: a huge image's rows are not held for the rest of the run.
        if (scratch.size() > kKeptScratchFloats) std::vector<float>().swap(scratch);
    });
    return true;
}

bool ResampleHalving(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter, Bgra8Image* out) {
    const DWORD kind = filter & 0xFF;
    if (kind != D3DX_FILTER_BOX && kind != D3DX_FILTER_TRIANGLE) return false;
    if (width == 0 || height == 0 || from.width == 0 || from.height == 0) return false;
    const auto halves = [](uint32_t a, uint32_t b) { return a == 2 * b || (a == 1 && b == 1); };
    if (!halves(from.width, width) || !halves(from.height, height)) return false;
    if (from.width == width && from.height == height) return false;
    const stbir_filter filterU = AxisFilter(kind, from.width, width), filterV = AxisFilter(kind, from.height, height);
    // A halved axis must be stb's box; a 1-texel axis may keep the triangle (its taps all read the one texel).
    if ((from.width != width && filterU != STBIR_FILTER_BOX) || (from.height != height && filterV != STBIR_FILTER_BOX))
        return false;
    return ResampleSeparable(from, width, height, filter, out);
}

Bgra8Image Resample(const Bgra8Image& from, uint32_t width, uint32_t height, DWORD filter) {
    Bgra8Image to;
    if (ResampleSeparable(from, width, height, filter, &to)) return to;
    return ResampleWithStb(from, width, height, filter);
}

bool BuildLevels(const DecodedFile& file, size_t face, uint32_t width, uint32_t height, uint32_t levels,
                 D3DFORMAT format, DWORD filter, DWORD mipFilter, std::vector<std::vector<uint8_t>>* out) {
    const DecodedFile::Face& f = file.faces[face];
    out->clear();
    out->reserve(levels);
    // The level above is the file's own where it fits, else the last one resampled: read in
    // place, never copied.
    const Bgra8Image* above = nullptr;
    Bgra8Image resampled;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        const bool storedFits = level < f.stored.size() && std::max(1u, file.width >> level) == w &&
                                std::max(1u, file.height >> level) == h;
        if (storedFits) {
            above = &f.decoded[level];
            if (format == file.format) {
                out->push_back(f.stored[level]);
                continue;
            }
        } else {
            Bgra8Image next = level == 0 ? Resample(f.decoded[0], w, h, filter) : Resample(*above, w, h, mipFilter);
            resampled = std::move(next);
            above = &resampled;
        }
        if (!Encode(*above, format, &out->emplace_back())) return false;
    }
    return true;
}

}  // namespace btdx
