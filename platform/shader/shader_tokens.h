// The token encoder, the inverse of Parse; the assembler's last stage.
#pragma once

#include <cstdint>
#include <vector>

#include "shader.h"

namespace shader {

// Bytecode of a validated program, from the version token to the end token.
std::vector<uint32_t> Encode(const Program& program);

}  // namespace shader
