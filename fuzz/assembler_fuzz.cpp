// Shader assembly text: the assembler either refuses it with one "(line): error: ..." line, or
// its tokens parse, dump and reassemble to the same tokens, and the GLSL writer takes them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "shader/shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint32_t> tokens;
    std::string error;
    if (!shader::Assemble(text, tokens, error)) {
        FuzzCheck(error.size() > 2 && error[0] == '(' && error.find("): error: ") != std::string::npos &&
                      error.find('\n') == error.size() - 1,
                  "the error is not one '(line): error: ' line", error);
        return 0;
    }
    FuzzCheck(error.empty(), "success with an error message", error);
    shader::Program program;
    FuzzCheck(shader::Parse(tokens, program, error), "the parser refuses assembled tokens", error);
    const std::string dump = shader::Dump(program);
    std::vector<uint32_t> again;
    FuzzCheck(shader::Assemble(dump, again, error), "the dump does not reassemble", dump + error);
    FuzzCheck(again == tokens, "the dump reassembles to other tokens", dump);
    if (program.stage == shader::Stage::Vertex)
        (void)shader::WriteVertexGlsl(program);
    else
        (void)shader::WritePixelGlsl(program, shader::ShaderKey{});
    return 0;
}
