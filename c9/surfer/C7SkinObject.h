// The drawable skinned, animated model: loads its models from an X file (or the memory copy of
// one), animates their frames from a clip sequencer, a pose or the model's own keys, and draws
// every mesh with palette skinning for the skinned ones and the frame matrix for the rigid ones.
//
// Call order: InitDeviceObjects loads (fatal on failure), RestoreDeviceObjects makes the shared
// skin textures, Update/Render every frame; InvalidateDeviceObjects releases the converted meshes
// (rebuilt on their next draw), the sequencer and the textures; DeleteDeviceObjects frees the models.
#pragma once

#include <dxfile.h>

#include <vector>

#include "C4VertexObject.h"
#include "SkinFrame.h"
#include "SkinMeshContainer.h"

class ClipSequencer;
struct PoseBlend;
class C7ShadowMap;
class C8NoiseVolume;

// What the drawing reads from an attached shadow map; the shadow map's own file fills the table.
// With no entry set, an attached shadow map binds nothing.
struct ShadowMapAccess {
    IDirect3DTexture9* (*texture)(C7ShadowMap*) = nullptr;
    const D3DXMATRIX* (*modelMVP)(C7ShadowMap*) = nullptr;  // m_matShadowModelMVP
    const D3DXMATRIX* (*modelTex)(C7ShadowMap*) = nullptr;  // m_matShadowModelTex
};
extern ShadowMapAccess ShadowMapHooks;

// One zlib stream of the embedded model file and the sizes stored behind it.
struct ModelChunk {
    const uint8_t* stream;
    uint32_t compressedSize;
    uint32_t expandedSize;
};
// The model file's four streams in join order.
extern const ModelChunk ModelChunkTable[4];

// Inflates the chunks one after the other; D3DXERR_INVALIDDATA (and `out` empty) when one does
// not inflate or not to its stored size.
[[nodiscard]] HRESULT JoinModelChunks(const ModelChunk* chunks, int count, std::vector<uint8_t>& out);

struct MemorySource {
    const void* address = nullptr;
    uint32_t size = 0;
};

class C7SkinObject : public C4VertexObject {
   public:
    // Options of the mesh loads: system memory, write-only vertex buffers, no clipping.
    static constexpr uint32_t kLoadOptions = 0x152;

    C7SkinObject();

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
    int32_t AddTexture(const void* data, uint32_t size) override;
    // The derived class's material adjustments (vertex c10/c11 on the device, pixel c0/c7 here).
    virtual void MaterialHook(SkinMeshContainer* container, uint32_t material, const char* frameName,
                              D3DXVECTOR4* pixelC0, D3DXVECTOR4* pixelC7);

    // Joins the chunks and loads the file they make through InitDeviceObjects; a chunk that does
    // not inflate to its size stops the program.
    int LoadEmbeddedModel(const ModelChunk* chunks = ModelChunkTable, int count = 4);
    // Loading (run inside InitDeviceObjects); results are HRESULTs, negative on failure.
    [[nodiscard]] HRESULT LoadModelFile();
    [[nodiscard]] HRESULT LoadFrame(IDirectXFileData* data, LoadedModel* model, uint32_t options,
                                    IDirect3DDevice9* device, SkinFrame* parent);
    [[nodiscard]] HRESULT LoadMesh(IDirectXFileData* data, uint32_t options, IDirect3DDevice9* device,
                                   SkinFrame* parent);
    [[nodiscard]] HRESULT LoadAnimationSet(IDirectXFileData* data, LoadedModel* model, SkinFrame* parent);
    [[nodiscard]] HRESULT LoadAnimation(IDirectXFileData* data, LoadedModel* model, SkinFrame* parent);
    [[nodiscard]] HRESULT BuildSkinnedMesh(SkinMeshContainer* container);
    [[nodiscard]] HRESULT LinkBones(SkinFrame* frame, LoadedModel* model);
    [[nodiscard]] HRESULT ComputeBoundingSphere(LoadedModel* model);
    void UnloadCurrentModel();
    // The SkinTextureTable slot of an embedded image, or -1.
    int32_t FindEmbeddedTexture(const char* fileName);
    static SkinFrame* FindFrameByName(SkinFrame* frame, const char* name);
    // Length of the translation of the named frame's local matrix; 0 when it is missing.
    static float BoneLength(SkinFrame* root, const char* name);
    static void AddChildFrame(SkinFrame* parent, SkinFrame* child);
    static void AddMeshContainer(SkinFrame* frame, SkinMeshContainer* container);
    static void SampleFrameAnimation(SkinFrame* node, double ticks);

    // Animation and drawing.
    void AdvanceAnimation(float time);
    void framemove();
    [[nodiscard]] HRESULT UpdateFrameMatrices(SkinFrame* frame, const D3DXMATRIX* parent);
    [[nodiscard]] HRESULT DrawFrameTree(SkinFrame* frame, const char* inheritedName);
    [[nodiscard]] HRESULT DrawMeshPart(SkinMeshContainer* container, const D3DXMATRIX* frameMatrix,
                                       const char* name);
    void SetObjectShaderConstants();
    void SetMaterialShaders(SkinMeshContainer* container, uint32_t material, const char* name);

    char fileName[260] = {};
    uint32_t loadOptions = kLoadOptions;
    LoadedModel* currentModel = nullptr;
    LoadedModel* modelList = nullptr;
    int32_t skinBuildValue = kSkinBuilt;
    MemorySource memorySource;
    ClipSequencer* clipSequencer = nullptr;  // owned
    PoseBlend* poseBlend = nullptr;          // owned by the derived class
    C7ShadowMap* shadowMap = nullptr;        // not owned
    C8NoiseVolume* noiseVolume = nullptr;    // not owned
    int32_t clipMode = 0;                    // 0, 1, 2: pixel c0.w 0, -1, +1
    D3DXVECTOR4 pointLightColour{1, 1, 1, 1};
    D3DXVECTOR3 pointLightPosition{0, 0, 0};
};

// Frees a model: its frame tree, the models after it, its name.
void DestroyModel(LoadedModel* model);
// Frees a frame, its meshes, key arrays, index, first child's and next sibling's subtrees.
void DestroyFrame(SkinFrame* frame);
