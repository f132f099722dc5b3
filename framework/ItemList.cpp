// ItemList's doubling growth and byte-wise lookups, and the table of format names.
#include "ItemList.h"

#include <cstring>
#include <new>

// Stores items back to back in one raw byte buffer, so one class serves both pointer lists and
// lists of fixed-size records. Add makes room first and then copies bytes into the slot after the
// last item, while GetItem and Contains find a slot again as index times itemSize. Only a
// holdsPointers of exactly 1 selects pointer mode, and each method tests it the same way. The
// format names at the end are a separate linear lookup that shares no state with the list.
ItemList::ItemList(int32_t holdsPointers_, uint32_t itemSize_)
    : holdsPointers(holdsPointers_), itemSize(holdsPointers_ == 1 ? sizeof(void*) : itemSize_) {}

ItemList::~ItemList() { delete[] items; }

// Fails before anything is changed, so a caller can go on using the list after an error. In a
// value list, item must not point into this list's own buffer, because growing frees that buffer
// before the copy is made.
HRESULT ItemList::Add(const void* item) {
    if (itemSize == 0) return E_FAIL;
    if (!items || count + 1 > capacity) {
        // Room goes 0, 16, 32, 64: the 17th Add finds count 16 and capacity 16 and moves to a
        // buffer for 32 items.
        const uint32_t grown = capacity == 0 ? 16 : capacity * 2;
        uint8_t* bigger = new (std::nothrow) uint8_t[size_t(grown) * itemSize];
        if (!bigger) return E_OUTOFMEMORY;
        // The old buffer is released only after its items are copied. Only the count items in use
        // are moved; the rest stays uninitialised.
        if (items) std::memcpy(bigger, items, size_t(count) * itemSize);
        delete[] items;
        items = bigger;
        capacity = grown;
    }
    uint8_t* slot = items + size_t(count) * itemSize;
    // Copies the pointer variable itself, not what it points to, so a null pointer can be stored
    // too.
    if (holdsPointers == 1)
        std::memcpy(slot, &item, sizeof item);
    else
        std::memcpy(slot, item, itemSize);
    count += 1;
    return S_OK;
}

void* ItemList::GetItem(uint32_t index) const {
    uint8_t* slot = items + size_t(index) * itemSize;
    if (holdsPointers != 1) return slot;
    void* stored;
    std::memcpy(&stored, slot, sizeof stored);
    return stored;
}

// Pointer lists match by address, value lists by every byte of the item, padding included. An
// empty list contains nothing.
bool ItemList::Contains(const void* item) const {
    for (uint32_t i = 0; i < count; ++i) {
        if (holdsPointers == 1 ? GetItem(i) == item : std::memcmp(GetItem(i), item, itemSize) == 0) return true;
    }
    return false;
}

namespace {

struct FormatText {
    D3DFORMAT format;
    const char* name;
};

// Every format the dialog or the device description can show; any other has no name.
constexpr FormatText kFormatNames[] = {
    {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2"},
    {D3DFMT_A8, "D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"},
    {D3DFMT_A8B8G8R8, "D3DFMT_A8B8G8R8"},
    {D3DFMT_X8B8G8R8, "D3DFMT_X8B8G8R8"},
    {D3DFMT_G16R16, "D3DFMT_G16R16"},
    {D3DFMT_A2R10G10B10, "D3DFMT_A2R10G10B10"},
    {D3DFMT_A16B16G16R16, "D3DFMT_A16B16G16R16"},
    {D3DFMT_A8P8, "D3DFMT_A8P8"},
    {D3DFMT_P8, "D3DFMT_P8"},
    {D3DFMT_L8, "D3DFMT_L8"},
    {D3DFMT_A8L8, "D3DFMT_A8L8"},
    {D3DFMT_A4L4, "D3DFMT_A4L4"},
    {D3DFMT_V8U8, "D3DFMT_V8U8"},
    {D3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
    {D3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"},
    {D3DFMT_V16U16, "D3DFMT_V16U16"},
    {D3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"},
    {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, "D3DFMT_D32"},
    {D3DFMT_D15S1, "D3DFMT_D15S1"},
    {D3DFMT_D24S8, "D3DFMT_D24S8"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
    {D3DFMT_D16, "D3DFMT_D16"},
    {D3DFMT_L16, "D3DFMT_L16"},
    {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"},
    {D3DFMT_INDEX16, "D3DFMT_INDEX16"},
    {D3DFMT_INDEX32, "D3DFMT_INDEX32"},
    {D3DFMT_Q16W16V16U16, "D3DFMT_Q16W16V16U16"},
    {D3DFMT_R16F, "D3DFMT_R16F"},
    {D3DFMT_G16R16F, "D3DFMT_G16R16F"},
    {D3DFMT_A16B16G16R16F, "D3DFMT_A16B16G16R16F"},
    {D3DFMT_R32F, "D3DFMT_R32F"},
    {D3DFMT_G32R32F, "D3DFMT_G32R32F"},
    {D3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F"},
    {D3DFMT_CxV8U8, "D3DFMT_CxV8U8"},
    {D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8"},
    {D3DFMT_DXT1, "D3DFMT_DXT1"},
    {D3DFMT_DXT2, "D3DFMT_DXT2"},
    {D3DFMT_YUY2, "D3DFMT_YUY2"},
    {D3DFMT_DXT3, "D3DFMT_DXT3"},
    {D3DFMT_DXT4, "D3DFMT_DXT4"},
    {D3DFMT_DXT5, "D3DFMT_DXT5"},
    {D3DFMT_UYVY, "D3DFMT_UYVY"},
};

constexpr char kPrefix[] = "D3DFMT_";

}  // namespace

const char* FormatName(D3DFORMAT format, bool withPrefix) {
    const char* name = "Unknown format";
    for (const FormatText& row : kFormatNames)
        if (row.format == format) name = row.name;
    // sizeof counts the terminating zero, so 8 - 1 skips seven characters and "D3DFMT_R5G6B5"
    // gives "R5G6B5". "Unknown format" lacks the prefix and is returned whole.
    if (!withPrefix && std::strstr(name, kPrefix)) return name + sizeof kPrefix - 1;
    return name;
}
