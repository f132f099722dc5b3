// A headless GL 4.5 context that draws one quad with translated shaders and reads the pixels back.
// It implements only the translator's GLSL interface (attribute locations, vs_c/ps_c, bt_s<N>,
// bt_posFixup = 0, fog and alpha-test uniforms), as the device does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shader/shader.h"

namespace shader_test {

struct Texture {
    int stage = 0;
    shader::SamplerType type = shader::SamplerType::Tex2D;
    int width = 1, height = 1, depth = 1;  // cube: six faces of width x height, +X -X +Y -Y +Z -Z
    std::vector<uint32_t> texels;          // 0xRRGGBBAA, rows top first
};

struct Attribute {
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    std::array<std::array<float, 4>, 4> corners{};  // top-left, top-right, bottom-left, bottom-right
};

struct DrawSetup {
    int width = 4, height = 4;
    std::array<float, 4> clear{0, 0, 0, 0};
    std::vector<std::pair<int, std::array<float, 4>>> vsConstants, psConstants;
    std::vector<Texture> textures;
    std::vector<Attribute> attributes;  // replace the defaults (quad position, texcoord0 = u,v, colour white)
    std::array<float, 4> fogColor{0, 0, 0, 0};
    float alphaRef = 0;
};

// The context lives for the process; Available() is false (with a reason) when GL 4.5 is missing.
bool Available(std::string& why);

// Draws the quad; false with the GL info log when a shader does not compile or link.
bool Draw(const std::string& vsGlsl, const shader::Program& vs, const std::string& psGlsl,
          const DrawSetup& setup, std::vector<uint32_t>& rgba, std::string& error);

// Compiles one GLSL stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER); false with the info log.
bool CompileGlsl(bool vertex, const std::string& source, std::string& error);

// Writes rgba (width x height, 0xAABBGGRR bytes as read) as a PNG under the build tree.
void WritePng(const std::string& name, int width, int height, const std::vector<uint32_t>& rgba);

}  // namespace shader_test
