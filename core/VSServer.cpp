// The shader cache: each distinct shader source inflated, assembled and created once.
#include "VSServer.h"

#include <zlib.h>

#include <d3dx9.h>

#include <cstring>

#include "CParameter.h"
#include "Log.h"

// Creates shaders from descriptors and puts them on the device. Create looks the source address up
// in parallel arrays of descriptors, handles and declarations; on a miss it inflates and assembles
// compressed text through the two shared buffers, or takes ready tokens directly, and appends the
// result. Its handle is the shader's interface pointer as an integer, which SetShaders casts back.
// InvalidateDeviceObjects empties the arrays, so handles obtained earlier are dead and have to be
// requested again through Create.
uint8_t ShaderTextBuffer[kShaderTextBytes];

namespace {

// Declared as 32-bit words, 4096 / 4 = 1024 of them, so that the tokens are aligned for the DWORD
// pointer Create passes to the device.
uint32_t TokenBuffer[kShaderTokenBytes / 4];

}  // namespace

HRESULT ExpandAssembleShader(const void* source, uint32_t sourceSize, void* tokenBuffer) {
    uLongf length = kShaderTextBytes;
    const int z = uncompress(ShaderTextBuffer, &length, static_cast<const Bytef*>(source), sourceSize);
    if (z == Z_MEM_ERROR) {
        LogLine("VIRU ASM expansion.\n");
        return 1;
    }
    // Newer zlib reports the bytes produced even on failure; the room is what goes on.
    if (z != Z_OK) length = kShaderTextBytes;
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(reinterpret_cast<const char*>(ShaderTextBuffer), static_cast<UINT>(length), nullptr,
                                    nullptr, 0, &shader, &errors);
    if (SUCCEEDED(hr)) {
        // The caller's buffer has a fixed size, so the assembled stream is measured before the
        // copy; 4096 bytes still fit, anything longer becomes D3DERR_INVALIDCALL.
        if (shader->GetBufferSize() > kShaderTokenBytes) {
            LogLine("VS ASM Error : %s\n", "token stream longer than the token buffer");
            hr = D3DERR_INVALIDCALL;
        } else {
            std::memcpy(tokenBuffer, shader->GetBufferPointer(), shader->GetBufferSize());
        }
    } else {
        // The error text is not always ended by a zero byte; cut it to a bounded line.
        const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        const int length = errors ? static_cast<int>(strnlen(text, errors->GetBufferSize())) : 0;
        LogLine("VS ASM Error : %.*s\n", length < 1000 ? length : 1000, text);
    }
    std::memset(ShaderTextBuffer, 0xCC, sizeof ShaderTextBuffer);
    if (shader) shader->Release();
    if (errors) errors->Release();
    return hr;
}

// The current shaders start at -1 rather than 0, because 0 is a real setting: no shader.
VSServer::VSServer() {
    std::memset(descriptors, 0, sizeof descriptors);
    for (auto& h : handles) h = 0;
    for (auto& d : declarations) d = nullptr;
    ResetCurrent();
}

void VSServer::ResetCurrent() {
    currentVertexShader = -1;
    currentPixelShader = -1;
}

intptr_t VSServer::Create(const ShaderDescriptor* d, IDirect3DVertexDeclaration9** outDeclaration) {
    *outDeclaration = nullptr;
    const bool pixel = d->kind == 3 || d->kind == 4;
    // Tested before the search, so on a device without pixel shader support a pixel descriptor
    // takes no table entry.
    if (pixel && !SupportsPixelShader10()) return kNoPixelShader;
    // Sources are compared by address, not by content. A hit returns the stored declaration
    // without adding a reference; the table keeps the one that InvalidateDeviceObjects releases.
    for (int i = 0; i < count; ++i)
        if (descriptors[i].source == d->source) {
            *outDeclaration = declarations[i];
            return handles[i];
        }
    IDirect3DDevice9* device = CurrentApp->device;
    intptr_t handle = kNoShader;
    // Kinds 1 and 3 already hold tokens and go to the device as they are; kinds 2 and 4 are first
    // expanded into TokenBuffer, which the next such creation overwrites.
    const DWORD* tokens = static_cast<const DWORD*>(d->source);
    if (d->kind == 2 || d->kind == 4) {
        FATAL_CHECK(ExpandAssembleShader(d->source, d->sourceSize, TokenBuffer));
        tokens = TokenBuffer;
    }
    switch (d->kind) {
    case 1:
    case 2: {
        IDirect3DVertexShader9* shader = nullptr;
        FATAL_CHECK(device->CreateVertexShader(tokens, &shader));
        // Only vertex shaders get a declaration. For pixel kinds the output stays null, and null
        // is also what the table stores.
        FATAL_CHECK(device->CreateVertexDeclaration(d->declaration, outDeclaration));
        handle = reinterpret_cast<intptr_t>(shader);
        LogLine("======= Create Vertex Shader : %d \n", static_cast<int>(handle));
        break;
    }
    case 3:
    case 4: {
        IDirect3DPixelShader9* shader = nullptr;
        FATAL_CHECK(device->CreatePixelShader(tokens, &shader));
        handle = reinterpret_cast<intptr_t>(shader);
        LogLine("======= Create Pixel Shader : %d \n", static_cast<int>(handle));
        break;
    }
    default:
        break;
    }
    if (count == kCapacity) {
        LogLine("VIRU!! VS Array Over!\n");
        FATAL_CHECK(1);
        return handle;
    }
    handles[count] = handle;
    declarations[count] = *outDeclaration;
    descriptors[count] = *d;
    ++count;
    return handle;
}

int VSServer::SetShaders(intptr_t vertexShader, intptr_t pixelShader, IDirect3DVertexDeclaration9* declaration,
                         int32_t) {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->SetVertexDeclaration(declaration));
    FATAL_CHECK(device->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(vertexShader)));
    currentVertexShader = vertexShader;
    // The marker -2 is no pointer and must not reach the device. Passing 0 instead selects
    // fixed-function pixel processing.
    if (pixelShader == kNoPixelShader) pixelShader = 0;
    FATAL_CHECK(device->SetPixelShader(reinterpret_cast<IDirect3DPixelShader9*>(pixelShader)));
    currentPixelShader = pixelShader;
    return 0;
}

int VSServer::InvalidateDeviceObjects() {
    for (int i = 0; i < count; ++i) {
        const int32_t kind = descriptors[i].kind;
        if (kind < 1 || kind > 4) continue;
        // Handles of 0 and kNoShader stand for no interface, so there is nothing to release. The
        // stored kind decides which interface the integer is cast back to: 1 and 2 vertex, 3 and 4
        // pixel.
        if (handles[i] != 0 && handles[i] != kNoShader) {
            if (kind <= 2)
                reinterpret_cast<IDirect3DVertexShader9*>(handles[i])->Release();
            else
                reinterpret_cast<IDirect3DPixelShader9*>(handles[i])->Release();
        }
        handles[i] = 0;
        if (kind <= 2 && declarations[i]) declarations[i]->Release();
        declarations[i] = nullptr;
    }
    count = 0;
    return 0;
}
