// Cache of mesh records with their vertex and index buffers, keyed by the vertex array's address.
#pragma once

#include <cstdint>

#include "CacheServer.h"

class VBServer : public CacheServer {
public:
    VBServer() { ResetCurrent(); }
    // Forgets the buffers last set, so the next SetStream/SetIndices reaches the device.
    void ResetCurrent();

    intptr_t currentIndexBuffer = -1;
    intptr_t currentVertexBuffers[10];
};
