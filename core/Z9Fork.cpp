// Forwarding of selected steps to the fork's target, flagged `forwarded` for the call.
#include "Z9Fork.h"

// Passes device setup, update and drawing on to another object, each step only if its mask bit is
// set; otherwise the step does nothing. A mask of 0xA0 (0x20 + 0x80) forwards Update and Render.
// The target must outlive the fork, which keeps a plain pointer.
Z9Fork::Z9Fork(C3Object* target_, uint32_t mask_) : mask(mask_), target(target_) {
    SetName("Z9Fork");
    flags |= alwaysVisible;
}

namespace {
template <typename Step>
int Forward(C3Object* target, Step step) {
    // The flag is up only while the step runs, so the target can tell a forwarded call from its
    // own.
    target->flags |= C3Object::forwarded;
    int result = step();
    target->flags &= ~C3Object::forwarded;
    return result;
}
}  // namespace

int Z9Fork::InitDeviceObjects() {
    if (!(mask & forwardInit)) return 0;
    return Forward(target, [&] { return target->InitDeviceObjects(); });
}

int Z9Fork::RestoreDeviceObjects() {
    if (!(mask & forwardRestore)) return 0;
    return Forward(target, [&] { return target->RestoreDeviceObjects(); });
}

void Z9Fork::Update(float now, float prev) {
    if (!(mask & forwardUpdate)) return;
    Forward(target, [&] {
        target->Update(now, prev);
        return 0;
    });
}

int Z9Fork::Render() {
    if (!(mask & forwardRender)) return 0;
    return Forward(target, [&] { return target->Render(); });
}
