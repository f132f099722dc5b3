// The surfer's three images: hair strands, the eye, and the body map whose alpha says where the
// swimwear covers the skin.
#include <cmath>
#include <cstring>

#include "ImageFiles.h"

namespace modelgen {

using imagegen::Clamp01;
using imagegen::Generated;
using imagegen::Image;

// Draws the hair, eye and body images pixel by pixel from formulas and returns each as the bytes
// of an encoded file. HairImage and EyeImage each fill one 512 by 512 picture. BodyMapImage asks
// BodyMapLevel for ten sizes, from 512 down to 1, with SwimwearCover supplying the alpha, then
// joins the separately encoded levels behind the first one's header and patches that header to
// announce them.
std::vector<uint8_t> HairImage() {
    Image image(512, 512);
    imagegen::Random random(1401);
    std::vector<float> strandX(160), strandW(160), strandTone(160);
    // The draws come from one seeded sequence in the order place, width, tone; reordering them
    // would change the whole picture.
    for (size_t i = 0; i < strandX.size(); ++i)
        strandX[i] = random.next() * 512, strandW[i] = random.range(1.2f, 3.5f), strandTone[i] = random.range(0.6f, 1.0f);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // Strands run down the picture (v); coverage thins toward the tips at the bottom.
            float cover = 0, tone = 0;
            for (size_t i = 0; i < strandX.size(); ++i) {
                const float cx = strandX[i] + 6.0f * std::sin(float(y) * 0.02f + float(i));
                float d = std::fabs(float(x) - cx);
                // Distance wraps around the sides so a strand continues at the opposite edge: x 2
                // and centre 510 are 4 apart, not 508.
                d = std::min(d, 512.0f - d);
                const float c = Clamp01(1.0f - d / strandW[i]);
                if (c > cover) cover = c, tone = strandTone[i];
            }
            const float v = float(y) / 511.0f;
            // The upper half keeps an alpha of at least 0.75, so no gaps show at the roots. Below
            // it strands alone are opaque, fading from v 0.64 to a factor of 0.2 at the bottom.
            const float root = y < 256 ? 1.0f : Clamp01(1.3f - (v - 0.5f) * 2.2f);
            const float a = Clamp01(y < 256 ? 0.75f + 0.25f * cover : cover * root);
            image.set(x, y, 0.28f * tone, 0.18f * tone, 0.09f * tone, a);
        }
    Generated g{"hair1", imagegen::FileKind::Dxt2, {image}, imagegen::Preview::Alpha};
    return imagegen::EncodeFile(g);
}

std::vector<uint8_t> EyeImage() {
    Image image(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float dx = (float(x) - 255.5f) / 256.0f, dy = (float(y) - 255.5f) / 256.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            float red = 0.95f, green = 0.93f, blue = 0.9f;  // sclera
            if (r < 0.42f) {
                const float streak = 0.8f + 0.2f * std::sin(angle * 37.0f) * std::sin(angle * 11.0f + r * 30.0f);
                red = 0.32f * streak, green = 0.22f * streak, blue = 0.12f * streak;  // brown iris
            }
            // Order matters: the pupil overwrites the iris colour, and the ring after it darkens
            // both sides of the iris edge at 0.42.
            if (r < 0.17f) red = green = blue = 0.03f;  // pupil
            if (r > 0.40f && r < 0.44f) red *= 0.5f, green *= 0.5f, blue *= 0.5f;
            image.set(x, y, red, green, blue);
        }
    Generated g{"eye1", imagegen::FileKind::Bmp24, {image}, imagegen::Preview::Plain};
    return imagegen::EncodeFile(g);
}

// The body's texture islands (see the meshes): torso v 0..0.5, legs v 0.75..1.
float SwimwearCover(float u, float v) {
    if (v < 0.5f) {
        // The cloth ends at t = 0.3, which is v = 0.15, with a hard edge.
        const float t = v / 0.5f;  // crotch to neck
        return t < 0.3f ? 1.0f : 0.0f;
    }
    if (v >= 0.75f) {
        const float t = (v - 0.75f) / 0.25f;  // hip to ankle
        return t < 0.3f ? 1.0f : 0.0f;
    }
    (void)u;
    return 0.0f;
}

Image BodyMapLevel(int size) {
    Image image(size, size);
    // The 2 and 1 pixel levels average 16 samples, since one centre sample could miss the cloth.
    // At size 1 the rows fall at v 0.125, 0.375, 0.625 and 0.875; the first alone is covered,
    // giving alpha 0.25.
    const int samples = size >= 4 ? 1 : 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const float u = (float(x) + (float(sx) + 0.5f) / float(samples)) / float(size);
                    const float v = (float(y) + (float(sy) + 0.5f) / float(samples)) / float(size);
                    const float cover = SwimwearCover(u, v);
                    // Board shorts: blue with white stripes along the sides.
                    const float stripe = std::fmod(u * 4.0f + 0.1f, 1.0f) < 0.12f ? 1.0f : 0.0f;
                    a += cover;
                    // Colour is written whether or not the point is covered; alpha alone separates
                    // cloth from skin.
                    r += stripe > 0 ? 0.95f : 0.08f;
                    g += stripe > 0 ? 0.95f : 0.22f;
                    b += stripe > 0 ? 0.95f : 0.6f;
                }
            const float n = float(samples * samples);
            image.set(x, y, r / n, g / n, b / n, a / n);
        }
    return image;
}

std::vector<uint8_t> BodyMapImage() {
    std::vector<uint8_t> file;
    for (int level = 0, size = 512; level < 10; ++level, size /= 2) {
        Generated g{"29map", imagegen::FileKind::Dxt3, {BodyMapLevel(size)}, imagegen::Preview::Alpha};
        std::vector<uint8_t> one = imagegen::EncodeFile(g);
        // The first level keeps its 128 header bytes and later ones drop theirs, leaving pixel
        // blocks in a row from largest to smallest.
        if (level == 0)
            file = one;
        else
            file.insert(file.end(), one.begin() + 128, one.end());
    }
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    uint32_t flags = 0, caps = 0;
    std::memcpy(&flags, &file[8], 4);
    std::memcpy(&caps, &file[108], 4);
    put(8, flags | 0x20000);     // the mip count is valid
    put(28, 10);                 // levels stored
    put(108, caps | 0x8 | 0x400000);  // complex, mipmapped
    return file;
}

}  // namespace modelgen
