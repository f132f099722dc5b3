// The cloud table's ten images (red: opacity, green: rim light) and the perturbation noise.
#include "Painters.h"

namespace imagegen {
namespace {

struct CloudSize {
    int width, height;
};
// Entries 0 to 9 of the cloud table.
constexpr CloudSize kCloudSizes[10] = {{512, 512}, {512, 512}, {256, 256}, {512, 256}, {512, 256},
                                       {512, 256}, {256, 128}, {512, 256}, {512, 256}, {512, 256}};

}  // namespace

Image Cloud(int index) {
    const CloudSize size = kCloudSizes[index];
    Image image(size.width, size.height);
    Random random(1530 + uint32_t(index));
    // A cumulus: round puffs along a flat base, the middle ones tallest.
    struct Puff {
        float x, y, radius;
    };
    std::vector<Puff> puffs;
    const float base = 0.72f;
    const int count = 6 + int(random.next() * 4);
    for (int i = 0; i < count; ++i) {
        const float x = 0.22f + 0.56f * (i + random.range(0.2f, 0.8f)) / float(count);
        const float middle = 1 - std::fabs(x - 0.5f) * 2.2f;
        const float radius = (0.1f + 0.13f * middle) * random.range(0.8f, 1.2f);
        puffs.push_back({x, base - radius * random.range(0.3f, 0.8f), radius});
    }
    puffs.push_back({0.5f, base - 0.2f, 0.2f});
    // Smaller puffs on the upper rim of each one: the cauliflower top of a cumulus.
    for (size_t i = 0, n = puffs.size(); i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const float a = random.range(-2.6f, -0.5f), r = puffs[i].radius;
            puffs.push_back({puffs[i].x + std::cos(a) * r * 0.8f, puffs[i].y + std::sin(a) * r * 0.8f, r * random.range(0.35f, 0.55f)});
        }
    const float aspect = float(size.width) / float(size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float u = (x + 0.5f) / size.width, v = (y + 0.5f) / size.height;
            float shape = -1;
            for (const Puff& p : puffs) {
                // Puffs are round in the picture's width units.
                const float dx = (u - p.x) / p.radius, dy = (v - p.y) * (1 / aspect) / p.radius * (aspect > 1.5f ? 1.6f : 1.0f);
                shape = std::max(shape, 1 - (dx * dx + dy * dy));
            }
            const float n = TileFbm(u, v, 8, 5, 40 + index);
            float density = shape + 0.3f * n * SmoothStep(-0.15f, 0.25f, shape);
            density *= SmoothStep(base + 0.06f, base - 0.04f, v);  // the flat base
            // Nothing within a tenth of the border, so no edge of the quad ever shows.
            const float border = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
            density *= SmoothStep(0.08f, 0.16f, border);
            const float opacity = SmoothStep(0.05f, 0.45f, density);
            // Thin parts catch the light from behind, the thick core does not.
            const float rim = 1 - SmoothStep(0.1f, 0.9f, density + 0.15f * TileFbm(u, v, 16, 3, 60 + index));
            image.set(x, y, opacity, opacity > 0 ? Clamp01(rim) : 1.0f, 0.0f);
        }
    return image;
}

Image CloudPerturbation() {
    Image image(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float u = x / 512.0f, v = y / 512.0f;
            image.set(x, y, Clamp01(0.5f + 0.45f * TileFbm(u, v, 4, 4, 70)), Clamp01(0.5f + 0.45f * TileFbm(u, v, 4, 4, 80)),
                      Clamp01(0.5f + 0.45f * TileFbm(u, v, 4, 4, 90)));
        }
    return image;
}

}  // namespace imagegen
