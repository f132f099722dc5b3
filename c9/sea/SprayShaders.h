// The vertex declaration and state-block recipe both spray kinds draw with.
#pragma once

#include <d3d9.h>

#include "StateBlockScript.h"
#include "VSServer.h"

// SprayVertex on stream 0: position, shape (as NORMAL) and the corner.
inline constexpr D3DVERTEXELEMENT9 kSprayDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

inline constexpr int kSprayScriptWords = 16;
// Fills a kind's own script: additive, no depth writes, no fog, both sides; the fog colour word
// is the horizon colour of start-up.
void FillSprayScript(StateBlockScript (&script)[kSprayScriptWords]);
