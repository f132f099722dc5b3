// A list entry that repeats selected steps of another object later in the list (the scene draws
// the sea surface again after the surfer). It does not own its target.
#pragma once

#include "C3Object.h"

class Z9Fork : public C3Object {
public:
    // Bit (1 << n) of the mask forwards the step in slot order n, GetPosition counting as 0.
    static constexpr uint32_t forwardInit = 0x02;
    static constexpr uint32_t forwardRestore = 0x04;
    static constexpr uint32_t forwardUpdate = 0x20;
    static constexpr uint32_t forwardRender = 0x80;

    Z9Fork(C3Object* target, uint32_t mask);

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    uint32_t mask;
    C3Object* target;
};
