// The packed asset records: their layout, their constant sizes and the files they hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <Assets.h>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Checks packed asset records twice: first their memory layout, then what their streams unpack to.
// ExpectRecordLayout works out where each field must lie from the compressed size alone and
// compares that with offsetof and the stored values. Inflate turns a record back into bytes, which
// the font case reads as pixels and the shader case searches as text.
template <uint32_t N>
void ExpectRecordLayout(const EmbeddedAsset<N>& asset, uint32_t compressedSize) {
    const auto* base = reinterpret_cast<const uint8_t*>(&asset);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 8, 0u);
    EXPECT_EQ(asset.stream[0], 0x78);
    EXPECT_EQ(asset.stream[1], 0x9C);
    // Rounds up to a multiple of 4, so a 5-byte stream gives p = 8 and three padding bytes that
    // must be zero.
    const uint32_t p = (compressedSize + 3) & ~3u;
    EXPECT_EQ(offsetof(EmbeddedAsset<N>, compressedSize), p);
    EXPECT_EQ(offsetof(EmbeddedAsset<N>, expandedSize), p + 4);
    // The two sizes take 8 bytes after p, then the descriptor starts on the next multiple of 8: p
    // = 8 gives 16, while p = 12 gives 24 and leaves a 4-byte gap.
    EXPECT_EQ(offsetof(EmbeddedAsset<N>, descriptor), (p + 8 + 7) & ~7u);
    for (uint32_t i = compressedSize; i < p; ++i) EXPECT_EQ(asset.stream[i], 0) << "padding byte " << i;
    EXPECT_EQ(asset.compressedSize, compressedSize);
    EXPECT_EQ(asset.descriptor.data, asset.stream);
    EXPECT_EQ(asset.descriptor.size, compressedSize);
}

template <uint32_t N>
std::vector<uint8_t> Inflate(const EmbeddedAsset<N>& asset) {
    // The 16 spare bytes let a stream slightly longer than expandedSize still unpack, so the
    // length check reports the real size.
    std::vector<uint8_t> out(asset.expandedSize + 16);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, asset.stream, asset.compressedSize), Z_OK);
    EXPECT_EQ(length, asset.expandedSize);
    out.resize(length);
    return out;
}

TEST(EmbeddedAssets, records_hold_the_stream_its_sizes_and_a_filled_descriptor) {
    ExpectRecordLayout(FontAsset, FontAssetSize);
    ExpectRecordLayout(TextLineShaderAsset, TextLineShaderAssetSize);
}

TEST(EmbeddedAssets, the_font_is_a_512_square_24_bit_bmp_with_dark_glyphs_on_light) {
    const std::vector<uint8_t> bmp = Inflate(FontAsset);
    // An assertion rather than an expectation, because the reads below would run past a shorter
    // buffer.
    ASSERT_GE(bmp.size(), 54u + 512 * 512 * 3);
    auto word = [&](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24); };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(word(18), 512u);
    EXPECT_EQ(word(22), 512u);
    EXPECT_EQ(bmp[28], 24);
    // Texel (x, y) counted from the top; rows are stored bottom-up.
    auto grey = [&](int x, int y) { return int(bmp[word(10) + (size_t(511 - y) * 512 + x) * 3]); };
    // Finds the lowest value in a 32 by 32 cell, 16 cells to a row. Code 65, 'A', is column 1, row
    // 4, so its cell starts at (32, 128).
    auto darkest = [&](int code) {
        int least = 255;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) least = std::min(least, grey((code % 16) * 32 + x, (code / 16) * 32 + y));
        return least;
    };
    EXPECT_GT(darkest(' '), 200) << "the space cell is not empty";
    for (int code : {'!', '0', 'A', 'W', 'g', 'z'}) EXPECT_LT(darkest(code), 60) << char(code);
    EXPECT_GT(darkest('{'), 200) << "codes past 122 are not drawn";
    EXPECT_GT(grey(0, 0), 200);
}

TEST(EmbeddedAssets, the_text_line_shader_is_vertex_shader_1_1_text) {
    const std::vector<uint8_t> text = Inflate(TextLineShaderAsset);
    const std::string s(text.begin(), text.end());
    EXPECT_NE(s.find("vs_1_1"), std::string::npos);
    EXPECT_NE(s.find("oFog"), std::string::npos);
}

}  // namespace
