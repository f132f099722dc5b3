// Start-up fills of the static scenery records, in their fixed order; each record's destructor
// runs at exit and frees its copy of the subsets.
#include "StaticMeshes.h"

#include "StaticMeshData.h"

using namespace meshdata;

namespace {

// Prepares ten scenery meshes during static initialisation, before main is entered. Each record is
// followed by a bool whose initialiser hands the mesh's vertices, indices and subset ranges to the
// record's Fill. The bools are always true and exist only to make those calls happen. The sphere
// needs one step more, since its vertices are first assembled from separate arrays.
constexpr uint32_t kMeshVertexStride = sizeof(MeshVertex);
constexpr uint32_t kPositionNormalStride = sizeof(PositionNormalVertex);

// Wraps Fill in a function with a value, because only an initialiser, not a bare call, can stand
// at namespace scope. The format and stride must describe the same vertex struct; nothing here
// compares them.
bool FillRecord(MeshRecord& record, uint32_t vertexCount, void* vertices, int32_t faceCount,
                uint16_t* indices, uint32_t fvf, uint32_t stride, const D3DXATTRIBUTERANGE* ranges,
                int32_t rangeCount) {
    record.Fill(vertexCount, vertices, faceCount, indices, fvf, stride, ranges, rangeCount);
    return true;
}

// Interleaves three parallel arrays: element i of the positions, normals and texture coordinates
// together makes vertex i.
bool BuildSphereVertices() {
    for (uint32_t i = 0; i < kSphereVertexCount; ++i) {
        const float* p = SpherePositions[i];
        const float* n = SphereNormals[i];
        SphereVertices[i] =
            MeshVertex({p[0], p[1], p[2]}, {n[0], n[1], n[2]}, SphereTexCoords[i][0], SphereTexCoords[i][1]);
    }
    return true;
}

}  // namespace

// Definition order is initialisation order within this file.
MeshRecord SeaMeshRecord;
// Each fill stays below its record, so that Fill never works on an object whose constructor has
// yet to run.
const bool seaFilled = FillRecord(SeaMeshRecord, kSeaVertexCount, SeaVertices, kSeaFaceCount, SeaIndices,
                                  MeshVertex::kFvf, kMeshVertexStride, SeaRanges, kSeaRangeCount);
MeshRecord WaveStripMeshRecord;
const bool waveStripFilled =
    FillRecord(WaveStripMeshRecord, kWaveStripVertexCount, WaveStripVertices, kWaveStripFaceCount,
               WaveStripIndices, MeshVertex::kFvf, kMeshVertexStride, WaveStripRanges, kWaveStripRangeCount);
MeshRecord SkyDomeMeshRecord;
const bool skyDomeFilled =
    FillRecord(SkyDomeMeshRecord, kSkyDomeVertexCount, SkyDomeVertices, kSkyDomeFaceCount, SkyDomeIndices,
               MeshVertex::kFvf, kMeshVertexStride, SkyDomeRanges, kSkyDomeRangeCount);
MeshRecord SandMeshRecord;
const bool sandFilled =
    FillRecord(SandMeshRecord, kSandVertexCount, SandVertices, kSandFaceCount, SandIndices, MeshVertex::kFvf,
               kMeshVertexStride, SandRanges, kSandRangeCount);
MeshRecord ShoreBuildingsMeshRecord;
// The one mesh without texture coordinates: format and stride change together, to 24 bytes a
// vertex instead of 32.
const bool shoreBuildingsFilled =
    FillRecord(ShoreBuildingsMeshRecord, kShoreBuildingsVertexCount, ShoreBuildingsVertices,
               kShoreBuildingsFaceCount, ShoreBuildingsIndices, PositionNormalVertex::kFvf,
               kPositionNormalStride, ShoreBuildingsRanges, kShoreBuildingsRangeCount);
MeshRecord PalmMeshRecord;
const bool palmFilled =
    FillRecord(PalmMeshRecord, kPalmVertexCount, PalmVertices, kPalmFaceCount, PalmIndices, MeshVertex::kFvf,
               kMeshVertexStride, PalmRanges, kPalmRangeCount);
MeshRecord ShoreWaveMeshRecord;
const bool shoreWaveFilled =
    FillRecord(ShoreWaveMeshRecord, kShoreWaveVertexCount, ShoreWaveVertices, kShoreWaveFaceCount,
               ShoreWaveIndices, MeshVertex::kFvf, kMeshVertexStride, ShoreWaveRanges, kShoreWaveRangeCount);
// Must stay above sphereFilled, so that the vertices are written before the record receives them.
const bool sphereBuilt = BuildSphereVertices();
MeshRecord SphereMeshRecord;
const bool sphereFilled =
    FillRecord(SphereMeshRecord, kSphereVertexCount, SphereVertices, kSphereFaceCount, SphereIndices,
               MeshVertex::kFvf, kMeshVertexStride, SphereRanges, kSphereRangeCount);
MeshRecord ShaftBoxMeshRecord;
const bool shaftBoxFilled =
    FillRecord(ShaftBoxMeshRecord, kShaftBoxVertexCount, ShaftBoxVertices, kShaftBoxFaceCount,
               ShaftBoxIndices, MeshVertex::kFvf, kMeshVertexStride, ShaftBoxRanges, kShaftBoxRangeCount);
MeshRecord SeaBoxMeshRecord;
const bool seaBoxFilled =
    FillRecord(SeaBoxMeshRecord, kSeaBoxVertexCount, SeaBoxVertices, kSeaBoxFaceCount, SeaBoxIndices,
               MeshVertex::kFvf, kMeshVertexStride, SeaBoxRanges, kSeaBoxRangeCount);
