// The water's animated height pattern, the distortion noise and the spray animation frames.
#include "Painters.h"

namespace imagegen {

Image BlendFrame(int frame) {
    constexpr int kSize = 64, kFrames = 32;
    // Whole numbers of waves across the tile and of cycles over the 32 frames, so the pattern
    // tiles in space and frame 31 runs on into frame 0.
    struct Wave {
        int kx, ky, cycles;
        float phase;
    };
    static constexpr Wave kWaves[] = {{1, 2, 1, 0.3f}, {-2, 1, -1, 1.7f}, {2, 3, 2, 4.1f}, {3, -1, 1, 2.2f},
                                      {-1, -3, -2, 5.0f}, {4, 2, 3, 0.9f}, {-3, 4, 1, 3.3f}};
    Image image(kSize, kSize);
    const float time = float(frame) / kFrames;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = float(x) / kSize, v = float(y) / kSize;
            float n = 0;
            for (const Wave& w : kWaves) n += std::cos(2 * kPi * (w.kx * u + w.ky * v + w.cycles * time) + w.phase);
            // Bright lines where the waves cancel: the look of caustics.
            const float line = std::pow(Clamp01(1 - std::fabs(n) * 0.45f), 4.0f);
            const float value = 0.78f + 0.22f * line;
            image.set(x, y, value, value, value, 1.0f);
        }
    return image;
}

Image Distortion() {
    Image image(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float u = x / 512.0f, v = y / 512.0f;
            image.set(x, y, Clamp01(0.5f + 0.5f * TileFbm(u, v, 4, 5, 430)), Clamp01(0.5f + 0.5f * TileFbm(u, v, 4, 5, 431)),
                      0.5f);
        }
    return image;
}

Image AniFrame(int index) {
    constexpr int kSize = 128;
    // Entries 10 to 59: one spray puff that grows and fades; the others a splash before it
    // (0 to 9) and thin mist after it (60 to 78).
    float grow, bright, scale;
    if (index >= 10 && index < 60) {
        const float p = (index - 10) / 49.0f;
        grow = 0.28f + 0.6f * p, bright = 0.95f * std::pow(1 - p, 1.3f) + 0.04f, scale = 3.0f;
    } else if (index < 10) {
        grow = 0.1f + 0.02f * index, bright = 0.6f + 0.04f * index, scale = 5.0f;
    } else {
        grow = 0.85f, bright = 0.12f * (1 - (index - 60) / 19.0f) + 0.02f, scale = 2.0f;
    }
    Image image(kSize, kSize);
    const float centre = (kSize - 1) * 0.5f, half = kSize * 0.5f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = (x - centre) / half, dy = (y - centre) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float billow = Fbm3(dx * scale, dy * scale, index * 0.06f, 4, 440);
            const float body = 1 - SmoothStep(grow * 0.3f, grow, r * (1 + 0.45f * billow));
            // Fine spray inside the puff and loose drops around it.
            const float fine = Fbm3(dx * scale * 4, dy * scale * 4, index * 0.1f, 2, 441);
            const float droplets = (0.45f + 0.55f * Clamp01(0.5f + billow)) * (0.7f + 0.3f * fine);
            const float drops = Hash(x, y, 442 + uint32_t(index)) > 0.985f ? 0.6f * (1 - SmoothStep(grow, grow * 1.25f, r)) : 0.0f;
            const float edge = 1 - SmoothStep(0.9f, 0.99f, std::max(std::fabs(dx), std::fabs(dy)));
            const float v = Clamp01(bright * std::max(body * droplets, drops) * edge);
            image.set(x, y, v, v, v);
        }
    return image;
}

}  // namespace imagegen
