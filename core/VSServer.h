// Cache of vertex and pixel shaders assembled from embedded text, keyed by the text's address.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "CacheServer.h"

// kind: 1 vertex tokens, 2 compressed vertex assembly, 3 pixel tokens, 4 compressed pixel assembly.
struct ShaderDescriptor {
    int32_t kind;
    const D3DVERTEXELEMENT9* declaration;
    const void* source;
    uint32_t sourceSize;
};
typedef ShaderDescriptor ShaderTable;

// Handles returned for pixel shaders the device cannot run, and for unknown kinds.
inline constexpr intptr_t kNoPixelShader = -2;
inline constexpr intptr_t kNoShader = -1;

// Room of the shared buffers every shader creation uses.
inline constexpr uint32_t kShaderTextBytes = 16384;
inline constexpr uint32_t kShaderTokenBytes = 4096;
extern uint8_t ShaderTextBuffer[kShaderTextBytes];

// Inflates a shader text and assembles it into tokenBuffer (kShaderTokenBytes of room); the
// assembler's result, or 1 when the inflation ran out of memory.
HRESULT ExpandAssembleShader(const void* source, uint32_t sourceSize, void* tokenBuffer);

class VSServer : public CacheServer {
public:
    static constexpr int kCapacity = 128;

    VSServer();
    // The shader of a descriptor, created on first use; kNoPixelShader or kNoShader.
    intptr_t Create(const ShaderDescriptor* descriptor, IDirect3DVertexDeclaration9** outDeclaration);
    int SetShaders(intptr_t vertexShader, intptr_t pixelShader, IDirect3DVertexDeclaration9* declaration,
                   int32_t unused = 0);
    int InvalidateDeviceObjects() override;
    // Forgets the shaders last set, so the next SetShaders reaches the device.
    void ResetCurrent();

    ShaderDescriptor descriptors[kCapacity];
    intptr_t handles[kCapacity];
    IDirect3DVertexDeclaration9* declarations[kCapacity];
    int32_t count = 0;
    intptr_t currentVertexShader = -1;
    intptr_t currentPixelShader = -1;
};
