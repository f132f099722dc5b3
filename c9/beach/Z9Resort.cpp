// The shore buildings' drawing by subsets.
#include "Z9Resort.h"

#include <Assets.h>

#include "BeachDraw.h"
#include "CParameter.h"
#include "Log.h"
#include "StaticMeshes.h"

namespace {

constinit const ShaderDescriptor kResortShaders[] = {
    {2, beach::kPositionNormalDeclaration, ResortVertexShaderAsset.stream, ResortVertexShaderAssetSize},
    {4, beach::kPositionNormalDeclaration, ResortPixelShaderAsset.stream, ResortPixelShaderAssetSize},
};

// As the sand's: opaque, no fog, back faces culled.
StateBlockScript resortScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    0,
    D3DRS_SRCBLEND,
    D3DBLEND_ONE,
    D3DRS_DESTBLEND,
    D3DBLEND_ZERO,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_CCW,
    -1,
};

}  // namespace

// Clearing alwaysVisible is what lets the view test drop the buildings. The mesh record is added
// here and not in a device step, so a device change cannot add a second one.
Z9Resort::Z9Resort() {
    SetName("Z9Resort");
    flags &= ~alwaysVisible;
    useStrips = 0;
    cullDistance = 1000.0f;
    position = D3DXVECTOR3(-7.0f, -0.3f, 51.0f);
    scale = 0.25f;
    AddMeshRecord(&ShoreBuildingsMeshRecord);
    shaderTable = kResortShaders;
    shaderCount = 2;
    beach::FillFogColor(resortScript);
    stateBlockScript = resortScript;
}

// Gives the eight corners of the mesh's box, or -1 when there is no box to speak of. It uses the
// matrix that BeginDraw uploads, so the hull matches the drawn picture as long as both see the
// same update.
int Z9Resort::GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) {
    // The box comes from the mesh's vertices; without them it says nothing.
    if (meshCount < 1 || !meshRecords[0].vertices) return -1;
    // The stored matrix is transposed for the shader constants; transposing it again restores the
    // row-vector form needed here.
    D3DXMATRIX worldViewProj;
    D3DXMatrixTranspose(&worldViewProj, &worldViewProjT);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the maximum or minimum per axis: i = 5 takes the largest
        // x, the smallest y and the largest z.
        const D3DXVECTOR4 corner((i & 1) ? boundsMax.x : boundsMin.x, (i & 2) ? boundsMax.y : boundsMin.y,
                                 (i & 4) ? boundsMax.z : boundsMin.z, 1);
        out[i] = Transform(corner, worldViewProj);
    }
    return 8;
}

int Z9Resort::Render() {
    beach::BeginDraw(*this);
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetVertexShaderConstantF(4, &worldT.m[0][0], 4);
    const D3DXVECTOR4 light = beach::SunLightVector();
    device->SetVertexShaderConstantF(8, &light.x, 1);
    const MeshRecord& record = meshRecords[0];
    for (int32_t i = 0; i < record.attributeCount; ++i) {
        const D3DXATTRIBUTERANGE& range = record.attributeRanges[i];
        // A start of -1 marks an unused range. It is skipped and does not end the loop, so ranges
        // after it are still drawn.
        if (range.FaceStart == DWORD(-1)) continue;
        // Ranges count in triangles while the draw wants an index position, hence the factor 3:
        // face 10 starts at index 30.
        FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount,
                                                 range.FaceStart * 3, range.FaceCount));
    }
    return 0;
}
