// The skinned object's class: construction, device steps, animation and the frame matrices.
#include "C7SkinObject.h"

#include <Assets.h>

#include "C3World.h"
#include "CParameter.h"
#include "Log.h"
#include "MotionTrack.h"
#include "SkinTextureTable.h"
#include "TextureCache.h"

// Holds the skinned model through the device's life and poses it each frame. Loading fills
// modelList with frame trees; losing the device releases converted meshes, clips and textures but
// keeps the trees, and deleting frees those too. For a frame, AdvanceAnimation writes the local
// transforms, then Render combines them down each tree and draws. The texture table is global, so
// its slots are not owned by one object.
ShadowMapAccess ShadowMapHooks;

const ModelChunk ModelChunkTable[4] = {
    {SurferModel0Asset.stream, SurferModel0Asset.compressedSize, SurferModel0Asset.expandedSize},
    {SurferModel1Asset.stream, SurferModel1Asset.compressedSize, SurferModel1Asset.expandedSize},
    {SurferModel2Asset.stream, SurferModel2Asset.compressedSize, SurferModel2Asset.expandedSize},
    {SurferModel3Asset.stream, SurferModel3Asset.compressedSize, SurferModel3Asset.expandedSize},
};

namespace {

// Everything is read from stream 0 with usage index 0. The offsets are written by hand and must
// add up: FLOAT3 takes 12 bytes, FLOAT2 8, FLOAT1 and D3DCOLOR 4.
#define BT_ELEMENT(offset, type, usage) \
    { 0, offset, D3DDECLTYPE_##type, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_##usage, 0 }
constinit const D3DVERTEXELEMENT9 kRigidDeclaration[] = {BT_ELEMENT(0, FLOAT3, POSITION),
                                                         BT_ELEMENT(12, FLOAT3, NORMAL),
                                                         BT_ELEMENT(24, FLOAT2, TEXCOORD), D3DDECL_END()};
// A single influence needs no weight, only its index, which makes the vertex 36 bytes long.
constinit const D3DVERTEXELEMENT9 kSkin1Declaration[] = {
    BT_ELEMENT(0, FLOAT3, POSITION), BT_ELEMENT(12, D3DCOLOR, BLENDINDICES), BT_ELEMENT(16, FLOAT3, NORMAL),
    BT_ELEMENT(28, FLOAT2, TEXCOORD), D3DDECL_END()};
// From here on n influences store n - 1 weights, so each further one adds 4 bytes: 40, 44 and 48
// in all.
constinit const D3DVERTEXELEMENT9 kSkin2Declaration[] = {
    BT_ELEMENT(0, FLOAT3, POSITION),        BT_ELEMENT(12, FLOAT1, BLENDWEIGHT),
    BT_ELEMENT(16, D3DCOLOR, BLENDINDICES), BT_ELEMENT(20, FLOAT3, NORMAL),
    BT_ELEMENT(32, FLOAT2, TEXCOORD),       D3DDECL_END()};
constinit const D3DVERTEXELEMENT9 kSkin3Declaration[] = {
    BT_ELEMENT(0, FLOAT3, POSITION),        BT_ELEMENT(12, FLOAT2, BLENDWEIGHT),
    BT_ELEMENT(20, D3DCOLOR, BLENDINDICES), BT_ELEMENT(24, FLOAT3, NORMAL),
    BT_ELEMENT(36, FLOAT2, TEXCOORD),       D3DDECL_END()};
constinit const D3DVERTEXELEMENT9 kSkin4Declaration[] = {
    BT_ELEMENT(0, FLOAT3, POSITION),        BT_ELEMENT(12, FLOAT3, BLENDWEIGHT),
    BT_ELEMENT(24, D3DCOLOR, BLENDINDICES), BT_ELEMENT(28, FLOAT3, NORMAL),
    BT_ELEMENT(40, FLOAT2, TEXCOORD),       D3DDECL_END()};
#undef BT_ELEMENT

// Entries 0-4 by the container's influences, then the pixel shaders of the passes and materials.
constinit const ShaderDescriptor SkinShaderTable[9] = {
    {2, kRigidDeclaration, SkinRigidShaderAsset.stream, SkinRigidShaderAssetSize},
    {2, kSkin1Declaration, SkinBlend1ShaderAsset.stream, SkinBlend1ShaderAssetSize},
    {2, kSkin2Declaration, SkinBlend2ShaderAsset.stream, SkinBlend2ShaderAssetSize},
    {2, kSkin3Declaration, SkinBlend3ShaderAsset.stream, SkinBlend3ShaderAssetSize},
    {2, kSkin4Declaration, SkinBlend4ShaderAsset.stream, SkinBlend4ShaderAssetSize},
    {4, nullptr, SkinShadowShaderAsset.stream, SkinShadowShaderAssetSize},
    {4, nullptr, SkinTexturedShaderAsset.stream, SkinTexturedShaderAssetSize},
    {4, nullptr, SkinPlainShaderAsset.stream, SkinPlainShaderAssetSize},
    {4, nullptr, SkinCaptureShaderAsset.stream, SkinCaptureShaderAssetSize},
};

// Opaque, no fog, clockwise faces culled; stage 0 modulates the texture by the diffuse colour.
// The fog colour is the horizon colour as packed before any setting exists: 0.
StateBlockScript skinScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    0,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_INVSRCALPHA,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_CW,
    1,
    3,
    0,
    D3DTOP_MODULATE,
    D3DTA_DIFFUSE,
    D3DTA_TEXTURE,
    2,
    3,
    0,
    D3DTOP_MODULATE,
    D3DTA_DIFFUSE,
    D3DTA_TEXTURE,
    1,
    1,
    1,
    D3DTOP_DISABLE,
    2,
    1,
    1,
    D3DTOP_DISABLE,
    -1,
};

// Each skinned container of a tree releases its converted mesh and waits for its rebuild.
void ReleaseConverted(SkinFrame* frame) {
    // Siblings are walked in the loop and only children recurse, so the stack grows with the
    // tree's depth, not its width.
    for (; frame; frame = frame->nextSibling) {
        for (SkinMeshContainer* c = frame->meshContainers; c; c = c->nextContainer) {
            // A container without a source mesh could not be converted again, so its draw mesh is
            // left alone.
            if (!c->sourceMesh) continue;
            if (c->drawMesh) c->drawMesh->Release();
            c->drawMesh = nullptr;
            // The state must go back together with the pointer, or the container would count as
            // built with no mesh to draw.
            c->skinBuildState = kSkinNotBuilt;
        }
        ReleaseConverted(frame->firstChild);
    }
}

}  // namespace

C7SkinObject::C7SkinObject() {
    SetName("C7SkinObject");
    stateBlockScript = skinScript;
    shaderTable = SkinShaderTable;
    shaderCount = 9;
    scale = 0.01f;
    // An empty slot is what tells RestoreDeviceObjects to load a texture.
    for (SkinTextureSlot& s : SkinTextureTable.slots) s.texture = nullptr;
}

int C7SkinObject::InitDeviceObjects() {
    C4VertexObject::InitDeviceObjects();
    // The meshes live in device buffers: with no device there is nothing to load them into.
    if (!CurrentApp->device) {
        LogLine("VIRU C7SkinObject::InitDeviceObjects : no device\n");
        return 0;
    }
    FATAL_CHECK(LoadModelFile());
    return 0;
}

int C7SkinObject::RestoreDeviceObjects() {
    C4VertexObject::RestoreDeviceObjects();
    for (int32_t i = 0; i < SkinTextureTable.count; ++i) {
        SkinTextureSlot& s = SkinTextureTable.slots[i];
        // Textures already present are kept, so a repeated restore doesn't load them twice; a slot
        // without source data has nothing to load.
        if (s.texture || !s.source) continue;
        FATAL_CHECK(CreateTextureFromAsset(CurrentApp->device, s.source, s.size, &s.texture, D3DFMT_UNKNOWN));
    }
    return 0;
}

int C7SkinObject::InvalidateDeviceObjects() {
    // Source meshes and frames stay, so the model need not be loaded again after a device reset.
    for (LoadedModel* m = modelList; m; m = m->nextModel) ReleaseConverted(m->rootFrame);
    C4VertexObject::InvalidateDeviceObjects();
    if (clipSequencer) {
        // The clips are destroyed before the sequencer that holds them. A state such as BailOutAI
        // makes a new sequencer when it finds none.
        clipSequencer->DestroyClips();
        delete clipSequencer;
        clipSequencer = nullptr;
    }
    for (int32_t i = 0; i < SkinTextureTable.count; ++i) {
        ReleaseCachedTexture(SkinTextureTable.slots[i].texture);
        // Without this the next restore would take the released texture for a loaded one and skip
        // it.
        SkinTextureTable.slots[i].texture = nullptr;
    }
    return 0;
}

int C7SkinObject::DeleteDeviceObjects() {
    if (currentModel == modelList) currentModel = nullptr;
    DestroyModel(modelList);
    // With the list empty Render returns at once, and a second call has no freed model to reach.
    modelList = nullptr;
    currentModel = nullptr;
    C4VertexObject::DeleteDeviceObjects();
    return 0;
}

void C7SkinObject::Update(float now, float prev) {
    C4VertexObject::Update(now, prev);
    if (clipSequencer) clipSequencer->AdvanceClips(now);
    pointLightColour = D3DXVECTOR4(1, 1, 1, 1);
    const D3DXVECTOR4& sun = CurrentApp->world->sunDirection;
    // The light stands 3 units from the object along sunDirection, then 1 higher: with the object
    // at the origin and the direction (0, 1, 0) it is at (0, 4, 0).
    pointLightPosition = position + 3.0f * D3DXVECTOR3(sun.x, sun.y, sun.z);
    pointLightPosition.y += 1.0f;
}

int C7SkinObject::Render() {
    if (!modelList) return 0;
    // The combined matrices must be brought up to date before drawing, from the local transforms
    // AdvanceAnimation left.
    framemove();
    for (LoadedModel* m = modelList; m; m = m->nextModel) {
        const HRESULT hr = DrawFrameTree(m->rootFrame, nullptr);
        // Any non-zero result stops the drawing, success codes other than S_OK included.
        if (hr) return hr;
    }
    return 0;
}

void C7SkinObject::MaterialHook(SkinMeshContainer*, uint32_t, const char*, D3DXVECTOR4*, D3DXVECTOR4*) {}

// Writes only local transforms, so a new pose shows after the next framemove. A clip sequencer
// takes precedence over a pose blend, and the model's own animation runs only when neither exists.
// That one counts 4800 ticks a second: 0.5 s is tick 2400.
void C7SkinObject::AdvanceAnimation(float time) {
    for (LoadedModel* m = modelList; m; m = m->nextModel) {
        for (SkinFrame* node = m->animationList; node; node = node->nextAnimation) {
            if (!node->targetFrame) continue;
            if (clipSequencer)
                clipSequencer->GetClipPose(&node->targetFrame->localTransform, time, node);
            else if (poseBlend)
                SamplePose(poseBlend, &node->targetFrame->localTransform, node);
            else
                SampleFrameAnimation(node, double(time) * 4800.0);
        }
    }
}

void C7SkinObject::framemove() {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (LoadedModel* m = modelList; m; m = m->nextModel) {
        // The root is reset each time, so animation on the root itself has no effect; the object's
        // place comes from elsewhere.
        D3DXMatrixIdentity(&m->rootFrame->localTransform);
        if (FAILED(UpdateFrameMatrices(m->rootFrame, &identity))) LogLine("VIRU skinobject::framemove\n");
    }
}

// A parent is combined before its children, as each child multiplies its local transform by the
// finished parent matrix: a child moved by 1 under a parent moved by 2 ends at 3. Siblings of the
// frame passed in are not visited.
HRESULT C7SkinObject::UpdateFrameMatrices(SkinFrame* frame, const D3DXMATRIX* parent) {
    D3DXMatrixMultiply(&frame->combinedTransform, &frame->localTransform, parent);
    for (SkinFrame* c = frame->firstChild; c; c = c->nextSibling) {
        const HRESULT hr = UpdateFrameMatrices(c, &frame->combinedTransform);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
