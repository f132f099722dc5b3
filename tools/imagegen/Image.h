// The generator's working picture, what each image file holds, and the small maths the
// painters share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

// RGBA in 0..1, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<float> texels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), texels(size_t(w) * h * 4, 0.0f) {}
    float* at(int x, int y) { return &texels[(size_t(y) * width + x) * 4]; }
    const float* at(int x, int y) const { return &texels[(size_t(y) * width + x) * 4]; }
    void set(int x, int y, float r, float g, float b, float a = 1.0f) {
        float* p = at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
};

// How an image is stored in its file.
enum class FileKind {
    Bmp24,     // 24-bit BMP
    Bmp8Grey,  // 8-bit BMP with a grey palette; the red channel is the grey level
    Tga32,     // uncompressed 32-bit TGA
    Dxt1,      // DDS, four-colour DXT1 blocks
    Dxt2,      // DDS, DXT2: colour premultiplied by alpha, explicit 4-bit alpha
    Dxt3,      // DDS, DXT3: explicit 4-bit alpha
    Argb32,    // DDS, uncompressed A8R8G8B8
    CubeDxt1,  // DDS cube map of six DXT1 faces: +X, -X, +Y, -Y, +Z, -Z
};

// How the contact sheet shows an image: as stored, over a checkerboard by its alpha, or as a
// cloud (red the opacity over sky, green the light from shadow to white).
enum class Preview { Plain, Alpha, Cloud };

// One generated image: its record name, its file kind and its pictures (six for a cube).
struct Generated {
    std::string name;
    FileKind kind = FileKind::Bmp24;
    std::vector<Image> faces;
    Preview preview = Preview::Plain;
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline uint8_t ToByte(float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); }

constexpr float kPi = 3.14159265358979f;

// A fixed-seed stream of numbers in [0, 1): the same on every machine and every build.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return float(state_ >> 8) / float(1u << 24);
    }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t state_;
};

// A texel's own number in [0, 1): per-texel grain that repeats with the image.
inline float Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h >> 8) / float(1u << 24);
}

// Tileable Perlin noise over u, v in [0, 1): `period` cells across, a power of two up to 256.
float TileNoise(float u, float v, int period, int seed, float z = 0.0f);
// Octaves of TileNoise, each twice the frequency and `gain` times the amplitude; about -1..1.
float TileFbm(float u, float v, int period, int octaves, int seed, float gain = 0.5f, float z = 0.0f);
// TileFbm with its own number of cells along u and along v: streaks where they differ.
float TileFbm2(float u, float v, int periodU, int periodV, int octaves, int seed);
// Octaves of plain 3D noise, about -1..1.
float Fbm3(float x, float y, float z, int octaves, int seed);

}  // namespace imagegen
