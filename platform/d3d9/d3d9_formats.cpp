// The format table and the CPU conversions between Direct3D memory layouts and the back end's texels.
#include "d3d9_formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace btd3d {
namespace {

using btgl::Swizzle;
using btgl::TexelFormat;

// Describes each Direct3D format in one table row and converts pixels between Direct3D memory and
// the packed texels the back end takes. A caller looks up a row with FindFormat, sizes its memory
// with RowPitch and RowCount, then passes the row to ToTexels on the way in or to FromTexels on
// the way out. The packed 16-bit RGB formats, L8 and the DXT blocks are widened to four bytes in
// B, G, R, A order, so few texel layouts remain. The way back covers fewer formats, and FromTexels
// answers false for the rest. The functions keep no state between calls.
constexpr uint8_t kColour2D = kUseTexture | kUseCube | kUseVolume;

// Every format the layer knows; a format missing here fails every Check* call and every creation.
constexpr std::array<FormatInfo, 19> kFormats{{
    {D3DFMT_A8R8G8B8, 4, false, TexelFormat::Bgra8, Swizzle::Rgba,
     kColour2D | kUseRenderTarget | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_X8R8G8B8, 4, false, TexelFormat::Bgra8, Swizzle::RgbOne,
     kColour2D | kUseRenderTarget | kUseDisplay | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_A8B8G8R8, 4, false, TexelFormat::Bgra8, Swizzle::Rgba, kColour2D, 0},
    {D3DFMT_R5G6B5, 2, false, TexelFormat::Bgra8, Swizzle::RgbOne,
     kColour2D | kUseRenderTarget | kUseDisplay | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_X1R5G5B5, 2, false, TexelFormat::Bgra8, Swizzle::RgbOne,
     kColour2D | kUseRenderTarget | kUseDisplay | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_A1R5G5B5, 2, false, TexelFormat::Bgra8, Swizzle::Rgba,
     kColour2D | kUseRenderTarget | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_A2R10G10B10, 4, false, TexelFormat::Rgb10A2, Swizzle::Rgba,
     kColour2D | kUseRenderTarget | kUseDisplay | kUseBackBuffer | kUsePostBlend, 0},
    {D3DFMT_L8, 1, false, TexelFormat::Bgra8, Swizzle::RgbOne, kColour2D, 0},
    {D3DFMT_DXT1, 8, true, TexelFormat::Bgra8, Swizzle::Rgba, kUseTexture | kUseCube, 0},
    {D3DFMT_DXT2, 16, true, TexelFormat::Bgra8, Swizzle::Rgba, kUseTexture | kUseCube, 0},
    {D3DFMT_DXT3, 16, true, TexelFormat::Bgra8, Swizzle::Rgba, kUseTexture | kUseCube, 0},
    {D3DFMT_R16F, 2, false, TexelFormat::R16F, Swizzle::RedOneOneOne, kColour2D | kUseRenderTarget | kUsePostBlend, 0},
    {D3DFMT_R32F, 4, false, TexelFormat::R32F, Swizzle::RedOneOneOne, kColour2D | kUseRenderTarget, 0},
    {D3DFMT_A16B16G16R16F, 8, false, TexelFormat::Rgba16F, Swizzle::Rgba,
     kColour2D | kUseRenderTarget | kUsePostBlend, 0},
    {D3DFMT_D24X8, 4, false, TexelFormat::Depth24S8, Swizzle::Rgba, kUseDepth, 24},
    {D3DFMT_D24S8, 4, false, TexelFormat::Depth24S8, Swizzle::Rgba, kUseDepth, 24},
    {D3DFMT_D16, 2, false, TexelFormat::Depth16, Swizzle::Rgba, kUseDepth, 16},
    {D3DFMT_INDEX16, 2, false, TexelFormat::Bgra8, Swizzle::Rgba, 0, 0},
    {D3DFMT_VERTEXDATA, 1, false, TexelFormat::Bgra8, Swizzle::Rgba, 0, 0},
}};

// Repeats the top bits in the freed low bits so that both ends of the range map exactly: 31 gives
// 248 | 7 = 255, 0 stays 0, and 16 gives 128 | 4 = 132.
uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
// The same with six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Writes three bytes only; both callers fill the alpha byte themselves.
void Rgb565(uint16_t c, uint8_t out[3]) {  // out = B, G, R
    out[0] = Expand5(c & 31);
    out[1] = Expand6((c >> 5) & 63);
    out[2] = Expand5(c >> 11);
}

// Decodes one 4x4 block of colour endpoints and indices into B, G, R, A texels (the colour half of DXTn).
void DecodeColourBlock(const uint8_t* b, bool dxt1, uint8_t out[16][4]) {
    uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
    uint8_t pal[4][4];
    Rgb565(c0, pal[0]);
    Rgb565(c1, pal[1]);
    pal[0][3] = pal[1][3] = 255;
    // The order of the endpoints selects the mode, so they are compared as raw 16-bit values, not
    // as expanded colours. DXT2 and DXT3 blocks use four colours whatever the order.
    if (!dxt1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            // The + 1 rounds the thirds to the nearest value: between 255 and 0 the two steps are
            // 511 / 3 = 170 and 256 / 3 = 85.
            pal[2][k] = uint8_t((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = uint8_t((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = uint8_t((pal[0][k] + pal[1][k]) / 2);
            pal[3][k] = 0;
        }
        pal[2][3] = 255;
        pal[3][3] = 0;  // DXT1 with c0 <= c1: index 3 is transparent black
    }
    // Two bits per texel, row by row from the lowest bits up: a first index byte of 0xE4 gives the
    // top row the palette entries 0, 1, 2, 3.
    uint32_t bits = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    for (int i = 0; i < 16; ++i) std::memcpy(out[i], pal[(bits >> (2 * i)) & 3], 4);
}

// Rebuilds the value from its sign, exponent and mantissa fields: 0x3C00 has exponent 15 and
// mantissa 0, so it becomes 1024 * 2^-10 = 1.
float HalfToFloat(uint16_t h) {
    uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
    float v;
    // Zero and subnormals have no implicit leading bit, so the mantissa is scaled by the fixed
    // 2^-24.
    if (exp == 0)
        v = std::ldexp(float(man), -24);
    else if (exp == 31)
        v = man ? NAN : INFINITY;
    else
        v = std::ldexp(float(man | 1024), int(exp) - 25);
    return sign ? -v : v;
}

// Clamps before scaling, because float sources may lie outside 0 to 1; adding 0.5 rounds to
// nearest, so 0.5 becomes 128.
uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and callers may
// keep it, as ImageStore does.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

// Block formats count started blocks: a DXT1 row 5 texels wide takes 2 blocks, 16 bytes. Other
// rows are tightly packed without alignment, so 3 texels of R5G6B5 take 6 bytes.
uint32_t RowPitch(const FormatInfo& f, uint32_t width) {
    return f.block ? std::max(1u, (width + 3) / 4) * f.bytes : width * f.bytes;
}

uint32_t RowCount(const FormatInfo& f, uint32_t height) { return f.block ? std::max(1u, (height + 3) / 4) : height; }

// The output has no padding between rows, and `out` must hold width * height texels of f.texel.
// Only the source rows follow `pitch`.
void ToTexels(const FormatInfo& f, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
              uint8_t* out) {
    if (f.block) {
        for (uint32_t by = 0; by < RowCount(f, height); ++by) {
            for (uint32_t bx = 0; bx < std::max(1u, (width + 3) / 4); ++bx) {
                const uint8_t* b = src + by * pitch + bx * f.bytes;
                uint8_t texels[16][4];
                if (f.format == D3DFMT_DXT1) {
                    DecodeColourBlock(b, true, texels);
                } else {
                    // DXT2 and DXT3: explicit 4-bit alpha, then a four-colour block.
                    DecodeColourBlock(b + 8, false, texels);
                    for (int i = 0; i < 16; ++i) {
                        // Each byte holds two texels, the even one in the low four bits.
                        // Multiplying by 17 spreads 0 to 15 over 0 to 255: 8 becomes 136 and 15
                        // becomes 255.
                        uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 15;
                        texels[i][3] = uint8_t(a * 17);
                    }
                }
                for (int i = 0; i < 16; ++i) {
                    uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks at the right and bottom edges may reach past the image. With a width
                    // of 5, the second block contributes only its first column.
                    if (x < width && y < height) std::memcpy(out + (y * width + x) * 4, texels[i], 4);
                }
            }
        }
        return;
    }
    uint32_t outRow = width * btgl::TexelBytes(f.texel);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + y * pitch;
        uint8_t* d = out + y * outRow;
        switch (f.format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R16F:
        case D3DFMT_R32F:
        case D3DFMT_A16B16G16R16F:
            // These layouts already match the back end's. The unused byte of X8R8G8B8 is copied as
            // it is, since the RgbOne swizzle of its row stands for an alpha of one.
            std::memcpy(d, s, outRow);
            break;
        case D3DFMT_A8B8G8R8:
            for (uint32_t x = 0; x < width; ++x) {
                // Memory order here is R, G, B, A, so red and blue trade places.
                d[x * 4 + 0] = s[x * 4 + 2];
                d[x * 4 + 1] = s[x * 4 + 1];
                d[x * 4 + 2] = s[x * 4 + 0];
                d[x * 4 + 3] = s[x * 4 + 3];
            }
            break;
        case D3DFMT_R5G6B5:
            for (uint32_t x = 0; x < width; ++x) {
                Rgb565(uint16_t(s[x * 2] | s[x * 2 + 1] << 8), d + x * 4);
                d[x * 4 + 3] = 255;
            }
            break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t c = uint32_t(s[x * 2] | s[x * 2 + 1] << 8);
                d[x * 4 + 0] = Expand5(c & 31);
                d[x * 4 + 1] = Expand5((c >> 5) & 31);
                d[x * 4 + 2] = Expand5((c >> 10) & 31);
                // The top bit is alpha only for A1R5G5B5, where it becomes 0 or 255; X1R5G5B5
                // ignores it and is opaque.
                d[x * 4 + 3] = (f.format == D3DFMT_X1R5G5B5 || (c & 0x8000)) ? 255 : 0;
            }
            break;
        case D3DFMT_A2R10G10B10:
            // Direct3D keeps blue in the low bits; the back end wants red there.
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t c;
                std::memcpy(&c, s + x * 4, 4);
                uint32_t r = (c >> 20) & 1023, g = (c >> 10) & 1023, b = c & 1023, a = c >> 30;
                // Full blue, 0x000003FF in Direct3D memory, becomes 0x3FF00000 here. Green and
                // alpha keep their positions.
                uint32_t o = r | g << 10 | b << 20 | a << 30;
                std::memcpy(d + x * 4, &o, 4);
            }
            break;
        case D3DFMT_L8:
            for (uint32_t x = 0; x < width; ++x) {
                d[x * 4 + 0] = d[x * 4 + 1] = d[x * 4 + 2] = s[x];
                d[x * 4 + 3] = 255;
            }
            break;
        default:
            std::memset(d, 0, outRow);  // formats with no texture use never get here
            break;
        }
    }
}

// Both formats stay fixed during a call, so an unsupported pair fails at the first texel, before
// anything is written to `dst`.
bool FromTexels(const FormatInfo& from, const uint8_t* texels, uint32_t width, uint32_t height, const FormatInfo& to,
                uint8_t* dst, uint32_t pitch) {
    uint32_t inRow = width * btgl::TexelBytes(from.texel);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = texels + y * inRow;
        uint8_t* d = dst + y * pitch;
        // Equal texel types alone do not allow a plain copy. The size test keeps out formats such
        // as R5G6B5 and L8, which are narrower in memory than their texels, and the two formats
        // named here differ from the texels in channel order.
        if (from.texel == to.texel && to.format != D3DFMT_A8B8G8R8 && !to.block && to.bytes == btgl::TexelBytes(from.texel) &&
            to.format != D3DFMT_A2R10G10B10) {
            std::memcpy(d, s, inRow);
            // A target without alpha, or a source without it (X8R8G8B8 reads as opaque).
            if ((to.swizzle == btgl::Swizzle::RgbOne || from.swizzle == btgl::Swizzle::RgbOne) &&
                to.texel == TexelFormat::Bgra8)
                for (uint32_t x = 0; x < width; ++x) d[x * 4 + 3] = 255;
            continue;
        }
        // Read each texel as float RGBA, then write it in the target layout.
        for (uint32_t x = 0; x < width; ++x) {
            // Channels the source lacks keep these values: an R32F texel of 0.5 written to
            // A8R8G8B8 gives red 128, green and blue 0, alpha 255.
            float c[4] = {0, 0, 0, 1};
            switch (from.texel) {
            case TexelFormat::Bgra8:
                c[0] = s[x * 4 + 2] / 255.0f;
                c[1] = s[x * 4 + 1] / 255.0f;
                c[2] = s[x * 4 + 0] / 255.0f;
                c[3] = s[x * 4 + 3] / 255.0f;
                break;
            case TexelFormat::R32F: std::memcpy(&c[0], s + x * 4, 4); break;
            case TexelFormat::R16F: {
                uint16_t h;
                std::memcpy(&h, s + x * 2, 2);
                c[0] = HalfToFloat(h);
                break;
            }
            case TexelFormat::Rgba16F:
                for (int k = 0; k < 4; ++k) {
                    uint16_t h;
                    std::memcpy(&h, s + x * 8 + k * 2, 2);
                    c[k] = HalfToFloat(h);
                }
                break;
            case TexelFormat::Rgb10A2: {
                uint32_t v;
                std::memcpy(&v, s + x * 4, 4);
                c[0] = (v & 1023) / 1023.0f;
                c[1] = ((v >> 10) & 1023) / 1023.0f;
                c[2] = ((v >> 20) & 1023) / 1023.0f;
                c[3] = (v >> 30) / 3.0f;
                break;
            }
            default: return false;
            }
            // The stored alpha of such a source carries no meaning, so it must not reach a target
            // that has alpha.
            if (from.swizzle == btgl::Swizzle::RgbOne) c[3] = 1.0f;
            switch (to.format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                d[x * 4 + 0] = ToByte(c[2]);
                d[x * 4 + 1] = ToByte(c[1]);
                d[x * 4 + 2] = ToByte(c[0]);
                d[x * 4 + 3] = to.format == D3DFMT_X8R8G8B8 ? 255 : ToByte(c[3]);
                break;
            case D3DFMT_A8B8G8R8:
                d[x * 4 + 0] = ToByte(c[0]);
                d[x * 4 + 1] = ToByte(c[1]);
                d[x * 4 + 2] = ToByte(c[2]);
                d[x * 4 + 3] = ToByte(c[3]);
                break;
            // Keeps red alone and does not clamp it, so values outside 0 to 1 survive.
            case D3DFMT_R32F: std::memcpy(d + x * 4, &c[0], 4); break;
            case D3DFMT_A2R10G10B10: {
                // Scales to the largest value of the field and rounds: 0.5 gives 512 of 1023 for a
                // colour and 2 of 3 for alpha.
                auto q = [](float v, float m) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * m + 0.5f); };
                uint32_t v = q(c[2], 1023) | q(c[1], 1023) << 10 | q(c[0], 1023) << 20 | q(c[3], 3) << 30;
                std::memcpy(d + x * 4, &v, 4);
                break;
            }
            // Targets that need packing to fewer bits, such as R5G6B5, end here.
            default: return false;
            }
        }
    }
    return true;
}

}  // namespace btd3d
