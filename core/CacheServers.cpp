// The mesh cache's remembered current buffers.
#include "VBServer.h"

void VBServer::ResetCurrent() {
    currentIndexBuffer = -1;
    for (auto& vb : currentVertexBuffers) vb = -1;
}

