// The palm trees' four images: trunk bark, a frond with alpha, a frond strip and a crown of
// drooping fronds with alpha.
#include "Painters.h"

namespace imagegen {
namespace {

struct FrondStyle {
    uint32_t seed;
    float leafAngle;     // leaflet angle from the rib, radians
    float droop;         // how far the rib bends down towards the tip
    float length;        // longest leaflet, in picture heights
    float leaf[3];       // leaflet colour
    float tipTint[3];    // colour the leaflets turn towards their tips
    float ragged;        // share of leaflets broken short
    int leaflets;        // per side
};

// Colour and coverage of a frond drawn from the left edge (its base) to the right (its tip).
Image PaintFrond(int width, int height, const FrondStyle& style) {
    Image image(width, height);
    std::vector<float> cover(size_t(width) * height, 0.0f);
    const float h = float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.set(x, y, style.leaf[0], style.leaf[1], style.leaf[2], 0.0f);
    auto rib = [&](float t, float* p) {
        p[0] = (0.03f + 0.8f * t) * width;
        p[1] = (0.45f + style.droop * t * t) * h;
    };
    // Paints one tapering stroke from a to b, `w0` wide at a.
    auto stroke = [&](const float* a, const float* b, float w0, const float* rootColour, const float* tipColour) {
        const int x0 = std::max(0, int(std::min(a[0], b[0]) - w0) - 1), x1 = std::min(width - 1, int(std::max(a[0], b[0]) + w0) + 1);
        const int y0 = std::max(0, int(std::min(a[1], b[1]) - w0) - 1), y1 = std::min(height - 1, int(std::max(a[1], b[1]) + w0) + 1);
        const float dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f - a[0], py = y + 0.5f - a[1];
                const float s = Clamp01((px * dx + py * dy) / len2);
                const float ox = px - s * dx, oy = py - s * dy;
                const float w = w0 * std::pow(1 - s, 0.6f) + 0.35f;
                const float c = Clamp01(w - std::sqrt(ox * ox + oy * oy) + 0.5f);
                float& old = cover[size_t(y) * width + x];
                if (c <= 0) continue;
                float* p = image.at(x, y);
                // Later strokes lie on top; the middle of a stroke is lighter (its vein).
                const float vein = 1 + 0.18f * std::exp(-(ox * ox + oy * oy) / (0.25f * w * w + 0.1f));
                for (int k = 0; k < 3; ++k) {
                    const float colour = Lerp(rootColour[k], tipColour[k], s * s) * vein;
                    p[k] = Lerp(p[k], Clamp01(colour), c);
                }
                old = std::max(old, c);
            }
    };
    Random random(style.seed);
    for (int side : {-1, 1})
        for (int i = 0; i < style.leaflets; ++i) {
            const float t = 0.05f + 0.9f * (i + random.range(0.0f, 0.6f)) / style.leaflets;
            float a[3], next[3];
            rib(t, a);
            rib(t + 0.01f, next);
            const float ribAngle = std::atan2(next[1] - a[1], next[0] - a[0]);
            // Leaflets point towards the tip and hang a little.
            const float angle = ribAngle + side * (style.leafAngle + random.range(-0.08f, 0.08f)) + 0.12f;
            float length = (style.length * std::pow(std::sin(kPi * Clamp01(t * 0.95f + 0.03f)), 0.6f) + 0.04f) * h;
            if (random.next() < style.ragged) length *= random.range(0.4f, 0.75f);
            const float b[2] = {a[0] + std::cos(angle) * length, a[1] + std::sin(angle) * length};
            const float shade = random.range(0.85f, 1.1f);
            const float root[3] = {style.leaf[0] * shade, style.leaf[1] * shade, style.leaf[2] * shade};
            const float tip[3] = {style.tipTint[0] * shade, style.tipTint[1] * shade, style.tipTint[2] * shade};
            stroke(a, b, 0.012f * h + 0.006f * h * std::sin(kPi * t), root, tip);
        }
    const float ribColour[3] = {0.58f, 0.52f, 0.28f}, ribTip[3] = {0.45f, 0.48f, 0.2f};
    for (int i = 0; i < 40; ++i) {
        float a[3], b[3];
        rib(i / 40.0f, a);
        rib((i + 1) / 40.0f, b);
        stroke(a, b, 0.012f * h * (1 - i / 48.0f), ribColour, ribTip);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y)[3] = cover[size_t(y) * width + x];
    return image;
}

}  // namespace

Image PalmBark() {
    constexpr int kSize = 600;
    Image image(kSize, kSize);
    constexpr int kRings = 14;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = x / float(kSize), v = y / float(kSize);
            // Leaf scars: a ring every 1/14 of the height, wavy around the trunk.
            const float ring = v * kRings + 0.15f * TileFbm(u, v, 4, 2, 300);
            const float inRing = ring - std::floor(ring);
            const float groove = SmoothStep(0.0f, 0.12f, inRing) * (1 - 0.45f * SmoothStep(0.55f, 1.0f, inRing));
            // Fibres run along the trunk: fast across u, slow along v.
            const float fibre = 0.16f * TileFbm2(u, v, 64, 4, 3, 301) + 0.06f * TileFbm(u, v, 16, 3, 302);
            const float grain = (Hash(x, y, 303) - 0.5f) * 0.06f;
            const float shade = (0.55f + 0.45f * groove) * (1 + fibre + grain);
            const float grey = 0.5f + 0.5f * TileFbm(u, v, 4, 3, 304);  // weathered, greyer patches
            image.set(x, y, Lerp(0.50f, 0.46f, grey) * shade, Lerp(0.41f, 0.42f, grey) * shade, Lerp(0.31f, 0.38f, grey) * shade);
        }
    return image;
}

Image PalmFrond() {
    return PaintFrond(640, 480, {310, 0.85f, 0.12f, 0.42f, {0.20f, 0.46f, 0.12f}, {0.34f, 0.56f, 0.16f}, 0.08f, 34});
}

Image PalmFrondStrip() {
    Image image(128, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 128; ++x) {
            const float u = (x + 0.5f) / 128, v = (y + 0.5f) / 512;
            const float across = std::fabs(u - 0.5f) * 2;  // 0 on the midrib, 1 at the edges
            const float veins = 0.5f + 0.5f * std::sin(2 * kPi * (v * 48 + across * 3));
            const float noise = 0.08f * TileFbm(u, v, 8, 3, 320);
            const float shade = (1 - 0.35f * across * across) * (0.9f + 0.1f * veins + noise);
            const float rib = std::exp(-across * across / 0.004f);
            image.set(x, y, Lerp(0.20f * shade, 0.62f, rib * 0.8f), Lerp(0.47f * shade, 0.6f, rib * 0.8f),
                      Lerp(0.13f * shade, 0.3f, rib * 0.8f));
        }
    return image;
}

Image PalmCrown() {
    return PaintFrond(640, 480, {330, 1.25f, 0.3f, 0.48f, {0.30f, 0.46f, 0.14f}, {0.58f, 0.55f, 0.24f}, 0.25f, 30});
}

}  // namespace imagegen
