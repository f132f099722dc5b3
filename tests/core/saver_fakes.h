// Helpers that set the saver's real settings the world reads, for the engine's tests.
#pragma once

#include <cstdint>

namespace fakes {
// Builds the settings tree when none exists and sets the two sky colours whose sum is the
// horizon colour.
void SetHorizonSettings(uint32_t skyLowColor, uint32_t skyLowAddColor);
// As above, for the sun's height and direction in degrees.
void SetSunSettings(uint32_t height, uint32_t direction);
// Gives the application's device caps pixel shaders 2.0, or none.
void SetPixelShaderSupport(bool supported);
// A 32-bit value under the saver's registry key, or -1 when it is missing.
int64_t StoredRegistryWord(const char* name);
// Sets the display-information level (0 off, 1 frame rate, 2 everything).
void SetDisplayInfoLevel(uint32_t level);
}  // namespace fakes
