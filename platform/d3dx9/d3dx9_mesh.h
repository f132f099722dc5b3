// Inside the mesh code: where the components of an FVF vertex lie, and moving vertices
// between formats (clones, blended meshes, the loader).
#pragma once

#include <cstdint>

#include "d3dx9mesh.h"

namespace d3dx9 {

// Byte offsets of the components of one FVF vertex; -1 where the format has none.
struct FvfLayout {
    DWORD fvf = 0;
    UINT stride = 0;
    UINT positionBytes = 0;  // 12 (XYZ and blended), 16 (XYZRHW, XYZW)
    UINT betas = 0;          // floats after the position, the packed index DWORD included
    bool lastBetaIndices = false;  // the last beta is a DWORD of indices (UBYTE4 or D3DCOLOR)
    int normal = -1, psize = -1, diffuse = -1, specular = -1;
    UINT texSets = 0;
    int tex[8] = {};
    UINT texBytes[8] = {};

    UINT Weights() const { return betas - (lastBetaIndices ? 1 : 0); }
    int Indices() const { return lastBetaIndices ? int(positionBytes + 4 * (betas - 1)) : -1; }
};

// False for a code without a position, or one that D3DXGetFVFVertexSize cannot size.
[[nodiscard]] bool DescribeFvf(DWORD fvf, FvfLayout* out);

// Writes dst in its own format from src: components both formats have are copied (blend
// weights as far as both go), the others are zero.
void ConvertVertex(const FvfLayout& from, const uint8_t* src, const FvfLayout& to, uint8_t* dst);

// The FVF of a blended vertex with `influences` bones (1 to 4): n - 1 weights and one DWORD
// of palette indices, then the rest of `base` after its position.
DWORD BlendedFvf(DWORD base, UINT influences);

}  // namespace d3dx9
