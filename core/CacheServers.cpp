// The caches' remembered current state; the caches' contents are filled in with the asset pipeline.
#include "SBServer.h"
#include "VBServer.h"
#include "VSServer.h"

void VSServer::ResetCurrent() {
    currentVertexShader = -1;
    currentPixelShader = -1;
}

void VBServer::ResetCurrent() {
    currentIndexBuffer = -1;
    for (auto& vb : currentVertexBuffers) vb = -1;
}

int32_t SBServer::Create(StateBlockScript*) { return -1; }

void SBServer::ResetCurrent() { current = -1; }
