// Loading-path costs: inflating the font, decoding it and building its mip chain, the largest
// level chain of the start-up, and a texture-cache lookup in a full table.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <Assets.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "TextureCache.h"
#include "d3dx9/d3dx9_tex_decode.h"

namespace {

void BM_InflateFont(benchmark::State& state) {
    for (auto _ : state) {
        const void* source = nullptr;
        uint32_t size = 0;
        benchmark::DoNotOptimize(InflateImageAsset(FontAsset.stream, FontAssetSize, &source, &size));
    }
}
BENCHMARK(BM_InflateFont);

void BM_DecodeFontWithMipChain(benchmark::State& state) {
    const void* source = nullptr;
    uint32_t size = 0;
    if (!InflateImageAsset(FontAsset.stream, FontAssetSize, &source, &size)) state.SkipWithError("inflate");
    std::vector<uint8_t> file(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size);
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    for (auto _ : state) {
        btdx::DecodedFile decoded;
        btdx::DecodeFile(file.data(), size, &decoded);
        std::vector<std::vector<uint8_t>> levels;
        btdx::BuildLevels(decoded, 0, 512, 512, 10, decoded.format, filter, filter, &levels);
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_DecodeFontWithMipChain)->Unit(benchmark::kMillisecond);

// The largest level chain of the scene's start-up: a 600x600 image up to 1024x1024 DXT1 with
// its ten levels below (level 0 upsampled, then halvings, every level re-encoded).
void BM_Dxt1ChainUpsampledTo1024(benchmark::State& state) {
    btdx::DecodedFile file;
    file.fileFormat = D3DXIFF_DDS;
    file.format = D3DFMT_DXT1;
    file.width = file.height = 600;
    file.faces.resize(1);
    btdx::Bgra8Image image;
    image.width = image.height = 600;
    image.texels.resize(600 * 600 * 4);
    for (size_t i = 0; i < image.texels.size(); ++i) image.texels[i] = uint8_t((i * 2654435761u) >> 24);
    btdx::Encode(image, D3DFMT_DXT1, &file.faces[0].stored.emplace_back());
    btdx::Decode(file.faces[0].stored[0].data(), 600, 600, D3DFMT_DXT1, &file.faces[0].decoded.emplace_back());
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    for (auto _ : state) {
        std::vector<std::vector<uint8_t>> levels;
        btdx::BuildLevels(file, 0, 1024, 1024, 11, D3DFMT_DXT1, filter, filter, &levels);
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_Dxt1ChainUpsampledTo1024)->Unit(benchmark::kMillisecond);

// The last of 1000 entries: the worst linear search a hit can make.
void BM_CacheHitInFullTable(benchmark::State& state) {
    static uint8_t images[TextureCache::kCapacity];
    for (int i = 0; i < TextureCache::kCapacity; ++i) {
        std::snprintf(textureCache.keys[i], TextureCache::kKeyBytes, "%" PRIXPTR,
                      reinterpret_cast<uintptr_t>(&images[i]));
        textureCache.textures[i] = nullptr;
    }
    textureCache.count = TextureCache::kCapacity;
    for (auto _ : state) {
        IDirect3DTexture9* t = nullptr;
        benchmark::DoNotOptimize(CreateTextureFromAsset(nullptr, &images[TextureCache::kCapacity - 1], 1, &t,
                                                        D3DFMT_UNKNOWN));
    }
}
BENCHMARK(BM_CacheHitInFullTable);

}  // namespace

BENCHMARK_MAIN();
