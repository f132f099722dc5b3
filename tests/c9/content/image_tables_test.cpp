// The four image tables: their entry counts, the records their entries name and what those
// records hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <Assets.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageTables.h"

namespace {

// The value is built byte by byte, so the pointer needs no alignment: bytes 00 02 00 00 give 512.
// The top byte is widened to unsigned before its shift, because as a promoted int a byte of 0x80
// or more would reach the sign bit.
uint32_t Word(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The entry's stream inflated; the record's expanded-size word lies right behind the
// compressed-size word that follows the padded stream.
std::vector<uint8_t> Inflate(const void* data, uint32_t size) {
    const auto* stream = static_cast<const uint8_t*>(data);
    // Rounding up to a multiple of four skips the padding. A stream of 10 bytes is padded to 12,
    // so its compressed-size word lies at 12 and the expanded size read here at 16.
    const uint32_t expanded = Word(stream + ((size + 3) & ~3u) + 4);
    std::vector<uint8_t> out(expanded);
    // zlib takes the room from length and writes back the bytes produced. A stream that expands
    // too far fails the call itself; one that ends short shows only in the comparison after it.
    uLongf length = expanded;
    EXPECT_EQ(uncompress(out.data(), &length, stream, size), Z_OK);
    EXPECT_EQ(length, expanded);
    return out;
}

// An entry names a record when it holds the start of a zlib stream at the default level and
// the size equals the record's compressed-size word behind the stream.
void ExpectNamesARecord(const void* data, uint32_t size, const char* table, size_t index) {
    // The helper runs inside loops, so the trace adds the table and index to a failure. A failed
    // ASSERT below leaves only this helper, and the caller's loop goes on with the next entry.
    SCOPED_TRACE(::testing::Message() << table << " entry " << index);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(size, 2u);
    const auto* stream = static_cast<const uint8_t*>(data);
    // 0x78 stands for deflate with a 32 KiB window. 0x9C carries the default level and makes the
    // pair, read as 0x789C, a multiple of 31, as zlib requires of its header.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_EQ(Word(stream + ((size + 3) & ~3u)), size);
}

TEST(ImageTables, have_their_entry_counts_and_the_palm_list_ends_with_an_empty_entry) {
    EXPECT_EQ(BlendFrameTable.count, 32u);
    EXPECT_EQ(AniFrameTable.count, 79u);
    EXPECT_EQ(CloudTextureTable.count, 10u);
    EXPECT_EQ(PalmTextureTable.count, 4u);
    // Index 4 is one past the count: the array holds five entries, and the count leaves out the
    // empty one.
    EXPECT_EQ(PalmTextureTable.entries[4].data, nullptr);
    EXPECT_EQ(PalmTextureTable.entries[4].size, 0u);
    // The count follows the end entry directly.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&PalmTextureTable.count),
              reinterpret_cast<const uint8_t*>(&PalmTextureTable.entries[5]));
}

TEST(ImageTables, every_entry_holds_its_records_stream_and_compressed_size_from_start_up) {
    for (size_t i = 0; i < BlendFrameTable.count; ++i)
        ExpectNamesARecord(BlendFrameTable.data[i], BlendFrameTable.size[i], "blend", i);
    for (size_t i = 0; i < AniFrameTable.count; ++i)
        ExpectNamesARecord(AniFrameTable.data[i], AniFrameTable.size[i], "ani", i);
    for (size_t i = 0; i < CloudTextureTable.count; ++i)
        ExpectNamesARecord(CloudTextureTable.data[i], CloudTextureTable.size[i], "cloud", i);
    for (size_t i = 0; i < 4; ++i)
        ExpectNamesARecord(PalmTextureTable.entries[i].data, PalmTextureTable.entries[i].size, "palm", i);
    // First and last entries against the records themselves.
    EXPECT_EQ(BlendFrameTable.data[0], BlendFrame00Asset.stream);
    EXPECT_EQ(BlendFrameTable.size[31], BlendFrame31AssetSize);
    EXPECT_EQ(AniFrameTable.data[78], AniFrame78Asset.stream);
    EXPECT_EQ(AniFrameTable.size[10], AniFrame10AssetSize);
    EXPECT_EQ(CloudTextureTable.data[0], Cloud0Asset.stream);
    EXPECT_EQ(CloudTextureTable.size[9], Cloud9AssetSize);
    EXPECT_EQ(PalmTextureTable.entries[0].data, PalmBarkAsset.stream);
    EXPECT_EQ(PalmTextureTable.entries[3].size, PalmCrownAssetSize);
}

TEST(ImageTables, entries_are_distinct_images) {
    std::vector<const void*> seen;
    // The search compares addresses, not pixels, across all four tables, so a record listed in two
    // tables fails as well.
    auto add = [&](const void* p) {
        EXPECT_EQ(std::find(seen.begin(), seen.end(), p), seen.end());
        seen.push_back(p);
    };
    for (const void* p : BlendFrameTable.data) add(p);
    for (const void* p : AniFrameTable.data) add(p);
    for (const void* p : CloudTextureTable.data) add(p);
    for (size_t i = 0; i < 4; ++i) add(PalmTextureTable.entries[i].data);
}

TEST(ImageTables, blend_frames_are_64_by_64_uncompressed_32_bit_tga) {
    for (size_t i = 0; i < BlendFrameTable.count; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> tga = Inflate(BlendFrameTable.data[i], BlendFrameTable.size[i]);
        // The exact size, 18 + 16384 = 16402 bytes, leaves no room for an image ID, a colour map
        // or a footer beside the header and pixels.
        ASSERT_EQ(tga.size(), 18u + 64 * 64 * 4);
        EXPECT_EQ(tga[2], 2);  // uncompressed true colour
        EXPECT_EQ(tga[12] | (tga[13] << 8), 64);
        EXPECT_EQ(tga[14] | (tga[15] << 8), 64);
        EXPECT_EQ(tga[16], 32);
    }
}

TEST(ImageTables, ani_frames_are_128_by_128_bmp_of_8_bits) {
    for (size_t i = 0; i < AniFrameTable.count; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> bmp = Inflate(AniFrameTable.data[i], AniFrameTable.size[i]);
        // 54 bytes are the 14-byte file header and the 40-byte info header, which cover the fields
        // read below.
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(Word(&bmp[18]), 128u);
        // A BMP with its rows stored top-down has a negative height, which would read here as a
        // huge unsigned number, so this also pins bottom-up rows.
        EXPECT_EQ(Word(&bmp[22]), 128u);
        EXPECT_EQ(bmp[28], 8);
    }
}

TEST(ImageTables, cloud_images_are_24_bit_bmp_of_the_listed_sizes) {
    // Rows follow the table's entry order, width before height; reordering the table means
    // reordering these.
    constexpr uint32_t kSizes[10][2] = {{512, 512}, {512, 512}, {256, 256}, {512, 256}, {512, 256},
                                        {512, 256}, {256, 128}, {512, 256}, {512, 256}, {512, 256}};
    for (size_t i = 0; i < CloudTextureTable.count; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> bmp = Inflate(CloudTextureTable.data[i], CloudTextureTable.size[i]);
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(Word(&bmp[18]), kSizes[i][0]);
        EXPECT_EQ(Word(&bmp[22]), kSizes[i][1]);
        EXPECT_EQ(bmp[28], 24);
    }
}

TEST(ImageTables, palm_images_are_dds_of_the_listed_sizes_and_formats) {
    constexpr struct {
        uint32_t width, height;
        char format[5];
    } kPalms[4] = {{600, 600, "DXT1"}, {640, 480, "DXT2"}, {128, 512, "DXT1"}, {640, 480, "DXT3"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> dds = Inflate(PalmTextureTable.entries[i].data, PalmTextureTable.entries[i].size);
        // 128 bytes are the four-byte magic and the 124-byte header. DDS stores height before
        // width, hence offset 12 for the height and 16 for the width.
        ASSERT_GE(dds.size(), 128u);
        EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
        EXPECT_EQ(Word(&dds[16]), kPalms[i].width);
        EXPECT_EQ(Word(&dds[12]), kPalms[i].height);
        EXPECT_EQ(std::memcmp(&dds[84], kPalms[i].format, 4), 0);
    }
}

}  // namespace
