// Cache of mesh records with their vertex and index buffers, keyed by the vertex array's address.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "CacheServer.h"
#include "MeshRecord.h"

class VBServer : public CacheServer {
public:
    static constexpr int kCapacity = 100;
    static constexpr int kStreams = 10;

    VBServer() { ResetCurrent(); }
    // Makes or finds the buffers of a record; 0 or the device's failure.
    HRESULT Create2(MeshRecord* record, int32_t useStrips);
    // The table index of the buffer, or `quiet` when it is not 0.
    int32_t SetStream(uint32_t stream, IDirect3DVertexBuffer9* vertexBuffer, uint32_t stride, int32_t quiet);
    int32_t SetIndices(IDirect3DIndexBuffer9* indexBuffer, int32_t quiet);
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    // Forgets the buffers last set, so the next SetStream/SetIndices reaches the device.
    void ResetCurrent();

    int32_t count = 0;
    MeshRecord table[kCapacity];
    intptr_t currentIndexBuffer = -1;
    intptr_t currentVertexBuffers[kStreams];
};
