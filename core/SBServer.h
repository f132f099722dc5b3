// Cache of state blocks recorded from state-block scripts, keyed by the script's address.
#pragma once

#include <cstdint>

#include "CacheServer.h"
#include "StateBlockScript.h"

class SBServer : public CacheServer {
public:
    static constexpr int kCapacity = 100;

    SBServer();
    // The state-block handle of a script, recorded on first use.
    virtual intptr_t Create(StateBlockScript* script);
    // Applies a state block; -1 (none) only logs.
    void SetSB(intptr_t handle);
    int InvalidateDeviceObjects() override;
    // Forgets the state block last applied, so the next SetSB reaches the device.
    void ResetCurrent();

    intptr_t handles[kCapacity];
    StateBlockScript* scripts[kCapacity];
    int32_t count = 0;
    intptr_t current = -1;

private:
    void Record(const StateBlockScript* script);
};
