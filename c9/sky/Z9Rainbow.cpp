// The rainbow: its trigger.
#include "Z9Rainbow.h"

Z9Rainbow* CurrentRainbow = nullptr;

Z9Rainbow::Z9Rainbow() {
    SetName("Z9Rainbow");
    flags |= alwaysVisible;
}

void Z9Rainbow::Trigger(float time, const D3DXVECTOR3& point) {
    if (time - start < kShowSeconds) return;
    start = time;
    position = point;
}
