// The part of a sprite image that can change a pixel, so that blended quads are cut down to it.
//
// A quad's texture coordinates and its positions are both affine over the quad, so a smaller
// quad whose corners carry the coordinates of the same points covers the same pixels with the
// same samples; pixels outside it read only texels whose value makes the draw a no-op (alpha 0
// under the alpha test and SRCALPHA blending, black under additive blending).
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace sky {

// Channel bits of an A8R8G8B8 texel, for the mask of FindTexelBox.
inline constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;

// The inclusive texel rectangle of level 0 holding every texel with a non-zero channel of the mask.
struct TexelBox {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    int32_t width = 0, height = 0;  // of the image
};

// Decodes an embedded image on the CPU (a scratch texture of its level 0, at the size the
// texture cache gives it). False when it cannot be decoded or no texel has such a channel.
[[nodiscard]] bool FindTexelBox(IDirect3DDevice9* device, const void* asset, uint32_t assetSize, uint32_t mask,
                                TexelBox* box);

// A range of a quad's texture coordinate on one axis.
struct Span {
    float lo = 0.0f, hi = 1.0f;
};

// The coordinates c in [0, 1] whose bilinear samples of level 0 (wrapped or clamped), taken at
// c plus any offset in [0, reach], can read a texel of [first, last] out of `size`: outside the
// span every such sample reads only zero texels. One texel of margin each side absorbs the
// interpolation's rounding. A box that the wrap can reach from the far edge keeps the whole axis.
Span SampleSpan(int32_t first, int32_t last, int32_t size, float reach);

// The texture-coordinate rectangle of a box for samples moved by up to `reach` on both axes.
struct UvRect {
    Span u, v;
};
UvRect SampleRect(const TexelBox& box, float reach);

}  // namespace sky
