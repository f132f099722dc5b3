// Sand, its ripple normal map, the shore foam, the rainbow and the underwater fog ramp.
#include "Painters.h"

namespace imagegen {
namespace {

constexpr int kBeach = 512;

float RippleHeight(float u, float v) {
    // Crests across u, bent by noise; twelve ripples per image so the pattern repeats.
    const float bend = 0.9f * TileFbm(u, v, 4, 3, 210);
    return std::sin(2 * kPi * (12 * u + bend)) * 0.8f + 0.2f * TileFbm(u, v, 32, 2, 220);
}

}  // namespace

Image Sand() {
    Image image(kBeach, kBeach);
    for (int y = 0; y < kBeach; ++y)
        for (int x = 0; x < kBeach; ++x) {
            const float u = x / float(kBeach), v = y / float(kBeach);
            const float patch = 0.06f * TileFbm(u, v, 4, 4, 200);
            const float grain = (Hash(x, y, 201) - 0.5f) * 0.12f;
            float shade = 1 + patch + grain;
            const float speck = Hash(x, y, 202);
            if (speck > 0.985f) shade *= 0.6f;   // dark grains
            if (speck < 0.01f) shade *= 1.12f;   // bright shell bits
            image.set(x, y, 0.87f * shade, 0.79f * shade, 0.62f * shade);
        }
    return image;
}

Image SandBump() {
    Image image(kBeach, kBeach);
    const float step = 1.0f / kBeach, slope = 4.0f;
    for (int y = 0; y < kBeach; ++y)
        for (int x = 0; x < kBeach; ++x) {
            const float u = x * step, v = y * step;
            const float du = (RippleHeight(u + step, v) - RippleHeight(u - step, v)) / 2;
            const float dv = (RippleHeight(u, v + step) - RippleHeight(u, v - step)) / 2;
            float n[3] = {-du * slope, -dv * slope, 1};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            image.set(x, y, 0.5f + 0.5f * n[0] / len, 0.5f + 0.5f * n[1] / len, 0.5f + 0.5f * n[2] / len);
        }
    return image;
}

Image Foam() {
    Image image(kBeach, kBeach);
    for (int y = 0; y < kBeach; ++y)
        for (int x = 0; x < kBeach; ++x) {
            const float u = x / float(kBeach), v = y / float(kBeach);
            // Streaks: the noise varies slowly along u and quickly across v.
            const float streak = TileFbm2(u, v, 2, 24, 4, 230) + 0.35f * TileFbm2(u, v, 8, 48, 3, 231);
            const float lace = 0.7f + 0.3f * TileFbm(u, v, 64, 2, 232);
            const float foam = SmoothStep(0.0f, 0.45f, streak) * lace;
            const float speck = 0.05f + 0.08f * Hash(x, y, 233);
            const float w = Clamp01(foam + speck);
            image.set(x, y, w * 0.95f, w * 0.97f, w);
        }
    return image;
}

Image Rainbow() {
    Image image(256, 256);
    // A wide arc whose centre lies far below the square, a little to the left: slightly slanted,
    // slightly curved bands.
    const float cx = 0.05f, cy = 2.6f, radius = 2.17f, half = 0.15f;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float u = (x + 0.5f) / 256, v = (y + 0.5f) / 256;
            const float s = (std::hypot(u - cx, v - cy) - radius) / half;  // -1 inside to 1 outside
            float rgb[3] = {0, 0, 0};
            if (std::fabs(s) < 1) {
                // Violet inside, red outside.
                const float h = Clamp01((1 - s) / 2) * 0.8f * 6.0f;
                rgb[0] = Clamp01(std::fabs(h - 3) - 1) + 0.25f * Clamp01(h - 4.2f);
                rgb[1] = Clamp01(2 - std::fabs(h - 2));
                rgb[2] = Clamp01(2 - std::fabs(h - 4));
                const float across = 1 - s * s * s * s;
                const float border = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
                const float fade = across * SmoothStep(0.02f, 0.3f, border) * 0.85f;
                for (float& c : rgb) c = Clamp01(c * fade);
            }
            image.set(x, y, rgb[0], rgb[1], rgb[2]);
        }
    return image;
}

Image FogRamp() {
    Image image(1024, 16);
    const float shallow[3] = {0.30f, 0.70f, 0.68f}, deep[3] = {0.04f, 0.22f, 0.32f};
    for (int x = 0; x < 1024; ++x) {
        const float t = x / 1023.0f;  // thickness 0 at the left edge
        const float mix = SmoothStep(0.0f, 0.35f, t);
        const float alpha = 0.92f * (1 - std::exp(-9.0f * t));
        for (int y = 0; y < 16; ++y)
            image.set(x, y, Lerp(shallow[0], deep[0], mix), Lerp(shallow[1], deep[1], mix), Lerp(shallow[2], deep[2], mix),
                      alpha);
    }
    return image;
}

}  // namespace imagegen
