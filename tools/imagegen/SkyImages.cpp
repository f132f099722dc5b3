// The sky gradient, the three sun layers and the sea's environment cube.
#include "Painters.h"

namespace imagegen {
namespace {

// A picture painted by a function of the offset from the centre in units of the half-width.
template <typename F>
Image Radial(int size, F colourAt) {
    // Calls colourAt once per texel. The offsets are symmetric about zero: at size 256 they run
    // from -127.5 / 128 to 127.5 / 128, and the corners lie about 1.41 from the centre. Channels
    // that colourAt leaves alone stay 0.
    Image image(size, size);
    const float half = size * 0.5f, centre = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float rgb[3] = {0, 0, 0};
            colourAt((x - centre) / half, (y - centre) / half, rgb);
            image.set(x, y, rgb[0], rgb[1], rgb[2]);
        }
    return image;
}

// The default sky colours (zenith, horizon base, horizon addition) as the dome combines them.
constexpr float kHigh[3] = {11 / 255.0f, 11 / 255.0f, 172 / 255.0f};
constexpr float kLow[3] = {0 / 255.0f, 37 / 255.0f, 254 / 255.0f};
// Added on top of kLow near the horizon, where green and blue pass 1 (37 + 230 = 267 of 255), so
// the sum needs a clamp before it is stored.
constexpr float kLowAdd[3] = {159 / 255.0f, 230 / 255.0f, 247 / 255.0f};

}  // namespace

float SkyRed(float radius) { return std::pow(Clamp01(radius), 1.8f); }
float SkyGreen(float radius) {
    // Nothing inside 0.7, then a squared rise to 1 at the ring: radius 0.85 gives 0.5 * 0.5 =
    // 0.25.
    const float t = Clamp01((radius - 0.7f) / 0.3f);
    return t * t;
}

Image SkyGradient() {
    // Beyond the ring, in the corners, both rules hold at 1. Blue is left at 0.
    return Radial(256, [](float dx, float dy, float* rgb) {
        const float r = std::sqrt(dx * dx + dy * dy);
        rgb[0] = SkyRed(r);
        rgb[1] = SkyGreen(r);
    });
}

Image SunRays() {
    struct Ray {
        float angle, length, width, strength;
    };
    std::vector<Ray> rays;
    Random random(151);
    // The braces fix the order of the draws: angle, length, width, strength. One more or one fewer
    // draw would change all the rays after it.
    for (int i = 0; i < 28; ++i)
        rays.push_back({random.range(0, 2 * kPi), random.range(0.45f, 0.98f), random.range(0.004f, 0.011f),
                        random.range(0.5f, 1.0f)});
    return Radial(512, [&](float dx, float dy, float* rgb) {
        const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
        float v = 0.5f * std::exp(-r * r * 60.0f);
        for (const Ray& ray : rays) {
            // Past its end a ray must stop here, since the squared falloff below would grow again.
            if (r >= ray.length) continue;
            // The distance from the ray's line, and which side of the centre the texel is on. Sine
            // and cosine repeat, so the differing ranges of atan2 and ray.angle do not matter.
            const float across = r * std::sin(a - ray.angle), along = std::cos(a - ray.angle);
            // The sine is also small directly opposite the ray; without this test each ray would
            // show on both sides of the centre.
            if (along <= 0) continue;
            const float fall = (1 - r / ray.length);
            v += ray.strength * fall * fall * std::exp(-(across * across) / (ray.width * ray.width));
        }
        rgb[0] = rgb[1] = rgb[2] = Clamp01(v);
    });
}

Image SunDisc() {
    return Radial(512, [](float dx, float dy, float* rgb) {
        const float r = std::sqrt(dx * dx + dy * dy);
        // A quarter of the width across, a soft edge of a few texels and a faint halo.
        const float disc = 1 - SmoothStep(0.235f, 0.265f, r);
        // The max keeps the halo level at 0.25 within the disc's radius. The last factor brings it
        // to 0 by 0.98, before the picture's edge, so no square outline shows.
        const float halo = 0.25f * std::exp(-std::max(r - 0.25f, 0.0f) * 14.0f) * (1 - SmoothStep(0.8f, 0.98f, r));
        rgb[0] = rgb[1] = rgb[2] = Clamp01(disc + (1 - disc) * halo);
    });
}

Image SunGlow() {
    return Radial(512, [](float dx, float dy, float* rgb) {
        const float r = std::sqrt(dx * dx + dy * dy);
        // Black from 0.99 outwards, just inside the outermost texels at about 0.998.
        const float edge = 1 - SmoothStep(0.6f, 0.99f, r);
        // The tight and the wide falloff weigh 0.75 and 0.25, so the centre reaches 1 and shows
        // the tint below at full strength.
        const float g = (0.75f * std::exp(-r * r * 9.0f) + 0.25f * std::exp(-r * 3.5f)) * edge;
        rgb[0] = Clamp01(g * 1.0f);
        rgb[1] = Clamp01(g * 0.82f);
        rgb[2] = Clamp01(g * 0.28f);
    });
}

std::vector<Image> SeaEnvironment() {
    constexpr int kSize = 512;
    // The default sun: 30 degrees high, towards -z (the light travels along (0, -0.5, 0.866)).
    const float sun[3] = {0.0f, 0.5f, -0.8660254f};
    std::vector<Image> faces;
    for (int face = 0; face < 6; ++face) {
        Image image(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Face coordinates of the texel's middle, from just above -1 to just below 1, with
                // t growing downwards.
                const float s = (x + 0.5f) / kSize * 2 - 1, t = (y + 0.5f) / kSize * 2 - 1;
                float d[3];
                // The usual cube map axes for each face. The signs make neighbouring faces agree
                // along their shared edges; changing one would open a seam.
                switch (face) {
                case 0: d[0] = 1, d[1] = -t, d[2] = -s; break;
                case 1: d[0] = -1, d[1] = -t, d[2] = s; break;
                case 2: d[0] = s, d[1] = 1, d[2] = t; break;
                case 3: d[0] = s, d[1] = -1, d[2] = -t; break;
                case 4: d[0] = s, d[1] = -t, d[2] = 1; break;
                default: d[0] = -s, d[1] = -t, d[2] = -1; break;
                }
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // At unit length d[1] is the sine of the elevation, which the asin and the height
                // tests below rely on.
                for (float& c : d) c /= len;
                // The dome's mapping: distance from the zenith over the quarter circle.
                const float elevation = std::asin(std::clamp(d[1], -1.0f, 1.0f));
                // 0 at the zenith, 0.5 at 45 degrees and 1 at the horizon. The max holds it at 1
                // for directions below the horizon.
                const float radius = 1 - std::max(elevation, 0.0f) / (kPi / 2);
                const float red = SkyRed(radius), green = SkyGreen(radius);
                float rgb[3];
                for (int c = 0; c < 3; ++c) rgb[c] = kHigh[c] + (kLow[c] - kHigh[c]) * red + kLowAdd[c] * green;
                // Soft fair-weather clouds low over the horizon.
                if (d[1] > 0) {
                    // Dividing by the height projects the direction onto a flat layer, so clouds
                    // crowd together towards the horizon. The 0.25 limits the scale there to 3 /
                    // 0.25 = 12.
                    const float n = Fbm3(d[0] * 3.0f / (d[1] + 0.25f), d[2] * 3.0f / (d[1] + 0.25f), 0.5f, 5, 122);
                    // Noise below 0.15 is clear sky. The other factors fade clouds in just above
                    // the horizon and out by d[1] = 0.5, which is 30 degrees up.
                    const float cloud = SmoothStep(0.15f, 0.6f, n) * SmoothStep(0.0f, 0.06f, d[1]) * (1 - SmoothStep(0.25f, 0.5f, d[1]));
                    for (int c = 0; c < 3; ++c) rgb[c] = Lerp(rgb[c], 0.95f, cloud * 0.8f);
                }
                // Below the horizon the far sea, darker away from the horizon.
                if (d[1] < 0) {
                    // Starts from the horizon's colour at 0.8 and is wholly sea colour once d[1]
                    // reaches -0.35, about 20 degrees down.
                    const float deep = SmoothStep(0.0f, 0.35f, -d[1]);
                    const float sea[3] = {0.05f, 0.22f, 0.32f};
                    for (int c = 0; c < 3; ++c) rgb[c] = Lerp(rgb[c] * 0.8f, sea[c], deep);
                }
                // Both vectors have unit length, so this is the cosine of the angle to the sun, 1
                // when looking straight at it.
                const float cosine = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
                const float glow = 0.55f * std::exp((cosine - 1) * 25.0f) + 0.35f * std::exp((cosine - 1) * 6.0f);
                // Very narrow: 2 degrees off the sun, cosine - 1 is about -0.0006 and the core has
                // dropped from 2 to about 0.67.
                const float core = 2.0f * std::exp((cosine - 1) * 1800.0f);
                const float warm[3] = {1.0f, 0.88f, 0.62f};
                // Dims the sun's light to 0.3 below the horizon, easing over a narrow band so that
                // the glow is not cut off.
                const float above = 0.3f + 0.7f * SmoothStep(-0.12f, 0.0f, d[1]);
                for (int c = 0; c < 3; ++c) rgb[c] += (glow * warm[c] + core) * above;
                // The sky sum and the sun can both pass 1, so the clamp waits until everything is
                // added.
                image.set(x, y, Clamp01(rgb[0]), Clamp01(rgb[1]), Clamp01(rgb[2]));
            }
        // Pushed in the loop's order, +X, -X, +Y, -Y, +Z, -Z, which is the order a cube file
        // needs.
        faces.push_back(std::move(image));
    }
    return faces;
}

}  // namespace imagegen
