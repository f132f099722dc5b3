// The drawable base: mesh records, textures from embedded images, shaders of the class's table
// and the shader matrices every visible frame prepares for the derived Render steps.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>

#include "C3Object.h"
#include "MeshRecord.h"
#include "VSServer.h"

class C4VertexObject : public C3Visible {
public:
    static constexpr int kMaxMeshes = 14;
    static constexpr int kMaxTextures = 32;
    static constexpr int kMaxShaders = 10;
    static constexpr int kMaxAreaFaces = 2000;

    C4VertexObject();
    ~C4VertexObject() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int FinalCleanup() override;
    void ComputeBounds() override;
    void SetMatrices(const D3DXMATRIX* view, const D3DXMATRIX* projection) override;
    void SaveShaderMatrices() override;
    void RestoreShaderMatrices() override;

    virtual int32_t AddTexture(const void* data, uint32_t size);
    virtual void SpareVertexHook() {}
    // Faces of mesh record 0 that face up and lie within h of (x, z) around the point.
    virtual int GetAreaPolygons(float x, float y, float z, float h, IDirect3DVertexBuffer9** outVertexBuffer,
                                uint32_t* outVertexCount, uint16_t** outFaces, int32_t* inOutFaceCount);

    void AddMeshRecord(MeshRecord* record);

    const ShaderDescriptor* shaderTable = nullptr;
    int32_t shaderCount = 0;
    int32_t meshCount = 0;
    MeshRecord meshRecords[kMaxMeshes];
    const void* textureSources[kMaxTextures] = {};
    uint32_t textureSizes[kMaxTextures];
    IDirect3DTexture9* textures[kMaxTextures] = {};
    int32_t textureCount = 0;
    intptr_t shaders[kMaxShaders] = {};
    IDirect3DVertexDeclaration9* declarations[kMaxShaders] = {};
    D3DXMATRIX worldViewProjT;
    D3DXVECTOR4 lightInObject;
    D3DXVECTOR4 eyeInObject;
    D3DXMATRIX worldViewT;
    D3DXMATRIX worldT;
    D3DXMATRIX viewT;
    D3DXMATRIX viewProjT;
    D3DXMATRIX savedWorldViewProjT, savedWorldViewT, savedWorldT, savedViewT, savedViewProjT;
    int32_t useStrips = 1;
};
