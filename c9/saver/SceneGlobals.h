// The scene objects others query, set by the scene assembly and never cleared.
#pragma once

class C7TexturePanel;

inline constexpr int kTextLineCount = 35;
// The on-screen information lines; line 29 shows the frame rate, 30 the menu hint.
extern C7TexturePanel* TextLines[kTextLineCount];
