// Small helpers the surfer's AI states share: angle wrapping, their trace lines and the spray
// pool's ridden wave.
#pragma once

#include <cstdint>

class C4Collection;
class C7Surfer;
class Z9WaveForm;

namespace ai {

inline constexpr float kPi = 3.14159265358979f;

// An angle brought into [-pi, pi] by whole turns.
float WrapAngle(float a);
// A trace line on one of the scene's information lines (shown at the highest display level only);
// nothing while the line does not exist.
void ShowLine(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The wave the surfer's spray pool throws its spray from; nothing without a pool.
void SetSprayWave(C7Surfer* surfer, Z9WaveForm* wave);
// The mean push away from the other surfers of a collection, by the horizontal distance d to
// each: (self - other) / d * 2 / (d + 1); zero without a collection or others.
void SeparationFrom(const C4Collection* group, C7Surfer* self, float* outX, float* outZ);

}  // namespace ai
