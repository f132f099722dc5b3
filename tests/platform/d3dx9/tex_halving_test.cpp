// The resampler's shortcuts (the halving and the general separable sums): they must give stb's
// bytes exactly, for every size and texel pattern, or the levels (and their DXT blocks) would
// change under the scene.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstdint>
#include <random>
#include <string>

#include "d3dx9/d3dx9_tex_decode.h"

namespace {

// Zero and Full pin the two ends of the byte range, where a flat image shows up a sum that drifts
// off 0 or 255. Random and NearHalf mix values within each image.
enum class Fill { Random, Zero, Full, Extremes, NearHalf };

// The result depends on the arguments alone: the standard fixes the output of mt19937 for a given
// seed, so a failing case fails again with the same bytes. Texels are packed row after row, four
// bytes each, with no padding between rows.
btdx::Bgra8Image MakeImage(uint32_t w, uint32_t h, Fill fill, uint32_t seed) {
    btdx::Bgra8Image image;
    image.width = w;
    image.height = h;
    image.texels.resize(size_t(w) * h * 4);
    std::mt19937 random(seed);
    for (size_t i = 0; i < image.texels.size(); ++i) {
        // The four channels of a texel share this index, so Extremes gives them one value. With an
        // even w, texel + texel / w has the parity of x + y: at w = 4, texel 4 is (0, 1) and gives
        // 4 + 1 = 5, which is odd, so 255 lies under the 0 of texel 0.
        const size_t texel = i / 4;
        switch (fill) {
        case Fill::Random: image.texels[i] = uint8_t(random() & 0xFF); break;
        case Fill::Zero: image.texels[i] = 0; break;
        case Fill::Full: image.texels[i] = 255; break;
        // Neighbours 0 and 255: every average lands on a half, where rounding decides.
        case Fill::Extremes: image.texels[i] = ((texel + texel / w) & 1) ? 255 : 0; break;
        // Sums that are odd or two modulo four, near both ends and the middle.
        case Fill::NearHalf: {
            // The index moves by 7 per texel, and 7 shares no factor with the 11 entries, so a
            // walk along the image reaches them all. The channel shifts it by one and the random
            // term by up to two, which keeps the pattern from repeating exactly. Texel 3, channel
            // 2 and a random term of 1 give 21 + 2 + 1 = 24, and 24 % 11 = 2 picks the value 2.
            static constexpr uint8_t values[] = {0, 1, 2, 3, 127, 128, 129, 252, 253, 254, 255};
            image.texels[i] = values[(texel * 7 + i % 4 + random() % 3) % std::size(values)];
            break;
        }
        }
    }
    return image;
}

// In the rows below, each target side is exactly half its source side, or 1 where the source side
// is already 1. The filter holds a D3DX filter code, with mirror flags added in some rows.
struct HalvingCase {
    const char* name;
    uint32_t fromW, fromH, toW, toH;
    DWORD filter;
    Fill fill;
};

// A new row must be a step that ResampleHalving accepts, because the test fails when it returns
// false. Refused steps belong in kOtherCases. Rows and columns one texel thick are here because
// only one axis is averaged there: 8x1 goes to 4x1.
constexpr HalvingCase kHalvingCases[] = {
    {"box_2x2", 2, 2, 1, 1, D3DX_FILTER_BOX, Fill::Random},
    {"box_4x4", 4, 4, 2, 2, D3DX_FILTER_BOX, Fill::Random},
    {"box_16x16", 16, 16, 8, 8, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_64x64_extremes", 64, 64, 32, 32, D3DX_FILTER_BOX, Fill::Extremes},
    {"box_256x256", 256, 256, 128, 128, D3DX_FILTER_BOX, Fill::Random},
    {"box_512x512", 512, 512, 256, 256, D3DX_FILTER_BOX, Fill::Random},
    {"box_512x512_near_half", 512, 512, 256, 256, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_all_zero", 128, 128, 64, 64, D3DX_FILTER_BOX, Fill::Zero},
    {"box_all_full", 128, 128, 64, 64, D3DX_FILTER_BOX, Fill::Full},
    {"box_wide_256x16", 256, 16, 128, 8, D3DX_FILTER_BOX, Fill::Random},
    {"box_tall_8x128", 8, 128, 4, 64, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_not_power_of_two_6x10", 6, 10, 3, 5, D3DX_FILTER_BOX, Fill::Random},
    {"box_not_power_of_two_200x98", 200, 98, 100, 49, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_row_8x1", 8, 1, 4, 1, D3DX_FILTER_BOX, Fill::Random},
    {"box_column_1x8", 1, 8, 1, 4, D3DX_FILTER_BOX, Fill::Random},
    {"box_row_2x1", 2, 1, 1, 1, D3DX_FILTER_BOX, Fill::Extremes},
    {"box_column_1x2", 1, 2, 1, 1, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_row_512x1", 512, 1, 256, 1, D3DX_FILTER_BOX, Fill::NearHalf},
    {"box_column_1x512", 1, 512, 1, 256, D3DX_FILTER_BOX, Fill::Extremes},
    {"box_mirrored", 32, 32, 16, 16, D3DX_FILTER_BOX | D3DX_FILTER_MIRROR, Fill::Random},
    {"box_mirrored_u_row", 16, 1, 8, 1, D3DX_FILTER_BOX | D3DX_FILTER_MIRROR_U, Fill::NearHalf},
    {"box_mirrored_v_column", 1, 16, 1, 8, D3DX_FILTER_BOX | D3DX_FILTER_MIRROR_V, Fill::NearHalf},
    {"triangle_2x2", 2, 2, 1, 1, D3DX_FILTER_TRIANGLE, Fill::NearHalf},
    {"triangle_128x128", 128, 128, 64, 64, D3DX_FILTER_TRIANGLE, Fill::Random},
    {"triangle_512x512_extremes", 512, 512, 256, 256, D3DX_FILTER_TRIANGLE, Fill::Extremes},
    {"triangle_wide_64x8", 64, 8, 32, 4, D3DX_FILTER_TRIANGLE, Fill::NearHalf},
    {"triangle_row_8x1", 8, 1, 4, 1, D3DX_FILTER_TRIANGLE, Fill::Random},
    {"triangle_column_1x8", 1, 8, 1, 4, D3DX_FILTER_TRIANGLE, Fill::Random},
    {"triangle_row_256x1_mirrored", 256, 1, 128, 1, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, Fill::NearHalf},
    {"triangle_column_1x2_mirrored", 1, 2, 1, 1, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, Fill::Extremes},
    {"triangle_mirrored_u", 64, 64, 32, 32, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR_U, Fill::Random},
};

// A fixture type of its own gives each table its own suite, which is why the three instantiations
// can all use the prefix Cases.
class ResampleHalving : public ::testing::TestWithParam<HalvingCase> {};

// The shortcut is called directly before Resample is. Were only Resample compared, a shortcut that
// refused the case could go unnoticed, since the general path would still give the right bytes.
TEST_P(ResampleHalving, gives_the_stb_paths_bytes_exactly) {
    const HalvingCase& c = GetParam();
    // The seed comes from the source size, so different sizes draw different noise: 16x16 gives 16
    // * 131 + 16 = 2112.
    const btdx::Bgra8Image from = MakeImage(c.fromW, c.fromH, c.fill, c.fromW * 131 + c.fromH);
    btdx::Bgra8Image fast;
    ASSERT_TRUE(btdx::ResampleHalving(from, c.toW, c.toH, c.filter, &fast));
    const btdx::Bgra8Image slow = btdx::ResampleWithStb(from, c.toW, c.toH, c.filter);
    // These must stop the test on a mismatch, because the loop below indexes both texel arrays
    // with the same i.
    ASSERT_EQ(fast.width, slow.width);
    ASSERT_EQ(fast.height, slow.height);
    ASSERT_EQ(fast.texels.size(), slow.texels.size());
    // Mismatches are counted and reported once, since a 256x256 result has 262144 bytes that could
    // each fail. The increment runs only for a differing byte, so first is set at the first
    // mismatch and then stays.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < fast.texels.size(); ++i)
        if (fast.texels[i] != slow.texels[i] && differing++ == 0) first = i;
    // The casts to int matter: a uint8_t would be streamed as a character, not as a number.
    EXPECT_EQ(differing, 0u) << "first at byte " << first << ": " << int(fast.texels[first]) << " instead of "
                             << int(slow.texels[first]);
    // Resample itself takes the same bytes.
    EXPECT_EQ(btdx::Resample(from, c.toW, c.toH, c.filter).texels, slow.texels);
}

// The name function replaces the default index suffix. GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Cases, ResampleHalving, ::testing::ValuesIn(kHalvingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every other resize (level 0 to a power of two, upward or downward, one axis kept, odd ratios)
// takes the general separable path, which must give stb's bytes just as exactly.
struct ResizeCase {
    const char* name;
    uint32_t fromW, fromH, toW, toH;
    DWORD filter;
    Fill fill;
};

// D3DX_FILTER_MIRROR sets the mirror bits of all axes at once, while the _U and _V rows of the
// table set one.
constexpr DWORD kMirrorTriangle = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;

// Rows need a filter other than point or none and a change on at least one axis, or
// ResampleSeparable returns false. An exact halving is allowed: linear_halving is here because
// ResampleHalving takes no linear filter. D3DX_DEFAULT is a word with all bits set, not a code
// with flags, so it needs a row of its own.
constexpr ResizeCase kResizeCases[] = {
    {"triangle_600_up_to_1024", 600, 600, 1024, 1024, kMirrorTriangle, Fill::Random},
    {"triangle_640x480_up_to_1024x512", 640, 480, 1024, 512, kMirrorTriangle, Fill::NearHalf},
    {"triangle_522_down_to_512", 522, 522, 512, 512, kMirrorTriangle, Fill::Random},
    {"triangle_522_down_to_512_extremes", 522, 522, 512, 512, kMirrorTriangle, Fill::Extremes},
    {"triangle_up_one_axis_down_the_other", 200, 300, 256, 256, kMirrorTriangle, Fill::Random},
    {"triangle_clamped_edges_up", 48, 40, 64, 64, D3DX_FILTER_TRIANGLE, Fill::Extremes},
    {"triangle_mirrored_u_only", 100, 60, 128, 64, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR_U, Fill::NearHalf},
    {"triangle_third", 12, 12, 4, 4, D3DX_FILTER_TRIANGLE, Fill::Random},
    {"triangle_one_axis_kept", 8, 8, 4, 8, kMirrorTriangle, Fill::Random},
    {"triangle_tiny_up", 1, 3, 4, 4, kMirrorTriangle, Fill::Random},
    {"triangle_row_grows_a_row", 8, 1, 4, 2, kMirrorTriangle, Fill::NearHalf},
    {"triangle_zero", 33, 17, 64, 32, kMirrorTriangle, Fill::Zero},
    {"triangle_full", 33, 17, 64, 32, kMirrorTriangle, Fill::Full},
    {"box_odd_width", 5, 4, 2, 2, D3DX_FILTER_BOX, Fill::Random},
    {"box_up", 30, 20, 32, 32, D3DX_FILTER_BOX | D3DX_FILTER_MIRROR, Fill::NearHalf},
    {"box_down_by_a_large_ratio", 300, 7, 16, 2, D3DX_FILTER_BOX, Fill::Random},
    {"linear_up", 24, 24, 32, 32, D3DX_FILTER_LINEAR, Fill::Random},
    {"linear_down", 70, 70, 32, 32, D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_V, Fill::NearHalf},
    {"linear_halving", 64, 64, 32, 32, D3DX_FILTER_LINEAR, Fill::Random},
    {"default_filter_word", 40, 40, 64, 64, D3DX_DEFAULT, Fill::Random},
};

class ResampleSeparable : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResampleSeparable, gives_the_stb_paths_bytes_exactly) {
    const ResizeCase& c = GetParam();
    const btdx::Bgra8Image from = MakeImage(c.fromW, c.fromH, c.fill, c.fromW * 17 + c.fromH);
    btdx::Bgra8Image fast;
    ASSERT_TRUE(btdx::ResampleSeparable(from, c.toW, c.toH, c.filter, &fast));
    const btdx::Bgra8Image slow = btdx::ResampleWithStb(from, c.toW, c.toH, c.filter);
    ASSERT_EQ(fast.width, slow.width);
    ASSERT_EQ(fast.height, slow.height);
    ASSERT_EQ(fast.texels.size(), slow.texels.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < fast.texels.size(); ++i)
        if (fast.texels[i] != slow.texels[i] && differing++ == 0) first = i;
    // The byte index is turned into a position in the target: with toW = 64, byte 1030 is in texel
    // 257, which is column 1 of row 4.
    EXPECT_EQ(differing, 0u) << "first at byte " << first << " (texel " << first / 4 % c.toW << ", "
                             << first / 4 / c.toW << "): " << int(fast.texels[first]) << " instead of "
                             << int(slow.texels[first]);
    EXPECT_EQ(btdx::Resample(from, c.toW, c.toH, c.filter).texels, slow.texels);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleSeparable, ::testing::ValuesIn(kResizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A false return is how the function hands a case back to its caller. The size is refused only
// when both axes stay the same; triangle_one_axis_kept shows that a change on one axis is enough.
TEST(ResampleSeparableLimits, leaves_point_sampling_unchanged_sizes_and_empty_images_to_the_general_path) {
    const btdx::Bgra8Image from = MakeImage(8, 8, Fill::Random, 3);
    btdx::Bgra8Image out;
    EXPECT_FALSE(btdx::ResampleSeparable(from, 4, 4, D3DX_FILTER_POINT, &out));
    EXPECT_FALSE(btdx::ResampleSeparable(from, 4, 4, D3DX_FILTER_NONE, &out));
    EXPECT_FALSE(btdx::ResampleSeparable(from, 8, 8, D3DX_FILTER_TRIANGLE, &out));
    EXPECT_FALSE(btdx::ResampleSeparable(from, 0, 4, D3DX_FILTER_TRIANGLE, &out));
    EXPECT_FALSE(btdx::ResampleSeparable(btdx::Bgra8Image{}, 4, 4, D3DX_FILTER_TRIANGLE, &out));
}

// There is no fill here, because the test uses random texels for every row.
struct OtherCase {
    const char* name;
    uint32_t fromW, fromH, toW, toH;
    DWORD filter;
};

// Steps that are no exact halving, or filters stb does not box, keep the general path.
constexpr OtherCase kOtherCases[] = {
    {"point", 8, 8, 4, 4, D3DX_FILTER_POINT},
    {"none", 8, 8, 4, 4, D3DX_FILTER_NONE},
    {"linear", 8, 8, 4, 4, D3DX_FILTER_LINEAR},
    {"same_size", 8, 8, 8, 8, D3DX_FILTER_BOX},
    {"one_axis_kept", 8, 8, 4, 8, D3DX_FILTER_BOX},
    {"odd_width", 5, 4, 2, 2, D3DX_FILTER_BOX},
    {"third", 12, 12, 4, 4, D3DX_FILTER_BOX},
    {"enlargement", 4, 4, 8, 8, D3DX_FILTER_TRIANGLE},
    {"row_grows_a_row", 8, 1, 4, 2, D3DX_FILTER_BOX},
};

class ResampleNoHalving : public ::testing::TestWithParam<OtherCase> {};

// Refusal by ResampleHalving does not mean that stb does the work inside Resample, as some of
// these steps may suit the separable path. The second check therefore compares bytes and says
// nothing about which path made them.
TEST_P(ResampleNoHalving, is_left_to_the_stb_path) {
    const OtherCase& c = GetParam();
    const btdx::Bgra8Image from = MakeImage(c.fromW, c.fromH, Fill::Random, 7);
    btdx::Bgra8Image out;
    EXPECT_FALSE(btdx::ResampleHalving(from, c.toW, c.toH, c.filter, &out));
    EXPECT_EQ(btdx::Resample(from, c.toW, c.toH, c.filter).texels, btdx::ResampleWithStb(from, c.toW, c.toH, c.filter).texels);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleNoHalving, ::testing::ValuesIn(kOtherCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
