// Small image files built in memory for the loader and cache tests: BMP, TGA and DDS.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace testimages {

// A texel colour as 0xAARRGGBB from its position.
using Texel = std::function<uint32_t(uint32_t x, uint32_t y)>;

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Bottom-up BMP of 24 bits, or of 8 bits with a palette of `palette` (index = texel & 0xFF).
inline std::vector<uint8_t> Bmp(uint32_t w, uint32_t h, int bits, const Texel& texel,
                                const std::vector<uint32_t>& palette = {}) {
    const uint32_t row = ((w * bits + 31) / 32) * 4, paletteBytes = bits == 8 ? 1024 : 0;
    std::vector<uint8_t> v = {'B', 'M'};
    Put32(v, 54 + paletteBytes + row * h);
    Put32(v, 0);
    Put32(v, 54 + paletteBytes);
    Put32(v, 40);
    Put32(v, w);
    Put32(v, h);
    Put16(v, 1);
    Put16(v, bits);
    Put32(v, 0);
    Put32(v, row * h);
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, bits == 8 ? 256 : 0);
    Put32(v, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) Put32(v, i < palette.size() ? palette[i] & 0xFFFFFF : 0);
    for (uint32_t y = h; y-- > 0;) {
        size_t start = v.size();
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = texel(x, y);
            if (bits == 8)
                v.push_back(uint8_t(c));
            else
                v.insert(v.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
        v.resize(start + row, 0);
    }
    return v;
}

// Uncompressed 32-bit TGA; topDown sets the origin bit.
inline std::vector<uint8_t> Tga32(uint32_t w, uint32_t h, bool topDown, const Texel& texel) {
    std::vector<uint8_t> v = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(v, w);
    Put16(v, h);
    v.push_back(32);
    v.push_back(uint8_t(8 | (topDown ? 0x20 : 0)));
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t y = topDown ? r : h - 1 - r;
        for (uint32_t x = 0; x < w; ++x) Put32(v, texel(x, y));
    }
    return v;
}

// A DDS header for a format (FourCC DXTn, or 32-bit A8R8G8B8/X8R8G8B8), levels and cube faces.
inline std::vector<uint8_t> DdsHeader(uint32_t w, uint32_t h, uint32_t fourCC, bool alpha, uint32_t levels, bool cube) {
    std::vector<uint8_t> v;
    Put32(v, 0x20534444);
    Put32(v, 124);
    Put32(v, 0x1007 | (levels > 1 ? 0x20000 : 0));
    Put32(v, h);
    Put32(v, w);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, levels);
    for (int i = 0; i < 11; ++i) Put32(v, 0);
    Put32(v, 32);
    if (fourCC) {
        Put32(v, 0x4);
        Put32(v, fourCC);
        for (int i = 0; i < 5; ++i) Put32(v, 0);
    } else {
        Put32(v, 0x40 | (alpha ? 1 : 0));
        Put32(v, 0);
        Put32(v, 32);
        Put32(v, 0xFF0000);
        Put32(v, 0xFF00);
        Put32(v, 0xFF);
        Put32(v, alpha ? 0xFF000000u : 0);
    }
    Put32(v, 0x1000 | (levels > 1 ? 0x400008 : 0) | (cube ? 0x8 : 0));
    Put32(v, cube ? 0xFE00 : 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    return v;
}

// One DXT1 block of a single 5:6:5 colour in four-colour mode.
inline void Dxt1Block(std::vector<uint8_t>& v, uint16_t colour) {
    Put16(v, colour);
    Put16(v, 0);
    Put32(v, 0);
}

// The zlib stream of a file at the default level (0x78 0x9C), as the packer stores it.
inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& file) {
    uLongf n = compressBound(file.size());
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, file.data(), file.size(), Z_DEFAULT_COMPRESSION);
    out.resize(n);
    return out;
}

}  // namespace testimages
