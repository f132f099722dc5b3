// The loader reads plain BMPs itself: every texel, every stored byte, the format and the error
// results must be what stb_image gives for the same file, for the layouts it takes and the ones
// it leaves to stb.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_tex_decode.h"

namespace {

struct BmpLayout {
    uint32_t width;
    int32_t height;  // negative: rows stored top-down
    uint16_t bits;
    uint32_t paletteEntries = 256;  // 8-bit: entries in the file
    uint32_t gapBytes = 0;          // bytes between the palette (or header) and the pixels
    uint16_t planes = 1;
    uint32_t compression = 0;
};

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Random palette and pixels; 8-bit indices stay inside the file's palette.
std::vector<uint8_t> MakeBmp(const BmpLayout& l, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t rows = uint32_t(l.height < 0 ? -l.height : l.height);
    const uint32_t rowBytes = ((l.width * l.bits + 31) / 32) * 4;
    const uint32_t palette = l.bits <= 8 ? l.paletteEntries * 4 : 0;
    const uint32_t offset = 54 + palette + l.gapBytes;
    std::vector<uint8_t> v = {'B', 'M'};
    Put32(v, offset + rowBytes * rows);
    Put32(v, 0);
    Put32(v, offset);
    Put32(v, 40);
    Put32(v, l.width);
    Put32(v, uint32_t(l.height));
    Put16(v, l.planes);
    Put16(v, l.bits);
    Put32(v, l.compression);
    Put32(v, rowBytes * rows);
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, l.bits <= 8 ? l.paletteEntries : 0);
    Put32(v, 0);
    for (uint32_t i = 0; i < palette; ++i) v.push_back(uint8_t(random()));
    for (uint32_t i = 0; i < l.gapBytes; ++i) v.push_back(uint8_t(random()));
    for (uint32_t y = 0; y < rows; ++y) {
        const size_t start = v.size();
        for (uint32_t x = 0; x < l.width; ++x) {
            if (l.bits == 8) {
                v.push_back(uint8_t(random() % l.paletteEntries));
            } else {
                for (int b = 0; b < l.bits / 8; ++b) v.push_back(uint8_t(random()));
            }
        }
        // Padding bytes of a row carry junk, which must never reach a texel.
        while (v.size() < start + rowBytes) v.push_back(0xA5);
    }
    return v;
}

struct BmpCase {
    const char* name;
    BmpLayout layout;
};

const BmpCase kBmpCases[] = {
    {"palette_256_bottom_up", {16, 8, 8}},
    {"palette_256_padded_rows", {5, 3, 8}},
    {"palette_16_top_down", {6, -4, 8, 16}},
    {"palette_1_entry", {3, 2, 8, 1}},
    {"palette_with_gap_before_pixels", {7, 5, 8, 20, 6}},
    {"palette_one_texel", {1, 1, 8, 2}},
    {"rgb_bottom_up", {32, 16, 24}},
    {"rgb_padded_rows", {3, 7, 24}},
    {"rgb_top_down", {5, -6, 24}},
    {"rgb_one_texel", {1, 1, 24}},
    {"rgb_tall_row", {1, 33, 24}},
    // Left to stb, which refuses or reads them its own way: the same result either way.
    {"rgb_offset_past_the_header", {4, 4, 24, 0, 4}},
    {"palette_of_257_entries", {4, 4, 8, 257}},
    {"two_planes", {4, 4, 24, 0, 0, 2}},
    {"thirty_two_bits", {4, 4, 32}},
    {"four_bits", {6, 3, 4, 16}},
    {"bit_fields_on_24_bits", {4, 4, 24, 0, 0, 1, 3}},
};

class PlainBmp : public ::testing::TestWithParam<BmpCase> {};

TEST_P(PlainBmp, decodes_to_stbs_texels_and_stored_bytes) {
    const BmpCase& c = GetParam();
    const std::vector<uint8_t> file = MakeBmp(c.layout, c.layout.width * 31 + uint32_t(c.layout.height));
    btdx::DecodedFile fast, slow;
    const HRESULT fastResult = btdx::DecodeFile(file.data(), uint32_t(file.size()), &fast);
    const HRESULT slowResult = btdx::DecodeFileWithStb(file.data(), uint32_t(file.size()), &slow);
    ASSERT_EQ(fastResult, slowResult);
    if (FAILED(slowResult)) return;
    EXPECT_EQ(fast.fileFormat, D3DXIFF_BMP);
    EXPECT_EQ(fast.format, slow.format);
    EXPECT_EQ(fast.width, slow.width);
    EXPECT_EQ(fast.height, slow.height);
    ASSERT_EQ(fast.faces.size(), 1u);
    ASSERT_EQ(slow.faces.size(), 1u);
    ASSERT_EQ(fast.faces[0].decoded.size(), 1u);
    EXPECT_EQ(fast.faces[0].decoded[0].texels, slow.faces[0].decoded[0].texels);
    EXPECT_EQ(fast.faces[0].stored, slow.faces[0].stored);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlainBmp, ::testing::ValuesIn(kBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainBmpLimits, a_file_cut_inside_its_pixels_is_refused_by_both_paths) {
    std::vector<uint8_t> file = MakeBmp({8, 8, 24}, 5);
    file.resize(file.size() - 3);
    btdx::DecodedFile fast, slow;
    EXPECT_EQ(btdx::DecodeFile(file.data(), uint32_t(file.size()), &fast), D3DXERR_INVALIDDATA);
    EXPECT_EQ(btdx::DecodeFileWithStb(file.data(), uint32_t(file.size()), &slow), D3DXERR_INVALIDDATA);
}

}  // namespace
