// The texture loaders: decoding BMP, TGA and DDS files, levels, conversion and the upload.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>

#include "headless_device.h"
#include "d3dx9/d3dx9_tex_decode.h"
#include "test_images.h"

namespace {

using namespace testimages;

// Texel (x, y) of a decoded level as 0xAARRGGBB.
uint32_t At(const btdx::Bgra8Image& image, uint32_t x, uint32_t y) {
    // The bytes lie as B, G, R, A, so a little-endian load gives 0xAARRGGBB. Copying avoids an
    // unaligned or aliased read. Rows are taken as packed, width * 4 bytes each, and x and y are
    // not checked.
    uint32_t c;
    std::memcpy(&c, &image.texels[(size_t(y) * image.width + x) * 4], 4);
    return c;
}

// Colour depends on the quadrant, so a flipped or mirrored read shows.
uint32_t Quadrants(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // Bit 0 of the index is the right half and bit 1 the bottom half: in a 6x4 image (3, 0) gives
    // 1, green, and (0, 2) gives 2, blue. An odd size gives the extra row or column to the right
    // or bottom half, so a height of 3 has one top row.
    static constexpr uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    return colours[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

std::vector<uint8_t> DxtFile(uint32_t fourCC) {
    // 8x4: two blocks, red then blue; DXT2/3 blocks carry alpha 0x8 in every texel.
    std::vector<uint8_t> v = DdsHeader(8, 4, fourCC, false, 1, false);
    // The colours are RGB565, full red and full blue.
    for (uint16_t colour : {uint16_t(0xF800), uint16_t(0x001F)}) {
        // DXT2 and DXT3 put 8 bytes of 4-bit alpha before the colour block. Each byte 0x88 holds
        // two texels, and 0x8 widens to 0x88 in the decoded colour. A DXT1 file therefore has 16
        // bytes after its header, the others 32.
        if (fourCC != D3DFMT_DXT1)
            for (int i = 0; i < 8; ++i) v.push_back(0x88);
        Dxt1Block(v, colour);
    }
    return v;
}

// A run-length TGA of w x h whose `pixels` first texels are one run of 0xFF112233 per 128.
std::vector<uint8_t> RleTga(uint32_t w, uint32_t h, uint32_t pixels) {
    // Image type 10 is run-length true colour. The size, the 32 bits per texel and a descriptor
    // with 8 alpha bits follow to complete the 18-byte header. The origin bit stays clear, which
    // means bottom up, but with a single colour the row order cannot matter.
    std::vector<uint8_t> v = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(v, w);
    Put16(v, h);
    v.push_back(32);
    v.push_back(8);
    // The pixel count is independent of w * h, so a caller can ask for fewer texels than the
    // header claims and get a truncated file.
    for (uint32_t left = pixels; left > 0;) {
        const uint32_t run = left < 128 ? left : 128;
        // The high bit marks a run and the low seven bits hold its length minus one: 8 texels give
        // 0x87, 128 give 0xFF.
        v.push_back(uint8_t(0x80 | (run - 1)));
        Put32(v, 0xFF112233);
        left -= run;
    }
    return v;
}

struct GoodCase {
    const char* name;
    std::vector<uint8_t> file;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT format;
    uint32_t width, height;
    // Expected corners as 0xAARRGGBB, with the top row first whatever order the file stores.
    uint32_t topLeft, topRight, bottomLeft;
};

std::vector<GoodCase> GoodCases() {
    auto q64 = [](uint32_t x, uint32_t y) { return Quadrants(x, y, 6, 4); };
    std::vector<uint8_t> argb = DdsHeader(2, 2, 0, true, 1, false);
    // Row by row from the top left, each texel with its own alpha, so a lost or swapped alpha
    // shows.
    for (uint32_t c : {0x80FF0000u, 0x4000FF00u, 0xFF0000FFu, 0x00FFFFFFu}) Put32(argb, c);
    // The palette entries have a zero top byte, yet the BMP texels are expected opaque. The
    // bottom-origin TGA clears the top alpha bit, so 0x7F must survive decoding. DXT2 and DXT3
    // expect the same values, so the decoder must not divide DXT2's premultiplied colour by its
    // alpha. The DXT images are one block high, which makes bottom left equal top left.
    return {
        {"bmp_24_bit_bottom_up", Bmp(6, 4, 24, q64), D3DXIFF_BMP, D3DFMT_X8R8G8B8, 6, 4, 0xFFFF0000, 0xFF00FF00,
         0xFF0000FF},
        {"bmp_8_bit_palette_opaque", Bmp(6, 4, 8, [](uint32_t x, uint32_t y) { return x < 3 ? (y < 2 ? 1u : 2u) : 3u; },
                                         {0, 0x123456, 0xABCDEF, 0x00FF00}),
         D3DXIFF_BMP, D3DFMT_X8R8G8B8, 6, 4, 0xFF123456, 0xFF00FF00, 0xFFABCDEF},
        {"tga_32_bit_bottom_origin", Tga32(6, 4, false, [](uint32_t x, uint32_t y) { return Quadrants(x, y, 6, 4) & 0x7FFFFFFF; }),
         D3DXIFF_TGA, D3DFMT_A8R8G8B8, 6, 4, 0x7FFF0000, 0x7F00FF00, 0x7F0000FF},
        {"tga_32_bit_top_origin", Tga32(6, 4, true, q64), D3DXIFF_TGA, D3DFMT_A8R8G8B8, 6, 4, 0xFFFF0000, 0xFF00FF00,
         0xFF0000FF},
        {"dds_32_bit_with_alpha", argb, D3DXIFF_DDS, D3DFMT_A8R8G8B8, 2, 2, 0x80FF0000, 0x4000FF00, 0xFF0000FF},
        {"dds_dxt1", DxtFile(D3DFMT_DXT1), D3DXIFF_DDS, D3DFMT_DXT1, 8, 4, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000},
        {"dds_dxt2", DxtFile(D3DFMT_DXT2), D3DXIFF_DDS, D3DFMT_DXT2, 8, 4, 0x88FF0000, 0x880000FF, 0x88FF0000},
        {"dds_dxt3", DxtFile(D3DFMT_DXT3), D3DXIFF_DDS, D3DFMT_DXT3, 8, 4, 0x88FF0000, 0x880000FF, 0x88FF0000},
        {"tga_32_bit_run_length", RleTga(4, 2, 8), D3DXIFF_TGA, D3DFMT_A8R8G8B8, 4, 2, 0xFF112233, 0xFF112233,
         0xFF112233},
    };
}

class DecodeGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DecodeGood, reads_format_size_and_texels_top_row_first) {
    const GoodCase& c = GetParam();
    btdx::DecodedFile file;
    // The faces are read below only if decoding succeeded, and the check on their number guards
    // the index in the same way.
    ASSERT_EQ(btdx::DecodeFile(c.file.data(), uint32_t(c.file.size()), &file), D3D_OK);
    EXPECT_EQ(file.fileFormat, c.fileFormat);
    EXPECT_EQ(file.format, c.format);
    EXPECT_EQ(file.width, c.width);
    EXPECT_EQ(file.height, c.height);
    ASSERT_EQ(file.faces.size(), 1u);
    const btdx::Bgra8Image& level0 = file.faces[0].decoded[0];
    EXPECT_EQ(At(level0, 0, 0), c.topLeft);
    EXPECT_EQ(At(level0, c.width - 1, 0), c.topRight);
    EXPECT_EQ(At(level0, 0, c.height - 1), c.bottomLeft);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeGood, ::testing::ValuesIn(GoodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::vector<uint8_t> file;
};

std::vector<BadCase> BadCases() {
    // Takes its own copy and resizes it. A keep larger than the file pads it with zeros instead of
    // cutting it.
    auto cut = [](std::vector<uint8_t> v, size_t keep) {
        v.resize(keep);
        return v;
    };
    auto white = [](uint32_t, uint32_t) { return 0xFFFFFFFFu; };
    std::vector<uint8_t> unknownDds = DdsHeader(4, 4, MAKEFOURCC('D', 'X', 'T', '5'), false, 1, false);
    // One whole 16-byte block follows the header, so the file is long enough and only the format
    // can be the reason to refuse it.
    unknownDds.resize(unknownDds.size() + 16);
    std::vector<uint8_t> badHeader = DxtFile(D3DFMT_DXT1);
    // Byte 4 is the low byte of the header size field, which follows the four magic bytes and
    // should be 124.
    badHeader[4] = 100;
    // A few bytes that claim 262144 x 254 one-bit texels with a palette, under a compression value stb takes
    // for plain rows (it reads it as a negative int).
    std::vector<uint8_t> hugeBmp = cut(Bmp(4, 4, 24, white), 189);
    // The offsets are those of the pixel data offset, width, height and compression fields. They
    // are not all aligned to four bytes, hence the memcpy. The data offset 1078 already lies past
    // the end of the file.
    for (auto [at, value] : {std::pair{10u, 1078u}, {18u, 262144u}, {22u, 254u}, {30u, 0xFFFF2000u}}) std::memcpy(&hugeBmp[at], &value, 4);
    hugeBmp[28] = 1;
    std::vector<uint8_t> noise(300);
    // A fixed sequence that wraps at 256 (11, 48, 85, ...), so a failure repeats exactly.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
    // The cut sizes are a header plus part of the data: 10 of 16 rows of 48 bytes, 100 of 256
    // texel bytes, 10 of 16 block bytes. The mip case announces three levels and stores none, and
    // the run-length case holds 384 of a million texels.
    return {
        {"empty", {}},
        {"noise", noise},
        {"bmp_shorter_than_its_rows", cut(Bmp(16, 16, 24, white), 54 + 48 * 10)},
        {"bmp_header_only", cut(Bmp(16, 16, 24, white), 40)},
        {"tga_shorter_than_its_texels", cut(Tga32(8, 8, false, white), 18 + 100)},
        {"dds_shorter_than_its_blocks", cut(DxtFile(D3DFMT_DXT1), 128 + 10)},
        {"dds_missing_stored_mip", cut(DdsHeader(8, 8, D3DFMT_DXT1, false, 3, false), 128)},
        {"dds_unknown_format", unknownDds},
        {"dds_wrong_header_size", badHeader},
        {"bmp_unknown_compression_claiming_a_huge_image", hugeBmp},
        {"tga_run_length_shorter_than_its_packets", RleTga(1000, 1000, 128 * 3)},
    };
}

class DecodeBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(DecodeBad, is_invalid_data_and_makes_no_texture) {
    const BadCase& c = GetParam();
    btdx::DecodedFile file;
    // Every case must give this same code. For the empty file, data() may be null with a size of
    // 0.
    EXPECT_EQ(btdx::DecodeFile(c.file.data(), uint32_t(c.file.size()), &file), D3DXERR_INVALIDDATA);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeBad, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureLevels, a_full_chain_is_built_with_the_filter_and_stored_levels_are_kept) {
    // 4x4: left half red, right half blue; mirrored triangle filtering keeps the halves apart
    // at level 1 and meets in the middle at level 2.
    const std::vector<uint8_t> bmp = Bmp(4, 4, 24, [](uint32_t x, uint32_t) { return x < 2 ? 0xFF0000u : 0x0000FFu; });
    btdx::DecodedFile file;
    ASSERT_EQ(btdx::DecodeFile(bmp.data(), uint32_t(bmp.size()), &file), D3D_OK);
    std::vector<std::vector<uint8_t>> levels;
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    // 4x4, 2x2 and 1x1.
    ASSERT_EQ(btdx::LevelCount(4, 4, D3DX_DEFAULT), 3u);
    // The target stores R first while the decoder's texels store B first, so a missing channel
    // swap would turn the red half blue.
    ASSERT_TRUE(btdx::BuildLevels(file, 0, 4, 4, 3, D3DFMT_A8B8G8R8, filter, filter, &levels));
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].size(), 64u);
    EXPECT_EQ(levels[1].size(), 16u);
    EXPECT_EQ(levels[2].size(), 4u);
    // A8B8G8R8 bytes are R, G, B, A.
    EXPECT_EQ(std::vector<uint8_t>(levels[0].begin(), levels[0].begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(levels[1].begin(), levels[1].begin() + 8),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    // Half red and half blue average to 127.5, so rounding either way is accepted.
    EXPECT_NEAR(levels[2][0], 128, 1);
    EXPECT_EQ(levels[2][1], 0);
    EXPECT_NEAR(levels[2][2], 128, 1);
}

TEST(TextureLevels, compressed_levels_keep_their_blocks_and_missing_ones_are_encoded) {
    const std::vector<uint8_t> dds = DxtFile(D3DFMT_DXT1);
    btdx::DecodedFile file;
    ASSERT_EQ(btdx::DecodeFile(dds.data(), uint32_t(dds.size()), &file), D3D_OK);
    std::vector<std::vector<uint8_t>> levels;
    // The file stores one level. The other three, 4x2, 2x1 and 1x1, have to be filtered from it
    // and encoded.
    ASSERT_TRUE(btdx::BuildLevels(file, 0, 8, 4, 4, D3DFMT_DXT1, D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, &levels));
    ASSERT_EQ(levels.size(), 4u);
    // Level 0 must match the file's bytes after the 128-byte header, which shows that the blocks
    // were copied and not decoded and encoded again.
    EXPECT_EQ(levels[0], std::vector<uint8_t>(dds.begin() + 128, dds.end()));
    // A level smaller than 4x4 still takes one whole 8-byte DXT1 block.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(levels[i].size(), 8u) << "level " << i;
    btdx::Bgra8Image level1;
    ASSERT_TRUE(btdx::Decode(levels[1].data(), 4, 2, D3DFMT_DXT1, &level1));
    // The masks leave out the channels that filtering and encoding may disturb: the left end must
    // have full alpha and red, the right end full alpha and blue.
    EXPECT_EQ(At(level1, 0, 0) & 0xFFFF0000, 0xFFFF0000) << std::hex << At(level1, 0, 0);
    EXPECT_EQ(At(level1, 3, 0) & 0xFF0000FF, 0xFF0000FF) << std::hex << At(level1, 3, 0);
}

TEST(TextureLevels, resampling_up_to_a_power_of_two_keeps_edges_and_colours) {
    btdx::Bgra8Image from;
    from.width = 3;
    from.height = 1;
    // Three equal texels with red 200, or 0xC8. Whatever the filter weights, they must add up to
    // one at the edges too, or the colour would darken or brighten there.
    from.texels = {0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255};
    const btdx::Bgra8Image to = btdx::Resample(from, 4, 1, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR);
    ASSERT_EQ(to.width, 4u);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(At(to, x, 0), 0xFFC80000u) << x;
    EXPECT_EQ(btdx::RoundUpToPowerOfTwo(600), 1024u);
    EXPECT_EQ(btdx::RoundUpToPowerOfTwo(480), 512u);
    // A size that is already a power of two stays as it is.
    EXPECT_EQ(btdx::RoundUpToPowerOfTwo(16), 16u);
}

class TextureUpload : public HeadlessDeviceTest {
protected:
    TextureUpload() : HeadlessDeviceTest("textures leaked") {}
    // Leaves both sizes and the level count to the loader. D3DFMT_UNKNOWN keeps the file's format.
    // On success the caller owns the texture and must release it.
    HRESULT Load(const std::vector<uint8_t>& file, D3DFORMAT format, IDirect3DTexture9** out) {
        const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
        return D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 0, format, D3DPOOL_DEFAULT, filter, filter, 0,
                                                   nullptr, nullptr, out);
    }
};

TEST_F(TextureUpload, default_sizes_round_up_with_a_full_chain_in_the_files_format) {
    const std::vector<uint8_t> bmp = Bmp(6, 3, 24, [](uint32_t x, uint32_t y) { return Quadrants(x, y, 6, 3); });
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(Load(bmp, D3DFMT_UNKNOWN, &t), D3D_OK);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    // 6x3 rounds up to 8x4, whose chain is 8x4, 4x2, 2x1 and 1x1, so four levels.
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(t->GetLevelCount(), 4u);
    t->Release();
}

TEST_F(TextureUpload, converts_to_the_requested_format) {
    const std::vector<uint8_t> tga = Tga32(2, 2, true, [](uint32_t, uint32_t) { return 0x80102030u; });
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(Load(tga, D3DFMT_A8B8G8R8, &t), D3D_OK);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    // Only the description is checked here; the order of the converted bytes is covered by the
    // full chain test above.
    EXPECT_EQ(desc.Format, D3DFMT_A8B8G8R8);
    t->Release();
}

TEST_F(TextureUpload, failures_leave_a_null_texture) {
    // A non-null start value that must never be dereferenced or released. It proves that the
    // failing call overwrites the pointer.
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    const std::vector<uint8_t> noise(64, 0x42);
    EXPECT_EQ(Load(noise, D3DFMT_UNKNOWN, &t), D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
}

TEST_F(TextureUpload, cube_maps_load_six_faces_and_plain_images_do_not) {
    std::vector<uint8_t> dds = DdsHeader(4, 4, D3DFMT_DXT1, false, 1, true);
    // Each face is a single block with its own shade of red, from 0x0800 to 0x3000 in RGB565.
    for (int face = 0; face < 6; ++face) Dxt1Block(dds, uint16_t(0x0800 * (face + 1)));
    IDirect3DCubeTexture9* cube = nullptr;
    // Asks for five levels on purpose; the count must be clamped to 4x4, 2x2 and 1x1.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, dds.data(), UINT(dds.size()), D3DX_DEFAULT, 5, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
                                                      D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &cube),
              D3D_OK);
    D3DSURFACE_DESC desc;
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(cube->GetLevelCount(), 3u) << "five levels asked, a 4x4 face has three";
    cube->Release();
    // A valid DDS file without the cube flag, so the refusal comes from its kind and not from
    // damaged data.
    const std::vector<uint8_t> flat = DxtFile(D3DFMT_DXT1);
    cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, flat.data(), UINT(flat.size()), D3DX_DEFAULT, 5, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
                                                      D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &cube),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(cube, nullptr);
}

TEST(FvfVertexSize, adds_up_the_parts_of_the_code) {
    // A position takes 12 bytes, or 16 with RHW, a normal 12, a diffuse colour 4 and a texture set
    // 8 unless its size bits say otherwise. In the last case, XYZB4 is 12 + 16 = 28, set 0 keeps
    // the default two floats and set 1 has one, which gives 52.
    struct {
        DWORD fvf;
        UINT bytes;
    } cases[] = {
        {0x112, 32},                                      // position, normal, one 2D set
        {0x012, 24},                                      // position, normal
        {0x102, 20},                                      // position, one 2D set
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},             //
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
        {D3DFVF_XYZB4 | D3DFVF_NORMAL | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), 28 + 12 + 8 + 4},
    };
    for (const auto& c : cases) EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.bytes) << std::hex << c.fvf;
}

}  // namespace
