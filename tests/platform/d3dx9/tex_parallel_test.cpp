// The loader's worker pool and the work it shares: every item once, nothing changed by which
// thread did it.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "d3dx9/d3dx9_parallel.h"
#include "d3dx9/d3dx9_tex_decode.h"

namespace {

struct RangeCase {
    size_t count, grain;
};

TEST(LoaderPool, every_item_is_visited_exactly_once_in_ranges_of_at_least_the_grain) {
    constexpr RangeCase kCases[] = {{0, 4}, {1, 1}, {7, 100}, {9, 4}, {64, 1}, {1000, 3}, {4097, 64}, {100000, 0}};
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, grain " << c.grain);
        std::vector<std::atomic<int>> visits(c.count);
        std::atomic<size_t> shortRanges = 0;
        btdx::ParallelFor(c.count, c.grain, [&](size_t begin, size_t end) {
            EXPECT_LT(begin, end);
            // Only the last range may hold fewer than the grain.
            if (end - begin < c.grain && end != c.count) ++shortRanges;
            for (size_t i = begin; i < end; ++i) ++visits[i];
        });
        size_t wrong = 0;
        for (auto& v : visits) wrong += v.load() != 1;
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(shortRanges.load(), 0u);
    }
}

TEST(LoaderPool, a_job_started_inside_a_job_runs_without_waiting_on_the_pool) {
    std::vector<std::atomic<int>> visits(64 * 64);
    btdx::ParallelFor(64, 1, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row)
            btdx::ParallelFor(64, 1, [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) ++visits[row * 64 + i];
            });
    });
    size_t wrong = 0;
    for (auto& v : visits) wrong += v.load() != 1;
    EXPECT_EQ(wrong, 0u);
}

// A level large enough to be encoded on several threads: each of its blocks must be the block
// that the same 4x4 texels give encoded on their own.
TEST(LoaderPool, dxt_blocks_encoded_on_the_pool_are_each_blocks_own_fit) {
    constexpr uint32_t kSide = 512;
    btdx::Bgra8Image image;
    image.width = image.height = kSide;
    image.texels.resize(size_t(kSide) * kSide * 4);
    std::mt19937 random(11);
    // Smooth gradients with noise: blocks whose fits differ from their neighbours'.
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            for (int c = 0; c < 4; ++c)
                image.texels[(size_t(y) * kSide + x) * 4 + c] = uint8_t((x * (c + 1) + y * (3 - c) + random() % 24) & 0xFF);
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3}) {
        SCOPED_TRACE(format == D3DFMT_DXT1 ? "DXT1" : "DXT3");
        std::vector<uint8_t> whole;
        ASSERT_TRUE(btdx::Encode(image, format, &whole));
        const size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        size_t differing = 0;
        for (uint32_t by = 0; by < kSide / 4; by += 7)
            for (uint32_t bx = 0; bx < kSide / 4; ++bx) {
                btdx::Bgra8Image block;
                block.width = block.height = 4;
                for (uint32_t y = 0; y < 4; ++y)
                    block.texels.insert(block.texels.end(),
                                        image.texels.begin() + ((size_t(by) * 4 + y) * kSide + bx * 4) * 4,
                                        image.texels.begin() + ((size_t(by) * 4 + y) * kSide + bx * 4 + 4) * 4);
                std::vector<uint8_t> alone;
                ASSERT_TRUE(btdx::Encode(block, format, &alone));
                const size_t at = (size_t(by) * (kSide / 4) + bx) * blockBytes;
                differing += std::memcmp(alone.data(), whole.data() + at, blockBytes) != 0;
            }
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
