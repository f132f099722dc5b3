// Test-only hooks into a device of this layer: forced loss, focus, GL call counts, the presented image
// and the window's.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace btd3d::test {

struct GlCallCounts {
    uint64_t issued;    // GL calls made
    uint64_t filtered;  // redundant calls the state cache dropped
    uint64_t draws;
    uint64_t programsLinked;
};

// Marks the device lost, as a full-screen device that lost focus is.
void ForceDeviceLoss(IDirect3DDevice9* device);
// Overrides the presentation window's focus as the device sees it (no override: SDL's flag).
void SetFocusOverride(IDirect3DDevice9* device, bool hasFocus);
GlCallCounts GlCounts(IDirect3DDevice9* device);
// Returns once the device has carried out every command given so far (for measuring a step's cost).
void WaitIdle(IDirect3DDevice9* device);
struct AlphaTestCounts {
    uint64_t tested;    // draws made with the alpha test on
    uint64_t leftOut;   // of those, draws whose program went without it (it could not reject)
};
AlphaTestCounts AlphaTests(IDirect3DDevice9* device);
// Off: every draw keeps its alpha test, depth test and blending as set, even where they cannot
// change a pixel (the reference the cuts are compared with). On by default.
void SetStateCuts(IDirect3DDevice9* device, bool on);
// True while the back buffer is drawn straight into the presentation window's framebuffer (the
// present a swap); false while it is a texture copied to the window at each present.
bool BackBufferIsWindow(IDirect3DDevice9* device);
// The last presented frame after the gamma ramp, B, G, R, A bytes, top row first. While the back
// buffer is the window, that is the window itself: read it before the next frame draws.
std::vector<uint8_t> PresentedImage(IDirect3DDevice9* device, UINT& width, UINT& height);
// What the presentation window shows after the last Present (headless driver), B, G, R, A bytes,
// top row first, at the window's size; empty without a GL window.
std::vector<uint8_t> WindowImage(IDirect3DDevice9* device, UINT& width, UINT& height);

}  // namespace btd3d::test
