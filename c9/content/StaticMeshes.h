// The ten static scenery meshes: records filled at start-up over vertex, index and subset arrays
// linked into the program. Owners copy a record with C4VertexObject::AddMeshRecord; the records
// themselves never get buffers, and their arrays are never freed or changed. The arrays are
// constant-initialised data, declared in the generated StaticMeshData.h (namespace meshdata),
// for code that needs them before the records are filled.
#pragma once

#include "MeshRecord.h"
#include "MeshVertex.h"

extern MeshRecord SeaMeshRecord;             // Z9WaveFace: the flat sea, 38 patches
extern MeshRecord WaveStripMeshRecord;       // Z9WaveForm: the flat strip every wave deforms
extern MeshRecord SkyDomeMeshRecord;         // C3Skydome: hemisphere of radius 300, seen from inside
extern MeshRecord SandMeshRecord;            // Z9Sand: beach and sea floor
extern MeshRecord ShoreBuildingsMeshRecord;  // Z9Resort: PositionNormalVertex, 34 building parts
extern MeshRecord PalmMeshRecord;            // Z9Yasi: seven palms, 28 subsets grouped by image
extern MeshRecord ShoreWaveMeshRecord;       // Z9Namiuchi: foam strip along the waterline
extern MeshRecord SphereMeshRecord;          // no owner: a geodesic unit sphere
extern MeshRecord ShaftBoxMeshRecord;        // Z9VolumeLight: cube of half-size 10
extern MeshRecord SeaBoxMeshRecord;          // Z9Seabox: the closed water volume under the sea
