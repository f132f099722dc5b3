// Cache of vertex and pixel shaders assembled from embedded text, keyed by the text's address.
#pragma once

#include "CacheServer.h"

class VSServer : public CacheServer {
public:
    VSServer() { ResetCurrent(); }
    // Forgets the shaders last set, so the next SetShaders reaches the device.
    void ResetCurrent();

    intptr_t currentVertexShader = -1;
    intptr_t currentPixelShader = -1;
};
