// ItemList growth, its two kinds of element, byte-wise lookup, and the format names.
#include <gtest/gtest.h>

#include "ItemList.h"

namespace {

// Checks how ItemList grows, stores and finds elements, and how FormatName spells formats. Values
// are copied in, while a list built with a first argument of 1 keeps the pointer itself. Growth is
// probed at its edges: the 16th element still fits in 16 slots, the 17th makes it 32 and the 33rd
// 64.
TEST(ItemList, grows_by_doubling_from_16_and_keeps_elements_in_order) {
    ItemList list(0, sizeof(uint32_t));
    for (uint32_t i = 0; i < 33; ++i) {
        ASSERT_EQ(list.Add(&i), S_OK);
        if (i == 15) {
            EXPECT_EQ(list.capacity, 16u);
        }
        if (i == 16) {
            EXPECT_EQ(list.capacity, 32u);
        }
    }
    EXPECT_EQ(list.capacity, 64u);
    ASSERT_EQ(list.count, 33u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(*static_cast<uint32_t*>(list.GetItem(i)), i);
}

TEST(ItemList, item_size_zero_refuses_values_but_not_pointers) {
    ItemList values(0, 0);
    int x = 7;
    // Add refuses before it allocates anything, so items stays null.
    EXPECT_EQ(values.Add(&x), E_FAIL);
    EXPECT_EQ(values.count, 0u);
    EXPECT_EQ(values.items, nullptr);

    ItemList pointers(1, 0);
    // The size of 0 passed in is replaced by the size of a pointer.
    EXPECT_EQ(pointers.itemSize, sizeof(void*));
    ASSERT_EQ(pointers.Add(&x), S_OK);
    EXPECT_EQ(pointers.GetItem(0), &x);  // the pointer itself, not a copy of what it points at
    EXPECT_TRUE(pointers.Contains(&x));
    // y holds the same 7 as x, so a false result shows that addresses are compared, not the values
    // behind them.
    int y = 7;
    EXPECT_FALSE(pointers.Contains(&y));
}

TEST(ItemList, contains_matches_a_display_mode_only_in_all_16_bytes) {
    ItemList modes(0, sizeof(D3DDISPLAYMODE));
    const D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
    ASSERT_EQ(modes.Add(&mode), S_OK);
    EXPECT_TRUE(modes.Contains(&mode));
    // Each entry differs from the stored mode in a single field: refresh rate, height or format.
    const D3DDISPLAYMODE others[] = {
        {800, 600, 75, D3DFMT_X8R8G8B8}, {800, 601, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
    for (const D3DDISPLAYMODE& other : others) EXPECT_FALSE(modes.Contains(&other));
}

TEST(FormatName, names_with_and_without_prefix_and_unknown_values) {
    struct Case {
        D3DFORMAT format;
        const char* full;
        const char* bare;
    };
    // The bare name is the full one without its seven leading characters, D3DFMT_. The text for
    // unknown values has no such prefix and must come back whole in both forms.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", "X8R8G8B8"},
        {D3DFMT_R16F, "D3DFMT_R16F", "R16F"},
        {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN", "UNKNOWN"},
        {D3DFMT_D24S8, "D3DFMT_D24S8", "D24S8"},
        {D3DFMT_DXT5, "D3DFMT_DXT5", "DXT5"},
        {D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8", "MULTI2_ARGB8"},
        {D3DFMT_UYVY, "D3DFMT_UYVY", "UYVY"},
        {D3DFMT_R8G8_B8G8, "Unknown format", "Unknown format"},
        {D3DFMT_D24FS8, "Unknown format", "Unknown format"},
        {static_cast<D3DFORMAT>(999), "Unknown format", "Unknown format"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FormatName(c.format, true), c.full) << c.format;
        EXPECT_STREQ(FormatName(c.format, false), c.bare) << c.format;
    }
}

}  // namespace
