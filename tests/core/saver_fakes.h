// Helpers that set the saver's real settings the world reads, for the engine's tests.
#pragma once

#include <cstdint>

namespace fakes {
// Builds the settings tree when none exists and sets the two sky colours whose sum is the
// horizon colour.
void SetHorizonSettings(uint32_t skyLowColor, uint32_t skyLowAddColor);
// As above, for the sun's height and direction in degrees.
void SetSunSettings(uint32_t height, uint32_t direction);
// Gives the current application's device caps pixel shader 2.0, or none.
void SetPixelShaderSupport(bool supported);
}  // namespace fakes
