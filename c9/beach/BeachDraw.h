// What the beach's objects share when they draw: the common start of every Render, the sun
// constant and the state-block script's horizon colour.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include "C4VertexObject.h"

namespace beach {

// Vertex layouts of stream 0: MeshVertex (position, normal, one coordinate pair) and
// PositionNormalVertex (position, normal).
extern const D3DVERTEXELEMENT9 kMeshVertexDeclaration[];
extern const D3DVERTEXELEMENT9 kPositionNormalDeclaration[];

// State block, declaration and shaders 0 and 1, mesh record 0's buffers (not quiet), and the
// transposed world-view-projection in c0-c3.
void BeginDraw(C4VertexObject& object);
// (normalise(-L), 1) for the world's sun direction L.
D3DXVECTOR4 SunLightVector();
// The float's bits as a render-state value.
DWORD FloatBits(float f);
// Writes the start-up horizon colour into the D3DRS_FOGCOLOR value of a script.
void FillFogColor(StateBlockScript* script);

}  // namespace beach
