// A state-block script: a static list of 32-bit words (texture-stage and render-state settings)
// ending with -1, recorded once into a state block.
#pragma once

#include <cstdint>

typedef int32_t StateBlockScript;
