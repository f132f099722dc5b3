// The mesh-buffer cache: one vertex and one index buffer per distinct vertex array.
#include "VBServer.h"

#include <cinttypes>
#include <cstring>

#include "CParameter.h"
#include "Log.h"

namespace {

// Creates nothing on failure; every create and lock result goes through the fatal check.
template <class Buffer>
HRESULT Upload(Buffer* buffer, const void* from, UINT bytes) {
    void* to = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    HRESULT hr = buffer->Lock(0, 0, &to, 0);
    FATAL_CHECK(hr);
    if (FAILED(hr)) return hr;
    std::memcpy(to, from, bytes);
    (void)buffer->Unlock();
    return D3D_OK;
}

}  // namespace

HRESULT VBServer::Create2(MeshRecord* record, int32_t useStrips) {
    // A caller-owned vertex array is its own key; other records must arrive with sourceKey already
    // set, since the search below compares nothing else.
    if (record->callerOwned) record->sourceKey = record->vertices;
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (table[i].sourceKey != record->sourceKey) continue;
        if (table[i].vertexBuffer) {
            *record = table[i];
            return D3D_OK;
        }
        // The mesh is known but its buffers were released by InvalidateDeviceObjects: its slot is
        // filled again instead of adding a second entry for the key.
        index = i;
        break;
    }
    if (index < 0) {
        if (count == kCapacity) {
            FATAL_CHECK(1);
            return E_OUTOFMEMORY;
        }
        LogLine("VBServer::Create2 new VB\n");
        index = count++;
        table[index] = *record;
    }
    IDirect3DDevice9* device = CurrentApp->device;
    if (!record->externalVertexBuffer) {
        const UINT bytes = record->vertexCount * record->stride;
        HRESULT hr = device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &record->vertexBuffer,
                                                nullptr);
        FATAL_CHECK(hr);
        if (FAILED(hr)) return hr;
        LogLine("create mesh %d %X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->vertexBuffer)),
                static_cast<unsigned>(index));
        if (FAILED(hr = Upload(record->vertexBuffer, record->vertices, bytes))) return hr;
    }
    // Indices are 16 bits wide. For strips indexCount counts single indices, otherwise triangles
    // of three: a count of 100 makes 200 bytes or 600 bytes.
    const UINT indexBytes = static_cast<UINT>(record->indexCount) * (useStrips ? 2u : 6u);
    HRESULT hr = device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                           &record->indexBuffer, nullptr);
    FATAL_CHECK(hr);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = Upload(record->indexBuffer, record->indices, indexBytes))) return hr;
    // The entry was copied before the buffers existed, so their pointers are written back here. A
    // vertexBuffer that is set is what turns the next Create2 with this key into a hit.
    table[index].vertexBuffer = record->vertexBuffer;
    table[index].indexBuffer = record->indexBuffer;
    return D3D_OK;
}

int32_t VBServer::SetStream(uint32_t stream, IDirect3DVertexBuffer9* vertexBuffer, uint32_t stride, int32_t quiet) {
    if (!vertexBuffer) {
        FATAL_CHECK(1);
        return quiet;
    }
    (void)CurrentApp->device->SetStreamSource(stream, vertexBuffer, 0, stride);
    if (stream < kStreams) currentVertexBuffers[stream] = reinterpret_cast<intptr_t>(vertexBuffer);
    // A non-zero `quiet` skips the search and comes back as the result, which suits buffers that
    // were never put in the table. Otherwise an unlisted buffer, though already set on the device,
    // is logged and yields 0.
    if (quiet) return quiet;
    for (int i = 0; i < count; ++i)
        if (table[i].vertexBuffer == vertexBuffer) return i;
    DebugOut(1, "Illegal VB:%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(vertexBuffer)));
    return 0;
}

int32_t VBServer::SetIndices(IDirect3DIndexBuffer9* indexBuffer, int32_t quiet) {
    (void)CurrentApp->device->SetIndices(indexBuffer);
    currentIndexBuffer = reinterpret_cast<intptr_t>(indexBuffer);
    if (quiet) return quiet;
    for (int i = 0; i < count; ++i)
        if (table[i].indexBuffer == indexBuffer) return i;
    DebugOut(1, "Illegal IB:%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(indexBuffer)));
    return 0;
}

// Default-pool buffers must be gone before a device reset. The records and their arrays stay, so
// Create2 can fill the same entries again.
int VBServer::InvalidateDeviceObjects() {
    for (int i = 0; i < count; ++i) {
        if (table[i].vertexBuffer) table[i].vertexBuffer->Release();
        if (table[i].indexBuffer) table[i].indexBuffer->Release();
        table[i].vertexBuffer = nullptr;
        table[i].indexBuffer = nullptr;
    }
    return 0;
}

// Has to run after InvalidateDeviceObjects: with count at 0 the entries are forgotten, and buffers
// still in them would no longer be released. The arrays freed here must come from new[].
int VBServer::DeleteDeviceObjects() {
    for (int i = 0; i < count; ++i) {
        if (table[i].callerOwned) continue;
        delete[] static_cast<uint8_t*>(table[i].vertices);
        delete[] table[i].indices;
        table[i].vertices = nullptr;
        table[i].indices = nullptr;
    }
    count = 0;
    return 0;
}
