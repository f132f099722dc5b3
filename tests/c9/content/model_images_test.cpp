// The surfer model's three images: their formats as the D3DX loader reads them, four-colour DXT
// blocks, and alpha where it carries meaning (hair strands, swimwear against skin).
#include <gtest/gtest.h>
#include <zlib.h>

#include <d3dx9.h>

#include "mesh_fixture.h"

#include <Assets.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct ImageCase {
    const char* name;
    const uint8_t* stream;
    uint32_t compressedSize, expandedSize;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT format;
    UINT mipLevels;
};

std::vector<ImageCase> Images() {
    return {{"hair1.bmp", SurferHairAsset.stream, SurferHairAsset.compressedSize, SurferHairAsset.expandedSize, D3DXIFF_DDS,
             D3DFMT_DXT2, 1},
            {"eye1.bmp", SurferEyeAsset.stream, SurferEyeAsset.compressedSize, SurferEyeAsset.expandedSize, D3DXIFF_BMP,
             D3DFMT_X8R8G8B8, 1},  // as the loader reports a 24-bit BMP
            {"29map.bmp", SurferBodyMapAsset.stream, SurferBodyMapAsset.compressedSize, SurferBodyMapAsset.expandedSize,
             D3DXIFF_DDS, D3DFMT_DXT3, 10}};
}

std::vector<uint8_t> Inflate(const ImageCase& c) {
    std::vector<uint8_t> out(c.expandedSize);
    uLongf length = c.expandedSize;
    EXPECT_EQ(uncompress(out.data(), &length, c.stream, c.compressedSize), Z_OK) << c.name;
    return out;
}

using ModelImageFiles = meshtest::MeshTest;

TEST_F(ModelImageFiles, each_image_is_512_square_in_its_format_and_mip_count) {
    for (const ImageCase& c : Images()) {
        EXPECT_EQ(c.stream[0], 0x78) << c.name;
        EXPECT_EQ(c.stream[1], 0x9C) << c.name;
        const std::vector<uint8_t> file = Inflate(c);
        D3DXIMAGE_INFO info{};
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_POINT,
                                                      D3DX_FILTER_POINT, 0, &info, nullptr, &texture),
                  D3D_OK)
            << c.name;
        texture->Release();
        if (c.fileFormat == D3DXIFF_BMP) {
            EXPECT_EQ(file[28], 24) << c.name;  // bits a pixel
        }
        EXPECT_EQ(info.ImageFileFormat, c.fileFormat) << c.name;
        EXPECT_EQ(info.Format, c.format) << c.name;
        EXPECT_EQ(info.Width, 512u) << c.name;
        EXPECT_EQ(info.Height, 512u) << c.name;
        EXPECT_EQ(info.MipLevels, c.mipLevels) << c.name;
    }
}

// 16-byte blocks of explicit alpha then colour, from the DDS data of the first level on.
void CheckBlocks(const std::vector<uint8_t>& file, size_t blocks, std::set<int>& alphas, const char* name) {
    ASSERT_GE(file.size(), 128 + blocks * 16) << name;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* p = file.data() + 128 + b * 16;
        for (int i = 0; i < 8; ++i) alphas.insert(p[i] & 15), alphas.insert(p[i] >> 4);
        uint16_t c0, c1;
        std::memcpy(&c0, p + 8, 2);
        std::memcpy(&c1, p + 10, 2);
        // Three-colour mode (c0 <= c1) would read index 3 as transparent black; equal colours
        // with every index 0 are the only exception.
        if (c0 <= c1) {
            uint32_t indices;
            std::memcpy(&indices, p + 12, 4);
            ASSERT_EQ(c0, c1) << name << " block " << b;
            ASSERT_EQ(indices, 0u) << name << " block " << b;
        }
    }
}

TEST(ModelImages, hair_and_body_map_blocks_use_four_colours_and_carry_their_alpha) {
    const auto images = Images();
    std::set<int> hair, map;
    CheckBlocks(Inflate(images[0]), 128 * 128, hair, "hair1");
    CheckBlocks(Inflate(images[2]), 128 * 128, map, "29map");
    EXPECT_GT(hair.size(), 8u);  // strand coverage in many steps
    EXPECT_TRUE(map.count(0));   // skin shows
    EXPECT_TRUE(map.count(15));  // swimwear shows
}

}  // namespace
