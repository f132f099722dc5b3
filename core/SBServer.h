// Cache of state blocks recorded from state-block scripts, keyed by the script's address.
#pragma once

#include <cstdint>

#include "CacheServer.h"
#include "StateBlockScript.h"

class SBServer : public CacheServer {
public:
    SBServer() { ResetCurrent(); }
    // The state-block handle of a script, recorded on first use; -1 when none can be made.
    virtual int32_t Create(StateBlockScript* script);
    // Forgets the state block last applied, so the next SetSB reaches the device.
    void ResetCurrent();

    int32_t current = -1;
};
