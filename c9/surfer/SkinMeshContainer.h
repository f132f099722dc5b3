// One mesh of a loaded model as the skinned object draws it: the drawn mesh, its materials and
// texture references, and for a skinned mesh the source it is converted from and its bones.
#pragma once

#include <d3dx9.h>

#include <cstdint>

// Texture references at or below this value own nothing: 0..99 a SkinTextureTable slot.
inline constexpr uintptr_t kNoTexture = 100;

// Build states of a skinned container: converted for palette skinning, or waiting for it.
inline constexpr int32_t kSkinBuilt = 3;
inline constexpr int32_t kSkinNotBuilt = 4;

// The most bone matrices one draw call holds (84 constant registers from c24).
inline constexpr uint32_t kMaxPaletteSize = 28;

struct SkinMeshContainer {
    ID3DXMesh* drawMesh = nullptr;  // converted mesh when skinned, the loaded one when rigid
    D3DMATERIAL9* materials = nullptr;
    // One a material: a slot, kNoTexture, or (above it) a texture object of its own.
    uintptr_t* textureRefs = nullptr;
    uint32_t groupCount = 0;  // bone combinations when skinned, else the material count
    uint32_t materialCount = 0;
    SkinMeshContainer* nextContainer = nullptr;
    char* meshName = nullptr;
    ID3DXSkinInfo* skinInfo = nullptr;
    ID3DXMesh* sourceMesh = nullptr;      // skinned only: kept for rebuilding drawMesh
    D3DXMATRIX** boneMatrices = nullptr;  // one a bone: the bone frame's combined matrix
    D3DXMATRIX* boneOffsets = nullptr;    // bone count + 10 entries
    uint32_t* adjacency = nullptr;        // three a face
    int32_t influences = 0;               // bones a vertex of drawMesh; 0 rigid
    ID3DXBuffer* boneCombinations = nullptr;
    int32_t skinBuildState = kSkinNotBuilt;
    uint32_t paletteSize = 0;
    int32_t softwareVertexProcessing = 0;
};

// Frees a container, its arrays, its COM objects and the containers after it.
void DestroyMeshContainer(SkinMeshContainer* container);
