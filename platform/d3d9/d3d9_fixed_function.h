// GLSL for draws without shaders: the texture stages as pixel code, and the world-view-projection
// transform as vertex code. Both follow the interface of translated shaders so they link with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shader/shader.h"

namespace btd3d {

// One texture stage packed for the program cache: ops, arguments and the texture coordinate index.
// `hasTexture`: a texture is bound on the stage; without one its TEXTURE argument reads DIFFUSE.
uint64_t PackStage(uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1,
                   uint32_t alphaArg2, uint32_t texCoordIndex, bool hasTexture);

// Stages after the first with COLOROP DISABLE are zero.
std::string FixedFunctionPixelGlsl(const std::array<uint64_t, 8>& stages, const shader::ShaderKey& key);

// The alpha the stages leave for the alpha test, given the ranges of the diffuse and specular
// colours, of each stage's samples and the texture factor (0xAARRGGBB).
shader::Range FixedFunctionAlpha(const std::array<uint64_t, 8>& stages, const shader::PixelInputs& in, uint32_t tfactor);

// Attribute locations of the fixed-function vertex inputs.
constexpr int kFfPosition = 0, kFfColor0 = 1, kFfColor1 = 2, kFfTexCoord0 = 3;
// Bits of `inputs` from here: the vertex fog mode (D3DFOGMODE) while vertex fog is on.
constexpr int kFfFogModeShift = 16;
// Bit i of `inputs` below kFfFogModeShift set: the declaration feeds location i.
std::string FixedFunctionVertexGlsl(uint64_t inputs);

}  // namespace btd3d
