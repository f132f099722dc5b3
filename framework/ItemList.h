// The growable array behind the device enumeration's records and value lists, and the text of a
// Direct3D 9 format.
#pragma once

#include <d3d9.h>

#include <cstdint>

// A pointer list stores pointers it does not own; a value list stores copies of fixed-size items.
// A value list's element addresses change whenever it grows.
class ItemList {
public:
    // holdsPointers 1: a pointer list (itemSize is then a pointer's size, whatever is given).
    ItemList(int32_t holdsPointers, uint32_t itemSize);
    ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // E_FAIL for a value list of size 0, E_OUTOFMEMORY when it cannot grow (the list unchanged).
    [[nodiscard]] HRESULT Add(const void* item);
    // The stored pointer, or the element's address in a value list; index must be below count.
    void* GetItem(uint32_t index) const;
    bool Contains(const void* item) const;

    int32_t holdsPointers;
    uint8_t* items = nullptr;
    uint32_t itemSize;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// The enumerator name of a format ("D3DFMT_X8R8G8B8"), or without its "D3DFMT_" prefix;
// "Unknown format" for any value without a name. The text is static.
const char* FormatName(D3DFORMAT format, bool withPrefix);
