// Small services the engine and the scene ask of the saver: the display level and the
// registry's rendering option.
#pragma once

#include <cstdint>

// The DispInfo setting: 0 off, 1 frame rate, 2 everything.
int32_t GetDisplayInfoLevel();
// The registry's "AdvancedMode" (16-bit float blend texture when non-zero); 0 when missing.
int32_t ReadAdvancedMode();
