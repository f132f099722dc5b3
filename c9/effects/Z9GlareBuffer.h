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

// A glare member that can bound what its glare look draws: clip-space points (as its own glare
// draw transforms them) whose convex hull holds every triangle of that draw. The glare limits its
// blur and composite to the screen rectangle its members can reach.
class Z9GlareBounded {
   public:
    static constexpr int kMaxHullPoints = 8;
    // The hull's points into out; 0 when the glare look draws nothing this frame, -1 when the
    // member cannot tell (the whole target then counts as lit).
    virtual int GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) = 0;
    // The row vector v times m, as the shaders' four dot products with a transposed matrix give it.
    static D3DXVECTOR4 Transform(const D3DXVECTOR4& v, const D3DXMATRIX& m) {
        D3DXVECTOR4 r;
        for (int c = 0; c < 4; ++c) (&r.x)[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
        return r;
    }

   protected:
    ~Z9GlareBounded() = default;
};

// A pixel rectangle [left, right) x [top, bottom) of a target; empty when right <= left or
// bottom <= top.
struct GlareRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] bool Empty() const { return right <= left || bottom <= top; }
    [[nodiscard]] bool operator==(const GlareRect&) const = default;
    // The smallest rectangle holding both.
    void Join(const GlareRect& other);
    // Grown by dx and dy on each side, then cut to [0, width) x [0, height).
    [[nodiscard]] GlareRect Grown(int32_t dx, int32_t dy, int32_t width, int32_t height) const;
    // The pixels of a width x height target whose centres can fall inside the hull of the clip-space
    // points, cut to the near plane (z >= 0), with a pixel to spare on each side; the whole target
    // when a point is not a number, or when a point in front of the near plane has w <= 0.
    static GlareRect FromHull(const D3DXVECTOR4* points, int count, int32_t width, int32_t height);
};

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

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;

    GlareKernel kernel;
    float blurScale = 0.5f;
    // Off: the blur and composite cover the whole targets and screen, as the plain path does.
    bool limitToLitRect = true;
    // What this frame's glare pass can have lit in target 0 (empty: nothing), and the parts of
    // targets 1 and 2 the two blur directions drew.
    GlareRect litRect, horizontalRect, verticalRect;

    // The alpha (0-255) the blur writes where all its taps read the cleared target 0 (opaque
    // black), and the vertical pass where all its taps read that alpha.
    [[nodiscard]] uint32_t HorizontalClearAlpha() const;
    [[nodiscard]] uint32_t VerticalClearAlpha() const;

   private:
    void GlarePass();
    void Blur();
    // One direction of the blur from `source` into target `into` in one draw whose shader sums
    // the kernel's taps; (ux, uy) one offset step.
    void BlurPass(IDirect3DTexture9* source, int into, float ux, float uy, const GlareRect& rect, uint32_t alpha);
    bool Skipped(C3Object* member) const;
    // The rectangle of the back buffer the composite can change (the whole when it cannot tell).
    GlareRect CompositeRect() const;
    // The blur's weight of tap i at the current GlareIntensity.
    float TapWeight(int i) const;

    // The two blur directions' rectangles, and the composite's (written a frame each).
    IDirect3DVertexBuffer9* rectVertexBuffer = nullptr;
    IDirect3DVertexBuffer9* compositeVertexBuffer = nullptr;
};

// The scene's glare buffer, set by the scene assembly; the objects that draw into it join it.
extern Z9GlareBuffer* CurrentGlareBuffer;
