// FVF vertex layouts and the conversion of one vertex between two formats.
#include <algorithm>
#include <cstring>

#include "d3dx9_mesh.h"

namespace d3dx9 {

// Works out where each part of a vertex lies for an FVF code, converts single vertices between two
// such layouts, and derives the FVF of an indexed blended mesh. DescribeFvf adds up offsets in the
// fixed FVF order and rejects codes it cannot lay out, leaving the output untouched. ConvertVertex
// relies on the layouts it fills and treats a negative offset as an absent part.
bool DescribeFvf(DWORD fvf, FvfLayout* out) {
    FvfLayout l;
    l.fvf = fvf;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.positionBytes = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: l.positionBytes = 16; break;
    case D3DFVF_XYZB1: l.positionBytes = 12, l.betas = 1; break;
    case D3DFVF_XYZB2: l.positionBytes = 12, l.betas = 2; break;
    case D3DFVF_XYZB3: l.positionBytes = 12, l.betas = 3; break;
    case D3DFVF_XYZB4: l.positionBytes = 12, l.betas = 4; break;
    case D3DFVF_XYZB5: l.positionBytes = 12, l.betas = 5; break;
    default: return false;
    }
    l.lastBetaIndices = l.betas > 0 && (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR));
    // Offsets grow in the order of the calls below, so these must follow the FVF order. XYZ,
    // NORMAL and TEX1 give the normal at 12, the texture set at 24 and a stride of 32.
    UINT at = l.positionBytes + 4 * l.betas;
    auto take = [&](DWORD bit, int* field, UINT bytes) {
        if (fvf & bit) *field = int(at), at += bytes;
    };
    take(D3DFVF_NORMAL, &l.normal, 12);
    take(D3DFVF_PSIZE, &l.psize, 4);
    take(D3DFVF_DIFFUSE, &l.diffuse, 4);
    take(D3DFVF_SPECULAR, &l.specular, 4);
    l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (l.texSets > 8) return false;
    for (UINT i = 0; i < l.texSets; ++i) {
        // Two bits a set: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr UINT floats[4] = {2, 3, 4, 1};
        l.tex[i] = int(at);
        l.texBytes[i] = 4 * floats[(fvf >> (16 + 2 * i)) & 3];
        at += l.texBytes[i];
    }
    l.stride = at;
    // Cross-checks the sum against D3DX's own size for the code, so a layout that disagrees is
    // refused.
    if (l.stride != D3DXGetFVFVertexSize(fvf)) return false;
    *out = l;
    return true;
}

void ConvertVertex(const FvfLayout& from, const uint8_t* src, const FvfLayout& to, uint8_t* dst) {
    // Zeroing first gives every part the source lacks a defined value. The two vertices must not
    // overlap, or this would wipe the source.
    std::memset(dst, 0, to.stride);
    std::memcpy(dst, src, std::min(from.positionBytes, to.positionBytes));
    const UINT weights = std::min(from.Weights(), to.Weights());
    std::memcpy(dst + to.positionBytes, src + from.positionBytes, 4 * weights);
    if (from.Indices() >= 0 && to.Indices() >= 0) std::memcpy(dst + to.Indices(), src + from.Indices(), 4);
    auto copy = [&](int a, int b, UINT bytes) {
        if (a >= 0 && b >= 0) std::memcpy(dst + b, src + a, bytes);
    };
    copy(from.normal, to.normal, 12);
    copy(from.psize, to.psize, 4);
    copy(from.diffuse, to.diffuse, 4);
    copy(from.specular, to.specular, 4);
    for (UINT i = 0; i < std::min(from.texSets, to.texSets); ++i)
        std::memcpy(dst + to.tex[i], src + from.tex[i], std::min(from.texBytes[i], to.texBytes[i]));
}

DWORD BlendedFvf(DWORD base, UINT influences) {
    static constexpr DWORD positions[5] = {D3DFVF_XYZ, D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3, D3DFVF_XYZB4};
    const DWORD rest = base & ~DWORD(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    // The last beta holds the four indices, so 3 influences give XYZB3: two stored weights and the
    // indices, the third weight being what remains to 1. The clamp keeps 0 influences from
    // choosing plain XYZ, which has no beta for indices.
    return positions[std::clamp(influences, 1u, 4u)] | D3DFVF_LASTBETA_UBYTE4 | rest;
}

}  // namespace d3dx9
