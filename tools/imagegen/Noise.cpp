// Noise for the painters, from stb_perlin.
#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>

#include "Image.h"

namespace imagegen {

float TileNoise(float u, float v, int period, int seed, float z) {
    // Scaling by the period and wrapping at the same period makes the lattice at u = 1 the one at
    // u = 0, so the edges meet.
    return stb_perlin_noise3_seed(u * float(period), v * float(period), z, period, period, 0, seed);
}

float TileFbm(float u, float v, int period, int octaves, int seed, float gain, float z) {
    float sum = 0, amplitude = 1, total = 0;
    // Octaves that would pass 256 cells are dropped: from 64, only 64, 128 and 256 run. At least
    // one must run, or the result is 0 / 0.
    for (int o = 0; o < octaves && period <= 256; ++o, period *= 2, amplitude *= gain) {
        sum += amplitude * TileNoise(u, v, period, seed + o, z * float(1 << o));
        total += amplitude;
    }
    // Dividing by the amplitudes used keeps the level independent of the octave count. The 1.6
    // stretches the usually small values, so a peak may pass 1 and callers clamp where it matters.
    return sum / total * 1.6f;
}

float TileFbm2(float u, float v, int periodU, int periodV, int octaves, int seed) {
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves && periodU <= 256 && periodV <= 256; ++o, periodU *= 2, periodV *= 2, amplitude *= 0.5f) {
        // Each octave takes its own seed, so the layers do not repeat one pattern at different
        // scales.
        sum += amplitude * stb_perlin_noise3_seed(u * float(periodU), v * float(periodV), 0, periodU, periodV, 0, seed + o);
        total += amplitude;
    }
    return sum / total * 1.6f;
}

float Fbm3(float x, float y, float z, int octaves, int seed) {
    float sum = 0, amplitude = 1, total = 0, f = 1;
    for (int o = 0; o < octaves; ++o, f *= 2, amplitude *= 0.5f) {
        sum += amplitude * stb_perlin_noise3_seed(x * f, y * f, z * f, 0, 0, 0, seed + o);
        total += amplitude;
    }
    return sum / total * 1.6f;
}

}  // namespace imagegen
