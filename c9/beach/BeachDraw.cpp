// The common start of the beach's draws.
#include "BeachDraw.h"

#include <cstring>

#include "C8MenuData.h"
#include "CParameter.h"
#include "C3World.h"

namespace beach {

// The offsets must follow the vertex struct byte for byte: two vectors of 12 bytes each put the
// coordinate pair at 24.
const D3DVERTEXELEMENT9 kMeshVertexDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

const D3DVERTEXELEMENT9 kPositionNormalDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    D3DDECL_END(),
};

// Needs at least one mesh record, since record 0 is read without a check. The matrix fills four
// registers, so the vertex constants a Render adds itself start at c4.
void BeginDraw(C4VertexObject& object) {
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(object.stateBlock);
    w->vsServer->SetShaders(object.shaders[0], object.shaders[1], object.declarations[0]);
    const MeshRecord& record = object.meshRecords[0];
    w->vbServer->SetStream(0, record.vertexBuffer, record.stride, 0);
    w->vbServer->SetIndices(record.indexBuffer, 0);
    CurrentApp->device->SetVertexShaderConstantF(0, &object.worldViewProjT.m[0][0], 4);
}

// Negating L turns the vector round: L = (0, -1, 1) gives about (0, 0.707, -0.707, 1).
D3DXVECTOR4 SunLightVector() {
    const D3DXVECTOR4& sun = CurrentApp->world->sunDirection;
    D3DXVECTOR3 l(-sun.x, -sun.y, -sun.z);
    D3DXVec3Normalize(&l, &l);
    return D3DXVECTOR4(l.x, l.y, l.z, 1.0f);
}

// SetRenderState takes a DWORD, but float states expect the bit pattern: 1.0f must arrive as
// 0x3F800000, where a plain cast would pass 1.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

void FillFogColor(StateBlockScript* script) {
    // A script is a run of state and value pairs closed by -1. Stepping by two keeps a value from
    // being mistaken for a state.
    for (int i = 0; script[i] != -1; i += 2)
        if (script[i] == D3DRS_FOGCOLOR)
            script[i + 1] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
}

}  // namespace beach
