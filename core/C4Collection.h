// Growable array of object pointers behind the world's lists; it does not own the objects.
#pragma once

#include "C3Object.h"

class C4Collection : public C3Object {
public:
    C4Collection(int32_t capacity, int32_t growth);
    ~C4Collection() override;

    // Grows by `growth` slots when full, keeping the order.
    void Add(C3Object* object);
    // Empties the list and keeps the storage, so refilling does not allocate.
    void Clear() { count = 0; }
    // Frees the storage; count and capacity stay.
    int DeleteDeviceObjects() override;

    int32_t capacity;
    int32_t growth;
    C3Object** items;
    int32_t count = 0;
};
