// The twenty lens-flare sprites: glows, rings, a streak and ten frames of a star sparkle. Every
// sprite is symmetric top to bottom and black at its border.
#include "Painters.h"

namespace imagegen {
namespace {

constexpr int kSize = 128;

// Paints from the offset to the centre in units of the half-width; rows y and 127 - y get the
// same offsets mirrored, so the picture is symmetric top to bottom by construction.
template <typename F>
Image Sprite(F colourAt) {
    Image image(kSize, kSize);
    const float centre = (kSize - 1) * 0.5f, half = kSize * 0.5f;
    for (int y = 0; y < kSize / 2; ++y)
        for (int x = 0; x < kSize; ++x) {
            float rgb[3] = {0, 0, 0};
            const float dx = (x - centre) / half, dy = (y - centre) / half;
            colourAt(dx, std::fabs(dy), rgb);
            // Zero at the border whatever the shape.
            const float r = std::sqrt(dx * dx + dy * dy);
            const float edge = 1 - SmoothStep(0.88f, 0.99f, std::max(r, std::max(std::fabs(dx), std::fabs(dy)) * 0.98f));
            for (float& c : rgb) c = Clamp01(c * edge);
            image.set(x, y, rgb[0], rgb[1], rgb[2]);
            image.set(x, kSize - 1 - y, rgb[0], rgb[1], rgb[2]);
        }
    return image;
}

float Glow(float r, float width) { return std::exp(-(r * r) / (width * width)); }
float Ring(float r, float radius, float width) { return std::exp(-((r - radius) * (r - radius)) / (width * width)); }

// Visible colours from red (0) to violet (1).
void Spectrum(float t, float* rgb) {
    const float h = Clamp01(t) * 0.8f * 6.0f;
    rgb[0] = Clamp01(std::fabs(h - 3) - 1);
    rgb[1] = Clamp01(2 - std::fabs(h - 2));
    rgb[2] = Clamp01(2 - std::fabs(h - 4));
}

void Grey(float* rgb, float v) { rgb[0] = rgb[1] = rgb[2] = v; }

void Tinted(float* rgb, float v, float r, float g, float b) {
    rgb[0] = v * r, rgb[1] = v * g, rgb[2] = v * b;
}

Image Sparkle(int frame) {
    Random random(1520 + uint32_t(frame));
    // Spikes along the axes and one mirrored diagonal pair, their lengths twinkling per frame.
    const float across = random.range(0.55f, 0.95f), up = random.range(0.45f, 0.85f);
    const float diagonal = random.range(0.25f, 0.55f), tilt = random.range(0.55f, 0.95f);
    const float core = random.range(0.7f, 1.0f);
    return Sprite([=](float dx, float dy, float* rgb) {
        const float r = std::sqrt(dx * dx + dy * dy);
        auto spike = [&](float ax, float ay, float length) {
            const float along = std::fabs(dx * ax + dy * ay), off = std::fabs(dx * ay - dy * ax);
            if (along > length) return 0.0f;
            const float fall = 1 - along / length;
            return fall * fall * std::exp(-(off * off) / (0.0009f + 0.0016f * fall));
        };
        float v = core * Glow(r, 0.12f) + 0.25f * Glow(r, 0.35f);
        v += spike(1, 0, across) + spike(0, 1, up);
        v += 0.7f * (spike(std::cos(tilt), std::sin(tilt), diagonal) + spike(std::cos(tilt), -std::sin(tilt), diagonal));
        Grey(rgb, v);
    });
}

}  // namespace

Image Flare(int index) {
    switch (index) {
    case 0: return Sprite([](float dx, float dy, float* rgb) { Grey(rgb, 0.8f * Glow(std::hypot(dx, dy), 0.42f)); });
    case 1: return Sprite([](float dx, float dy, float* rgb) { Grey(rgb, 0.9f * Glow(std::hypot(dx, dy), 0.22f)); });
    case 2:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            Grey(rgb, 0.55f * Glow(r, 0.6f) + 0.15f * Glow(r, 0.25f));
        });
    case 3: return Sprite([](float dx, float dy, float* rgb) { Grey(rgb, Ring(std::hypot(dx, dy), 0.78f, 0.025f)); });
    case 4:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            Grey(rgb, 0.7f * Ring(r, 0.66f, 0.12f) + 0.1f * Glow(r, 0.5f));
        });
    case 5:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            // Red outside, violet inside, over a faint filling.
            Spectrum((0.88f - r) / 0.28f, rgb);
            const float band = SmoothStep(0.56f, 0.64f, r) * (1 - SmoothStep(0.84f, 0.9f, r));
            for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] * band * 0.85f + 0.05f * Glow(r, 0.6f);
        });
    case 6:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            Tinted(rgb, 0.9f * Ring(r, 0.7f, 0.07f) + 0.15f * Glow(r, 0.6f), 1.0f, 0.55f, 0.15f);
        });
    case 7:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            Tinted(rgb, 0.9f * Ring(r, 0.72f, 0.08f) + 0.12f * Glow(r, 0.6f), 0.3f, 0.9f, 1.0f);
        });
    case 8:
        return Sprite([](float dx, float dy, float* rgb) {
            const float r = std::hypot(dx, dy);
            Tinted(rgb, 0.85f * Glow(r, 0.4f) + 0.15f * Glow(r, 0.15f), 1.0f, 0.6f, 0.2f);
        });
    case 9:
        return Sprite([](float dx, float dy, float* rgb) {
            const float fall = Clamp01(1 - std::fabs(dx));
            Tinted(rgb, fall * fall * std::exp(-dy * dy / 0.0012f) + 0.3f * Glow(std::hypot(dx, dy), 0.12f), 0.85f,
                   0.92f, 1.0f);
        });
    default: return Sparkle(index - 10);
    }
}

}  // namespace imagegen
