// Image files (BMP, TGA, DDS): refused as invalid data, or decoded into faces whose levels have
// the sizes of their format, from which a full chain of A8R8G8B8 levels can be built.
#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_tex_decode.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    btdx::DecodedFile file;
    const HRESULT hr = btdx::DecodeFile(data, uint32_t(size), &file);
    if (hr != D3D_OK) {
        FuzzCheck(hr == D3DXERR_INVALIDDATA, "a refusal other than invalid data");
        return 0;
    }
    FuzzCheck(file.width > 0 && file.height > 0, "a decoded image without texels");
    FuzzCheck(file.faces.size() == (file.cube ? 6u : 1u), "wrong face count");
    for (const btdx::DecodedFile::Face& face : file.faces) {
        FuzzCheck(!face.stored.empty() && !face.decoded.empty(), "a face without level 0");
        const btdx::Bgra8Image& level0 = face.decoded[0];
        FuzzCheck(level0.width == file.width && level0.height == file.height &&
                      level0.texels.size() == size_t(level0.width) * level0.height * 4,
                  "level 0 does not have the file's size");
        const uint32_t expected = btdx::LevelBytes(file.format, file.width, file.height);
        FuzzCheck(expected == 0 || face.stored[0].size() == expected, "stored level 0 has the wrong size");
    }
    // Resampling and encoding are bounded by the image's size; keep each run short.
    if (uint64_t(file.width) * file.height <= 64 * 64) {
        std::vector<std::vector<uint8_t>> levels;
        const uint32_t w = btdx::RoundUpToPowerOfTwo(file.width), h = btdx::RoundUpToPowerOfTwo(file.height);
        const uint32_t count = btdx::LevelCount(w, h, 0);
        FuzzCheck(btdx::BuildLevels(file, 0, w, h, count, D3DFMT_A8R8G8B8, D3DX_FILTER_TRIANGLE,
                                    D3DX_FILTER_BOX, &levels),
                  "levels of a decoded image cannot be built");
        FuzzCheck(levels.size() == count, "wrong level count");
        for (uint32_t i = 0; i < count; ++i)
            FuzzCheck(levels[i].size() ==
                          btdx::LevelBytes(D3DFMT_A8R8G8B8, std::max(1u, w >> i), std::max(1u, h >> i)),
                      "a built level has the wrong size");
    }
    return 0;
}
