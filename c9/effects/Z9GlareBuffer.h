// The glare: the members (sun, clouds, shore buildings) drawn in their glare look into a
// half-size target, blurred by a wide separable filter (horizontal, then vertical) and added over
// what the world has drawn before the buffer.
//
// Targets, all half the back buffer (targetScale 0.5, applied once to the size of every restore):
// 0 the glare scene (with the own depth surface), 1 the horizontal blur of 0, 2 the vertical blur
// of 1, which Render adds over the picture. Members join once, at scene assembly,
// and stay members across device resets.
#pragma once

#include <cstdint>

#include "Z9RenderingBuffer.h"

// The separable filter's taps, built once from fixed parameters.
struct GlareKernel {
    static constexpr int kMaxTaps = 50;
    struct Tap {
        float offset;
        float offset2;
        float weight;
    };
    struct Lobe {
        float falloff;
        float amplitude;
    };

    // Sums the lobes for each of sampleCount offsets around the centre; pads to a multiple of 4.
    void Build();

    Tap taps[kMaxTaps] = {};
    int32_t tapCount = 0;
    float gain = 0.9f;
    int32_t sampleCount = 27;
    int32_t lobeCount = 2;
    Lobe lobes[2] = {{0.18f, 0.06f}, {4.5f, 0.11f}};
};

class Z9GlareBuffer : public Z9RenderingBuffer {
   public:
    static constexpr int kMaxMembers = 200;

    Z9GlareBuffer();

    // Appends a member to draw in its glare look; the 201st is refused with a log line.
    void AddGlareObject(C3Object* object);

    // The glare pass into target 0, then the blur into targets 1 and 2.
    void Update(float now, float prev) override;
    // Adds target 2 over the picture.
    int Render() override;

    GlareKernel kernel;
    float blurScale = 0.5f;

   private:
    void GlarePass();
    void Blur();
    // One direction of the blur from `source` into target `into` in one draw whose shader sums
    // the kernel's taps; (ux, uy) one offset step.
    void BlurPass(IDirect3DTexture9* source, int into, float ux, float uy);
    bool Skipped(C3Object* member) const;
};

// The scene's glare buffer, set by the scene assembly; the objects that draw into it join it.
extern Z9GlareBuffer* CurrentGlareBuffer;
