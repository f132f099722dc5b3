// Colour words of the sky settings as shader constants.
#pragma once

#include <cstdint>

namespace sky {

// An ARGB word as (red, green, blue, alpha) / 255.
inline void UnpackColor(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

}  // namespace sky
