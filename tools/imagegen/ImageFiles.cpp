// BMP, TGA and DDS writers; DXT colour blocks come from stb_dxt.
#include "ImageFiles.h"

#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_dxt.h>
#pragma GCC diagnostic pop

namespace imagegen {
namespace {

// Bytes go out low first whatever the host's own byte order, as BMP, TGA and DDS all expect. Bits
// above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Low half first, so 0x20534444 comes out as 44 44 53 20, which reads "DDS ".
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t> Bmp(const Image& image, bool grey) {
    // BMP rows are padded to a multiple of four bytes. A 24-bit row 5 texels wide has 120 bits:
    // (120 + 31) / 32 = 4 words, so 16 bytes for 15 bytes of colour.
    const uint32_t bits = grey ? 8 : 24, row = ((uint32_t(image.width) * bits + 31) / 32) * 4;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. With the grey palette
    // of 256 four-byte entries the pixels start at 1078.
    const uint32_t palette = grey ? 256 * 4 : 0, offset = 54 + palette, bytes = row * uint32_t(image.height);
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    Put32(v, offset + bytes);
    Put32(v, 0);
    Put32(v, offset);
    Put32(v, 40);
    Put32(v, uint32_t(image.width));
    Put32(v, uint32_t(image.height));  // positive: rows from the bottom
    Put16(v, 1);
    Put16(v, bits);
    Put32(v, 0);
    Put32(v, bytes);
    // Pixels per metre across and down, about 72 per inch.
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, grey ? 256 : 0);
    Put32(v, 0);
    // Entry i has blue, green and red all equal to i, so a pixel's index is its grey level and can
    // be written straight from ToByte.
    if (grey)
        for (uint32_t i = 0; i < 256; ++i) Put32(v, i * 0x010101u);
    // Image keeps its rows from the top, so they are walked backwards to suit the positive height
    // in the header.
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t start = v.size();
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            if (grey) {
                v.push_back(ToByte(p[0]));
            } else {
                v.push_back(ToByte(p[2]));
                v.push_back(ToByte(p[1]));
                v.push_back(ToByte(p[0]));
            }
        }
        // Zero bytes fill the row up to the padded length. Without them each row of an unpadded
        // width would start too early for a reader.
        v.resize(start + row, 0);
    }
    return v;
}

std::vector<uint8_t> Tga(const Image& image) {
    // Type 2 is uncompressed true colour. The zeros mean no id text, no colour map and an origin
    // of 0, 0.
    std::vector<uint8_t> v = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(v, uint32_t(image.width));
    Put16(v, uint32_t(image.height));
    v.push_back(32);
    v.push_back(0x28);  // eight alpha bits, first row at the top
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            // TGA stores blue, green, red, alpha.
            for (int c : {2, 1, 0, 3}) v.push_back(ToByte(p[c]));
        }
    return v;
}

void DdsHeader(std::vector<uint8_t>& v, FileKind kind, int width, int height) {
    const bool cube = kind == FileKind::CubeDxt1, argb = kind == FileKind::Argb32;
    uint32_t fourCC = 0, linearSize = 0;
    switch (kind) {
    case FileKind::Dxt1:
    case FileKind::CubeDxt1: fourCC = 0x31545844, linearSize = uint32_t((width + 3) / 4 * (height + 3) / 4) * 8; break;
    case FileKind::Dxt2: fourCC = 0x32545844, linearSize = uint32_t((width + 3) / 4 * (height + 3) / 4) * 16; break;
    case FileKind::Dxt3: fourCC = 0x33545844, linearSize = uint32_t((width + 3) / 4 * (height + 3) / 4) * 16; break;
    // Of the kinds EncodeFile sends here only Argb32 gets this far, and for it the field is the
    // bytes in one row.
    default: linearSize = uint32_t(width) * 4; break;
    }
    Put32(v, 0x20534444);  // "DDS "
    // The header's size without the four magic bytes, so the pixel data starts at byte 128. The
    // fields below must keep adding up to this.
    Put32(v, 124);
    // Caps, height, width, pixel format, and the pitch or the linear size.
    Put32(v, 0x1 | 0x2 | 0x4 | 0x1000 | (argb ? 0x8 : 0x80000));
    Put32(v, uint32_t(height));
    Put32(v, uint32_t(width));
    Put32(v, linearSize);
    Put32(v, 0);  // depth
    Put32(v, 0);  // no stored mip levels
    for (int i = 0; i < 11; ++i) Put32(v, 0);
    // Size of the pixel format block. Both branches below write seven more fields, which makes the
    // 32 bytes.
    Put32(v, 32);
    if (argb) {
        Put32(v, 0x40 | 0x1);  // RGB with alpha
        Put32(v, 0);
        Put32(v, 32);
        // Masks for red, green, blue and alpha. Stored low byte first, such a texel is blue,
        // green, red, alpha in the file, the order EncodeFile writes.
        Put32(v, 0x00FF0000);
        Put32(v, 0x0000FF00);
        Put32(v, 0x000000FF);
        Put32(v, 0xFF000000);
    } else {
        Put32(v, 0x4);
        Put32(v, fourCC);
        for (int i = 0; i < 5; ++i) Put32(v, 0);
    }
    Put32(v, 0x1000 | (cube ? 0x8 : 0));
    // Marks a cube map with all six faces present, so the image must bring six pictures.
    Put32(v, cube ? 0x200 | 0xFC00 : 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
}

// Appends the blocks row by row, 8 bytes each for DXT1 and 16 where explicit alpha comes first.
void DxtBlocks(std::vector<uint8_t>& v, const Image& image, FileKind kind) {
    const bool explicitAlpha = kind == FileKind::Dxt2 || kind == FileKind::Dxt3;
    for (int by = 0; by < (image.height + 3) / 4; ++by)
        for (int bx = 0; bx < (image.width + 3) / 4; ++bx) {
            uint8_t rgba[16][4];
            for (int i = 0; i < 16; ++i) {
                // Blocks that overhang the picture repeat its last column or row. At width 6 the
                // second block reads columns 4, 5, 5, 5, so no foreign colour bends its fit.
                const float* p = image.at(std::min(bx * 4 + i % 4, image.width - 1), std::min(by * 4 + i / 4, image.height - 1));
                // Alpha is clamped before it scales the colour, so that the factor agrees with the
                // alpha stored by ToByte.
                const float scale = kind == FileKind::Dxt2 ? Clamp01(p[3]) : 1.0f;
                for (int c = 0; c < 3; ++c) rgba[i][c] = ToByte(p[c] * scale);
                rgba[i][3] = ToByte(p[3]);
            }
            // The alpha half precedes the colour half: 4 bits a texel, the even one in the low
            // nibble. Adding 127 rounds to nearest, so 128 gives (1920 + 127) / 255 = 8.
            if (explicitAlpha)
                for (int i = 0; i < 16; i += 2)
                    v.push_back(uint8_t(((rgba[i][3] * 15 + 127) / 255) | (((rgba[i + 1][3] * 15 + 127) / 255) << 4)));
            uint8_t block[8];
            EncodeColourBlock(rgba, block);
            v.insert(v.end(), block, block + 8);
        }
}

}  // namespace

void EncodeColourBlock(const uint8_t rgba[16][4], uint8_t block[8]) {
    uint8_t opaque[16][4];
    std::memcpy(opaque, rgba, sizeof(opaque));
    // The colour block carries no alpha, so it is levelled in a copy; texels that differ only in
    // alpha then look the same to the compressor.
    for (auto& t : opaque) t[3] = 255;
    stb_compress_dxt_block(block, &opaque[0][0], 0, STB_DXT_HIGHQUAL);
    // The two end colours are 5:6:5 values, low byte first. A decoder picks the block's mode by
    // comparing them as plain numbers, hence the comparisons below.
    uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    if (c0 < c1) {
        // Swapping the ends swaps indices 0 and 1 and indices 2 and 3.
        std::swap(c0, c1);
        // Flips the low bit of each 2-bit index: 2 (binary 10) becomes 3 (binary 11). The decoded
        // colours stay as they were.
        indices ^= 0x55555555u;
    } else if (c0 == c1) {
        // One colour: keep it exact and move the other end one step away.
        if (c0 > 0) {
            // Each texel now reads end 0, so the altered end 1 never shows.
            c1 = c0 - 1;
            indices = 0;
        } else {
            // Black has no lower value to step to, so end 0 moves up to 1 instead and each index
            // becomes 1, which reads the black end.
            c0 = 1;
            indices = 0x55555555u;
        }
    }
    block[0] = uint8_t(c0), block[1] = uint8_t(c0 >> 8), block[2] = uint8_t(c1), block[3] = uint8_t(c1 >> 8);
    for (int b = 0; b < 4; ++b) block[4 + b] = uint8_t(indices >> (8 * b));
}

const char* FileExtension(FileKind kind) {
    switch (kind) {
    case FileKind::Bmp24:
    case FileKind::Bmp8Grey: return "bmp";
    case FileKind::Tga32: return "tga";
    default: return "dds";
    }
}

// Needs at least one face. The BMP and TGA kinds write just the first.
std::vector<uint8_t> EncodeFile(const Generated& g) {
    switch (g.kind) {
    case FileKind::Bmp24: return Bmp(g.faces[0], false);
    case FileKind::Bmp8Grey: return Bmp(g.faces[0], true);
    case FileKind::Tga32: return Tga(g.faces[0]);
    default: break;
    }
    std::vector<uint8_t> v;
    // One header serves all faces and takes its size from the first, so the faces must be equally
    // large.
    DdsHeader(v, g.kind, g.faces[0].width, g.faces[0].height);
    // Faces follow each other without padding, in the order they are held; for a cube that order
    // decides which side each one becomes.
    for (const Image& face : g.faces) {
        if (g.kind == FileKind::Argb32) {
            for (int y = 0; y < face.height; ++y)
                for (int x = 0; x < face.width; ++x) {
                    const float* p = face.at(x, y);
                    for (int c : {2, 1, 0, 3}) v.push_back(ToByte(p[c]));
                }
        } else {
            DxtBlocks(v, face, g.kind);
        }
    }
    return v;
}

}  // namespace imagegen
