// The unit quad: four vertices in fan order, texture coordinates u = (x + 1) / 2, v = (1 - y) / 2.
#include "Z9SquareShader.h"

#include <cstring>

#include "CParameter.h"
#include "Log.h"

namespace {

// Holds a fixed quad in a default-pool vertex buffer. RestoreDeviceObjects creates and fills it,
// Bind puts it on stream 0, and InvalidateDeviceObjects releases it before a reset.
constexpr float kQuad[4][5] = {
    {-1, -1, 0, 0, 1},
    {1, -1, 0, 1, 1},
    {1, 1, 0, 1, 0},
    {-1, 1, 0, 0, 0},
};

}  // namespace

HRESULT Z9SquareShader::RestoreDeviceObjects() {
    HRESULT hr = CurrentApp->device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                        &vertexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    void* to = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &to, 0))) return 0;
    std::memcpy(to, kQuad, sizeof kQuad);
    vertexBuffer->Unlock();
    return 0;
}

int Z9SquareShader::InvalidateDeviceObjects() {
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    return 0;
}

// The stride is five floats of 4 bytes. The last 1 skips the table search, as this buffer is not
// listed there.
int32_t Z9SquareShader::Bind() { return CurrentApp->world->vbServer->SetStream(0, vertexBuffer, 20, 1); }
