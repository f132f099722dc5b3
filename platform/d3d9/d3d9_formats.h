// Direct3D formats: what each one is, what it may be used for, and conversion to the back end's texels.
#pragma once

#include <d3d9types.h>

#include <cstdint>

#include "gl_backend.h"

namespace btd3d {

enum FormatUse : uint8_t {
    kUseTexture = 1,
    kUseRenderTarget = 2,
    kUseDepth = 4,
    kUseVolume = 8,
    kUseCube = 16,
    kUseDisplay = 32,       // an adapter (display mode) format
    kUseBackBuffer = 64,    // a back-buffer format
    kUsePostBlend = 128,    // blending into it after the pixel shader works
};

struct FormatInfo {
    D3DFORMAT format;
    uint8_t bytes;       // per texel, or per 4x4 block when block is set
    bool block;          // DXT
    btgl::TexelFormat texel;
    btgl::Swizzle swizzle;
    uint8_t uses;        // FormatUse bits
    uint8_t depthBits;
};

// Null for a format this layer does not support at all.
const FormatInfo* FindFormat(D3DFORMAT format);

// Bytes from one row of texels (or of 4x4 blocks) to the next, as a lock returns them.
uint32_t RowPitch(const FormatInfo& f, uint32_t width);
// Rows of the lock: the height, or the number of block rows.
uint32_t RowCount(const FormatInfo& f, uint32_t height);

// Converts a rectangle of Direct3D memory (rows `pitch` apart) to packed back-end texels.
void ToTexels(const FormatInfo& f, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
              uint8_t* out);
// Converts packed back-end texels of `from` to Direct3D memory of `to`; false when there is no conversion.
[[nodiscard]] bool FromTexels(const FormatInfo& from, const uint8_t* texels, uint32_t width, uint32_t height,
                              const FormatInfo& to, uint8_t* dst, uint32_t pitch);

}  // namespace btd3d
