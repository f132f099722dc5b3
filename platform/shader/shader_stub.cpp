// Placeholder bodies of the shader interface until the translator lands.
#include "shader.h"

namespace shader {
// Each field is folded in by multiply and add: fog on with alphaFunc 7 gives 1 * 31 + 7 = 38, and
// a first sampler of value 1 makes it 115.
size_t ShaderKeyHash::operator()(const ShaderKey& key) const {
    size_t h = key.fogEnable ? 1u : 0u;
    h = h * 31 + key.alphaFunc;
    for (SamplerType t : key.samplers) h = h * 3 + static_cast<size_t>(t);
    return h;
}
std::string Dump(const Program&) { return {}; }
// Always fails and leaves the program untouched, so callers take their error path with this
// message.
bool Parse(std::span<const uint32_t>, Program&, std::string& error) {
    error = "shader translator not implemented yet";
    return false;
}
std::vector<VertexInput> VertexInputs(const Program&) { return {}; }
std::string WriteVertexGlsl(const Program&) { return {}; }
std::string WritePixelGlsl(const Program&, const ShaderKey&) { return {}; }
bool Assemble(std::string_view, std::vector<uint32_t>&, std::string& error) {
    error = "shader assembler not implemented yet";
    return false;
}
}  // namespace shader
