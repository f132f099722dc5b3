// Every shader text of the system (assets/shaders/*) assembles, parses and gives GLSL that compiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gl_harness.h"
#include "shader/shader.h"

namespace {

// Takes each regular file in the shader folder through assembling, parsing and GLSL writing, where
// each stage feeds the next. The compile step runs only when shader_test::Available says so, so
// the text stages are still checked without it. A missing or empty folder skips the test.
TEST(SystemShaders, every_shader_text_assembles_and_translates) {
    std::filesystem::path dir = BT_ASSET_SHADER_DIR;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    if (files.empty()) GTEST_SKIP() << "no shader texts in " << dir << " yet";
    std::string why;
    bool gl = shader_test::Available(why);
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint32_t> tokens;
        std::string error;
        // Parse needs the tokens made here, so a failure ends the whole test and later files go
        // unread. A failed compile further down is only recorded, and the loop goes on.
        ASSERT_TRUE(shader::Assemble(text.str(), tokens, error)) << f << ": " << error;
        shader::Program p;
        ASSERT_TRUE(shader::Parse(tokens, p, error)) << f << ": " << error;
        bool vertex = p.stage == shader::Stage::Vertex;
        std::string glsl =
            vertex ? shader::WriteVertexGlsl(p) : shader::WritePixelGlsl(p, shader::ShaderKey{});
        if (gl) {
            EXPECT_TRUE(shader_test::CompileGlsl(vertex, glsl, error)) << f << ": " << error;
        }
    }
}

}  // namespace
