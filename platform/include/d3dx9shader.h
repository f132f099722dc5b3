// D3DX shader assembly: text to Direct3D 9 shader bytecode.
#pragma once

#include "d3dx9core.h"

typedef struct _D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
} D3DXMACRO, *LPD3DXMACRO;

// Include handlers are not supported: callers pass NULL.
struct ID3DXInclude;
typedef ID3DXInclude* LPD3DXINCLUDE;

// Assembles SrcDataLen bytes of shader text (no NUL needed). On success *ppShader holds the token
// stream; on failure the result is negative and *ppErrorMsgs, when requested, holds NUL-terminated
// text naming the line and the problem. Defines, include handler and flags must be NULL/0.
HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs);
