// Growable pointer array.
#include "C4Collection.h"

#include <algorithm>
#include <cstring>

// Holds pointers in the order they were added, in an array that grows by a fixed step and can be
// dropped and started afresh by the next Add.
C4Collection::C4Collection(int32_t capacity_, int32_t growth_) : capacity(capacity_), growth(growth_) {
    SetName("C4Collection");
    items = new C3Object*[capacity]();
}

C4Collection::~C4Collection() { delete[] items; }

void C4Collection::Add(C3Object* object) {
    if (!items) {
        // Storage freed by DeleteDeviceObjects: start again with the old capacity.
        items = new C3Object*[capacity]();
        count = 0;
    }
    if (count >= capacity) {
        // With capacity and growth both 10, the eleventh Add moves ten pointers into an array of
        // 20.
        C3Object** grown = new C3Object*[capacity + growth]();
        std::copy(items, items + capacity, grown);
        delete[] items;
        items = grown;
        capacity += growth;
    }
    items[count++] = object;
}

int C4Collection::DeleteDeviceObjects() {
    delete[] items;
    // Null tells Add to allocate again and keeps the destructor from freeing twice.
    items = nullptr;
    return 0;
}
