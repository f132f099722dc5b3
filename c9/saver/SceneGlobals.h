// The scene objects others query, set by the scene assembly and never cleared.
#pragma once

#include <cstdint>

class C7Surfer;
class C7TexturePanel;

inline constexpr int kMaxSurfers = 16;
// The scene's surfers; slot 0 is the one the assembly makes. `SurferTotal` counts those made.
extern C7Surfer* Surfers[kMaxSurfers];
extern int32_t SurferTotal;

inline constexpr int kTextLineCount = 35;
// The on-screen information lines; line 29 shows the frame rate, 30 the menu hint.
extern C7TexturePanel* TextLines[kTextLineCount];
