// The drawable base: device objects through the caches, bounds from the meshes, shader matrices.
#include "C4VertexObject.h"

#include <cmath>
#include <cstring>

#include "C3Camera.h"
#include "CParameter.h"
#include "Log.h"
#include "TextureCache.h"

namespace {

// The shared result of GetAreaPolygons: three indices per face.
uint16_t areaFaces[C4VertexObject::kMaxAreaFaces * 3];

// Vertex steps ComputeBounds knows; any other format stays on the first vertex.
uint32_t BoundsStep(uint32_t fvf) {
    // Steps are vertex sizes in bytes: 0x112 holds position, normal and one texture coordinate
    // pair, 12 + 12 + 8 = 32; 0x12 lacks the pair, so 24.
    switch (fvf) {
    case 0x112: return 32;
    case 0x12: return 24;
    default: return 0;
    }
}

}  // namespace

C4VertexObject::C4VertexObject() { SetName("C4VertexObject"); }

C4VertexObject::~C4VertexObject() {
    // The copies' buffers and arrays belong to the mesh cache and the supplier, not to this object.
    for (MeshRecord& r : meshRecords) {
        // ~MeshRecord runs for each array element after this body. It releases the buffers it
        // still finds and deletes the arrays while callerOwned is 0, so both have to be disarmed
        // here.
        r.vertexBuffer = nullptr;
        r.indexBuffer = nullptr;
        r.callerOwned = 1;
    }
}

// Stores a copy: the attribute ranges are duplicated, while the vertex and index arrays stay
// shared with the caller's record. The flag is set on the caller's record as well, so neither
// destructor deletes those shared arrays.
void C4VertexObject::AddMeshRecord(MeshRecord* record) {
    if (meshCount == kMaxMeshes) {
        // FatalCheck ends the process on a non-zero code, so a fifteenth mesh is never written
        // past the array.
        FATAL_CHECK(1);
        return;
    }
    record->callerOwned = 1;
    meshRecords[meshCount++] = *record;
}

// Returns the slot that indexes textures[], reusing it when the same address comes again: on an
// empty object, adding A, B, A gives 0, 1, 0. The size passed with a repeat is ignored.
int32_t C4VertexObject::AddTexture(const void* data, uint32_t size) {
    for (int32_t i = 0; i < textureCount; ++i)
        if (textureSources[i] == data) return i;
    if (textureCount == kMaxTextures) {
        FATAL_CHECK(1);
        return 0;
    }
    textureSources[textureCount] = data;
    textureSizes[textureCount] = size;
    return textureCount++;
}

int C4VertexObject::InitDeviceObjects() {
    // The bounds cover the meshes added so far; one added later counts only when ComputeBounds
    // runs again.
    ComputeBounds();
    return 0;
}

int C4VertexObject::RestoreDeviceObjects() {
    for (int32_t i = 0; i < textureCount; ++i) {
        // An empty source keeps its slot, so the numbers AddTexture handed out for later textures
        // stay valid.
        if (!textureSources[i]) {
            textures[i] = nullptr;
            continue;
        }
        const HRESULT hr = CreateTextureFromAsset(CurrentApp->device, textureSources[i], textureSizes[i], &textures[i],
                                                  D3DFMT_UNKNOWN);
        if (FATAL_CHECK(hr)) return hr;
    }
    for (int32_t i = 0; i < meshCount; ++i) {
        const HRESULT hr = CurrentApp->world->vbServer->Create2(&meshRecords[i], useStrips);
        if (FATAL_CHECK(hr)) return hr;
    }
    // The shader arrays hold ten entries; a longer table gets only its first ten.
    const int32_t n = shaderCount < kMaxShaders ? shaderCount : kMaxShaders;
    for (int32_t j = 0; j < n; ++j) {
        LogLine("Create Vertex Shader(%d)\n", j);
        // The three arrays run in parallel: entry j of the table fills shaders[j] and
        // declarations[j], and a Render step has to use the two together.
        shaders[j] = CurrentApp->world->vsServer->Create(&shaderTable[j], &declarations[j]);
    }
    return C3Visible::RestoreDeviceObjects();
}

int C4VertexObject::InvalidateDeviceObjects() {
    for (int32_t i = 0; i < textureCount; ++i) {
        ReleaseCachedTexture(textures[i]);
        // A second invalidate must not release the same pointer again.
        textures[i] = nullptr;
    }
    C3Visible::InvalidateDeviceObjects();
    return 0;
}

int C4VertexObject::DeleteDeviceObjects() {
    C3Visible::DeleteDeviceObjects();
    return 0;
}

void C4VertexObject::Update(float now, float prev) { C3Visible::Update(now, prev); }

int C4VertexObject::FinalCleanup() {
    // Freeing also clears the pointer, so the second free in ~MeshRecord does nothing.
    for (int32_t i = 0; i < meshCount; ++i) meshRecords[i].FreeAttributeRanges();
    C3Move::FinalCleanup();
    return 0;
}

// Widens the present box instead of starting a new one: boundsMin and boundsMax are not reset
// here, so their starting values matter, and a mesh that has shrunk does not shrink the box.
void C4VertexObject::ComputeBounds() {
    for (int32_t r = 0; r < meshCount; ++r) {
        const MeshRecord& m = meshRecords[r];
        const auto* bytes = static_cast<const uint8_t*>(m.vertices);
        if (!bytes) continue;
        const uint32_t step = BoundsStep(m.fvf);
        for (uint32_t v = 0; v < m.vertexCount; ++v) {
            float p[3];
            // The position has to be the first 12 bytes of a vertex, whatever follows it.
            std::memcpy(p, bytes + size_t(step) * v, sizeof p);
            for (int k = 0; k < 3; ++k) {
                if (p[k] < boundsMin[k]) boundsMin[k] = p[k];
                if (p[k] > boundsMax[k]) boundsMax[k] = p[k];
            }
        }
    }
    // The extent is the largest absolute coordinate, measured from the object's origin and not
    // from the middle of the box: a box from (-3, 0, -1) to (2, 5, 1) gives 5.
    extent = 0;
    for (int k = 0; k < 3; ++k) {
        extent = std::fmax(extent, std::fabs(boundsMin[k]));
        extent = std::fmax(extent, std::fabs(boundsMax[k]));
    }
}

// Expects world and rotation to be current. The products follow the row-vector order of D3DX,
// world, then view, then projection; the results are transposed so that each shader constant
// register holds what one dot product needs.
void C4VertexObject::SetMatrices(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    D3DXMATRIX worldView, viewProj, worldViewProj, inverse;
    D3DXMatrixMultiply(&worldView, &world, view);
    D3DXMatrixMultiply(&worldViewProj, &worldView, projection);
    D3DXMatrixMultiply(&viewProj, view, projection);
    D3DXMatrixTranspose(&worldViewProjT, &worldViewProj);
    D3DXMatrixTranspose(&worldViewT, &worldView);
    D3DXMatrixTranspose(&worldT, &world);
    D3DXMatrixTranspose(&viewT, view);
    D3DXMatrixTranspose(&viewProjT, &viewProj);

    const D3DXVECTOR4& sun = CurrentApp->world->sunDirection;
    D3DXVECTOR3 toLight(-sun.x, -sun.y, -sun.z), v;
    // A direction must not be moved by the object's position, and D3DXVec3TransformCoord applies
    // any translation it finds, so rotation is inverted here and not world.
    D3DXMatrixInverse(&inverse, nullptr, &rotation);
    D3DXVec3TransformCoord(&v, &toLight, &inverse);
    lightInObject = D3DXVECTOR4(v.x, v.y, v.z, 1);

    // Without a current camera the world origin serves as the eye.
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    // The eye is a point, so the full world matrix is undone: with world a pure shift by (10, 0,
    // 0), an eye at (12, 0, 0) becomes (2, 0, 0).
    D3DXMatrixInverse(&inverse, nullptr, &world);
    D3DXVec3TransformCoord(&v, &eye, &inverse);
    eyeInObject = D3DXVECTOR4(v.x, v.y, v.z, 1);
}

// There is one set of saved matrices, so a second save overwrites the first and calls cannot nest.
// lightInObject and eyeInObject are not part of it.
void C4VertexObject::SaveShaderMatrices() {
    savedWorldViewProjT = worldViewProjT;
    savedWorldViewT = worldViewT;
    savedWorldT = worldT;
    savedViewT = viewT;
    savedViewProjT = viewProjT;
}

void C4VertexObject::RestoreShaderMatrices() {
    worldViewProjT = savedWorldViewProjT;
    worldViewT = savedWorldViewT;
    worldT = savedWorldT;
    viewT = savedViewT;
    viewProjT = savedViewProjT;
}

// The faces returned lie in areaFaces, which every object shares, so the next call overwrites
// them. The count parameter brings in the caller's limit and takes back the number found.
int C4VertexObject::GetAreaPolygons(float x, float y, float z, float h, IDirect3DVertexBuffer9** outVertexBuffer,
                                    uint32_t* outVertexCount, uint16_t** outFaces, int32_t* inOutFaceCount) {
    int32_t limit = *inOutFaceCount;
    if (limit > kMaxAreaFaces) {
        LogLine("VIRU Max Area FCount\n");
        limit = kMaxAreaFaces;
    }
    *inOutFaceCount = 0;
    // With no mesh added, record 0 still has null arrays, and the search ends with no faces.
    const MeshRecord& m = meshRecords[0];
    // The vertex layout read here: position, normal, texture coordinate (32 bytes).
    struct Vertex {
        float px, py, pz, nx, ny, nz, u, v;
    };
    const auto* vertices = static_cast<const Vertex*>(m.vertices);
    const D3DXVECTOR3 point(x, y, z);
    // The area is a square in x and z, and height is ignored: around (0, 0) with h = 5, a vertex
    // at (4, 100, -5) passes and one at (6, 0, 0) fails.
    auto inArea = [&](const Vertex& p) {
        return p.ny >= 0 && std::fabs(p.px - x) <= h && std::fabs(p.pz - z) <= h;
    };
    int32_t found = 0;
    // A limit of 0 or less takes nothing; the array is never written past its end.
    for (int32_t f = 0; vertices && m.indices && limit > 0 && f < m.indexCount; ++f) {
        // indexCount is used as a number of faces, hence the factor of three.
        const uint16_t* face = m.indices + size_t(f) * 3;
        const Vertex& a = vertices[face[0]];
        D3DXVECTOR3 toVertex(a.px - point.x, a.py - point.y, a.pz - point.z);
        D3DXVec3Normalize(&toVertex, &toVertex);
        // Negative when the point lies on the side the first corner's normal points to: straight
        // above a floor vertex the product is (0, -1, 0) · (0, 1, 0) = -1, and the face is kept. A
        // point exactly on the vertex gives 0 and is kept too.
        const float facing = toVertex.x * a.nx + toVertex.y * a.ny + toVertex.z * a.nz;
        if (!(inArea(a) && facing <= 0 && inArea(vertices[face[1]]) && inArea(vertices[face[2]]))) continue;
        std::memcpy(&areaFaces[size_t(found) * 3], face, 6);
        if (++found >= limit) {
            LogLine("VIRU GetAreaPolygons MAXF\n");
            break;
        }
    }
    *inOutFaceCount = found;
    *outVertexBuffer = m.vertexBuffer;
    *outVertexCount = m.vertexCount;
    *outFaces = areaFaces;
    return 0;
}
