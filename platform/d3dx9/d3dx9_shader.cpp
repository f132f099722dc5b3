// D3DXAssembleShader over the shader assembler.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "d3dx9_buffer.h"
#include "d3dx9shader.h"
#include "shader/shader.h"

namespace {

// Wraps the shader assembler in the D3DX interface: text goes in, and either the tokens or an
// error message comes back in a newly made buffer. Both outputs are nulled first, unsupported
// arguments are turned into messages like assembly errors, and BufferOf returns null when no
// buffer could be made.
ID3DXBuffer* BufferOf(const void* data, size_t size) {
    ID3DXBuffer* b = d3dx9::CreateBuffer(size);
    if (b && size) std::memcpy(b->GetBufferPointer(), data, size);
    return b;
}

}  // namespace

HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs) {
    if (ppShader) *ppShader = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    std::string error;
    std::vector<uint32_t> tokens;
    bool ok = false;
    if (!pSrcData || !ppShader)
        error = "error: no shader text or no output buffer\n";
    else if (pDefines || pInclude || Flags)
        error = "error: defines, include handlers and flags are not supported\n";
    else
        ok = shader::Assemble(std::string_view(pSrcData, SrcDataLen), tokens, error);
    if (!ok) {
        // The extra byte carries the terminating null, so the buffer can be read as a C string.
        if (ppErrorMsgs) *ppErrorMsgs = BufferOf(error.c_str(), error.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    *ppShader = BufferOf(tokens.data(), tokens.size() * sizeof(uint32_t));
    // A null buffer here means the assembly worked but its result could not be stored.
    return *ppShader ? S_OK : E_OUTOFMEMORY;
}
