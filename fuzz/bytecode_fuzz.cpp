// Shader bytecode (little-endian tokens): the parser refuses it with a message, or the program
// it accepts dumps to text that assembles and parses back to the same program, and the GLSL
// writer takes it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "shader/shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> tokens(size / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
    shader::Program program;
    std::string error;
    if (!shader::Parse(tokens, program, error)) {
        FuzzCheck(!error.empty(), "refused without a message");
        return 0;
    }
    const std::string dump = shader::Dump(program);
    std::vector<uint32_t> again;
    FuzzCheck(shader::Assemble(dump, again, error), "the dump of parsed bytecode does not assemble",
              dump + error);
    shader::Program reparsed;
    FuzzCheck(shader::Parse(again, reparsed, error), "reassembled bytecode does not parse", dump + error);
    FuzzCheck(shader::Dump(reparsed) == dump, "reassembled bytecode parses to another program", dump);
    if (program.stage == shader::Stage::Vertex) {
        (void)shader::WriteVertexGlsl(program);
    } else {
        shader::ShaderKey key;
        key.fogEnable = size % 2 == 1;
        key.alphaFunc = uint8_t(1 + size % 8);  // D3DCMPFUNC: NEVER (1) to ALWAYS (8)
        (void)shader::WritePixelGlsl(program, key);
    }
    return 0;
}
