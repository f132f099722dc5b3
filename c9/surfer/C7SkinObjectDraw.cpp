// The skinned object's drawing: the frame tree's meshes with palette skinning or the frame matrix,
// the per-draw constants, and the shaders chosen by pass and material.
#include "C3Camera.h"
#include "C3World.h"
#include "C7SkinObject.h"
#include "C8MenuData.h"
#include "C8NoiseVolume.h"
#include "CParameter.h"
#include "Log.h"
#include "SkinTextureTable.h"

namespace {

// Indexes into the shaders array. Entries 0 to 4 are the vertex shaders SetMaterialShaders picks
// by influence count, so the pixel shaders start at 5.
enum ShaderEntry { kShadowPixel = 5, kTexturedPixel = 6, kPlainPixel = 7, kCapturePixel = 8 };

// Unpacks a colour with alpha in the top byte to r, g, b, a between 0 and 1: 0xFF804000 gives
// about (0.502, 0.251, 0, 1).
D3DXVECTOR4 ColourOf(uint32_t argb) {
    return D3DXVECTOR4(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                       float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}

// Null without a volume, which makes the SetTexture call in DrawMeshPart clear stage 2.
IDirect3DBaseTexture9* NoiseTexture(C8NoiseVolume* volume) {
    return volume ? volume->volume : nullptr;
}

D3DXVECTOR4 Vector(const D3DCOLORVALUE& c) { return D3DXVECTOR4(c.r, c.g, c.b, c.a); }

}  // namespace

// Draws depth first and stops at the first failure. A frame's meshes get the name handed down from
// above; the frame's own name goes to its children.
HRESULT C7SkinObject::DrawFrameTree(SkinFrame* frame, const char* name) {
    IDirect3DDevice9* device = CurrentApp->device;
    if (frame->meshContainers) {
        const HRESULT hr = device->SetTransform(D3DTS_WORLD, &frame->combinedTransform);
        if (FAILED(hr)) return hr;
    }
    for (SkinMeshContainer* c = frame->meshContainers; c; c = c->nextContainer) {
        const HRESULT hr = DrawMeshPart(c, &frame->combinedTransform, name);
        if (FAILED(hr)) return hr;
    }
    // An unnamed frame passes on the name it was given, so its children get that of the nearest
    // named ancestor.
    const char* inherited = frame->frameName ? frame->frameName : name;
    for (SkinFrame* child = frame->firstChild; child; child = child->nextSibling) {
        const HRESULT hr = DrawFrameTree(child, inherited);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// A container with a sourceMesh is skinned and draws one call per bone group with its own matrix
// palette; one without is rigid and uses frameMatrix. Either way the object constants go up first,
// then those of each material.
HRESULT C7SkinObject::DrawMeshPart(SkinMeshContainer* c, const D3DXMATRIX* frameMatrix, const char* name) {
    IDirect3DDevice9* device = CurrentApp->device;
    // Rebuild before taking the buffers: a reset released the converted mesh.
    if (c->sourceMesh && c->skinBuildState != skinBuildValue) FATAL_CHECK(BuildSkinnedMesh(c));
    if (!c->drawMesh) return S_OK;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    c->drawMesh->GetVertexBuffer(&vertices);
    c->drawMesh->GetIndexBuffer(&indices);
    FATAL_CHECK(device->SetStreamSource(0, vertices, 0, D3DXGetFVFVertexSize(c->drawMesh->GetFVF())));
    FATAL_CHECK(device->SetIndices(indices));
    // The getters each added a reference and the device now holds its own; without these releases
    // every draw would leak one.
    if (vertices) vertices->Release();
    if (indices) indices->Release();

    device->SetTexture(2, NoiseTexture(noiseVolume));
    SetObjectShaderConstants();
    CurrentApp->world->sbServer->SetSB(stateBlock);

    DWORD passes = 0;
    if (c->sourceMesh) {
        const auto* groups =
            c->boneCombinations
                ? static_cast<const D3DXBONECOMBINATION*>(c->boneCombinations->GetBufferPointer())
                : nullptr;
        for (uint32_t g = 0; groups && g < c->groupCount; ++g) {
            // BoneId maps palette slot i to a bone of the mesh. 0xFFFFFFFF marks a slot the group
            // does not use, so its registers are left as they are.
            for (uint32_t i = 0; i < c->paletteSize; ++i) {
                const DWORD b = groups[g].BoneId[i];
                if (b == 0xFFFFFFFF) continue;
                D3DXMATRIX m, t;
                // Vectors are rows here: the offset first takes a vertex from mesh space to bone
                // space, then the bone's combined matrix poses it. Swapping the factors breaks the
                // skinning.
                D3DXMatrixMultiply(&m, &c->boneOffsets[b], c->boneMatrices[b]);
                D3DXMatrixTranspose(&t, &m);
                // Three registers per slot from c24 on: slot 2 fills c30 to c32. The fourth
                // transposed row is 0, 0, 0, 1 for an affine matrix and is left out.
                FATAL_CHECK(device->SetVertexShaderConstantF(24 + 3 * i, &t.m[0][0], 3));
            }
            // The group's attribute number is its material index.
            SetMaterialShaders(c, groups[g].AttribId, name);
            FATAL_CHECK(device->ValidateDevice(&passes));
            // FaceStart counts triangles but the call wants an index position: face 10 starts at
            // index 30.
            FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, groups[g].VertexStart,
                                                     groups[g].VertexCount, groups[g].FaceStart * 3,
                                                     groups[g].FaceCount));
        }
        return S_OK;
    }
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, frameMatrix);
    // The rigid path puts its matrix in c81 to c84 in place of a palette.
    device->SetVertexShaderConstantF(81, &t.m[0][0], 4);
    for (uint32_t i = 0; i < c->groupCount; ++i) {
        SetMaterialShaders(c, i, name);
        FATAL_CHECK(device->ValidateDevice(&passes));
        FATAL_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, c->drawMesh->GetNumVertices(), 0,
                                                 c->drawMesh->GetNumFaces()));
    }
    return S_OK;
}

// Uploads what does not depend on the material. worldViewProjT goes up as stored, while world is
// transposed here first.
void C7SkinObject::SetObjectShaderConstants() {
    IDirect3DDevice9* device = CurrentApp->device;
    device->SetVertexShaderConstantF(0, &worldViewProjT.m[0][0], 4);
    D3DXMATRIX worldTransposed;
    D3DXMatrixTranspose(&worldTransposed, &world);
    device->SetVertexShaderConstantF(4, &worldTransposed.m[0][0], 4);
    if (shadowMap) {
        if (ShadowMapHooks.modelMVP)
            device->SetVertexShaderConstantF(20, &ShadowMapHooks.modelMVP(shadowMap)->m[0][0], 4);
        if (ShadowMapHooks.modelTex)
            device->SetVertexShaderConstantF(16, &ShadowMapHooks.modelTex(shadowMap)->m[0][0], 4);
    }
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    const D3DXVECTOR4 eye4(eye.x, eye.y, eye.z, 1);
    device->SetVertexShaderConstantF(8, &eye4.x, 1);
    const D3DXVECTOR4& sun = CurrentApp->world->sunDirection;
    // The stored direction is turned round to point at the sun and normalized: (0, -2, 0) becomes
    // (0, 1, 0).
    D3DXVECTOR3 toSun(-sun.x, -sun.y, -sun.z);
    D3DXVec3Normalize(&toSun, &toSun);
    const D3DXVECTOR4 light(toSun.x, toSun.y, toSun.z, 1);
    device->SetVertexShaderConstantF(9, &light.x, 1);
    const D3DXVECTOR4 scaleRow(scale, 0, 0, 0);
    device->SetVertexShaderConstantF(15, &scaleRow.x, 1);
    device->SetVertexShaderConstantF(14, &pointLightColour.x, 1);
    const D3DXVECTOR4 point(pointLightPosition.x, pointLightPosition.y, pointLightPosition.z, 1);
    device->SetVertexShaderConstantF(13, &point.x, 1);
    // The capture pass leaves pixel c1 and c2 untouched.
    if (!capturePass) {
        D3DXVECTOR4 shadow = ColourOf(GetSetting(SettingId::SurferSelfShadowColor));
        // The intensity setting replaces the alpha that came with the colour: 128 gives about
        // 0.502.
        shadow.w = float(GetSetting(SettingId::SurferSelfShadowInten)) / 255.0f;
        device->SetPixelShaderConstantF(2, &shadow.x, 1);
        const D3DXVECTOR4 taps(0.003125f, -0.003125f, 0, 0);
        device->SetPixelShaderConstantF(1, &taps.x, 1);
    }
}

void C7SkinObject::SetMaterialShaders(SkinMeshContainer* c, uint32_t i, const char* name) {
    IDirect3DDevice9* device = CurrentApp->device;
    // An attribute beyond the material list draws with the last material.
    if (i >= c->materialCount) i = c->materialCount ? c->materialCount - 1 : 0;
    // A reference has three forms: below kNoTexture it is a SkinTextureTable slot, equal to it
    // means no texture, and above it is a texture pointer.
    const uintptr_t r = c->textureRefs ? c->textureRefs[i] : kNoTexture;
    IDirect3DTexture9* texture = nullptr;
    const float textured = r == kNoTexture ? 0.0f : 1.0f;
    if (r < kNoTexture)
        texture = int32_t(r) < SkinTextureTable.count ? SkinTextureTable.slots[r].texture : nullptr;
    else if (r > kNoTexture)
        texture = reinterpret_cast<IDirect3DTexture9*>(r);
    device->SetTexture(0, texture);

    // Needs at least one material, which LoadMesh gives each container it links, a grey default if
    // the file has none.
    const D3DMATERIAL9& m = c->materials[i];
    const D3DXVECTOR4 diffuse = Vector(m.Diffuse);
    const D3DXVECTOR4 emissive = textured != 0.0f ? D3DXVECTOR4(0.3f, 0.3f, 0.3f, 1) : Vector(m.Emissive);
    const D3DXVECTOR4 specular = Vector(m.Specular) * (1.0f / 3.0f);
    device->SetVertexShaderConstantF(10, &diffuse.x, 1);
    device->SetVertexShaderConstantF(11, &emissive.x, 1);
    device->SetVertexShaderConstantF(12, &specular.x, 1);

    D3DXVECTOR4 c0(0, textured, 0, 0), c7(0, 0, 0, 0);
    IDirect3DTexture9* shadowTexture =
        shadowMap && ShadowMapHooks.texture ? ShadowMapHooks.texture(shadowMap) : nullptr;
    if (shadowMap) {
        device->SetTexture(1, shadowTexture);
        c0.z = 1;
    }
    // The hook runs after c10 to c12 are set, so it can replace them on the device, and before the
    // pixel constants go up, so its edits of c0 and c7 count. c0.w is the exception: clipMode
    // overwrites it next.
    MaterialHook(c, i, name, &c0, &c7);
    c0.w = clipMode == 1 ? -1.0f : clipMode == 2 ? 1.0f : 0.0f;
    device->SetPixelShaderConstantF(0, &c0.x, 1);
    device->SetPixelShaderConstantF(7, &c7.x, 1);

    // The shadow pass wins over the capture pass, and both win over the material. The last choice
    // tests the resolved pointer, so a slot without a created texture draws with kPlainPixel.
    const int pixel = shadowPass    ? kShadowPixel
                      : capturePass ? kCapturePixel
                      : texture     ? kTexturedPixel
                                    : kPlainPixel;
    // One index picks both the vertex shader and the declaration, which keeps the two matched. A
    // count outside 0 to 4 falls back to entry 0.
    const int vertex = c->influences >= 0 && c->influences <= 4 ? c->influences : 0;
    CurrentApp->world->vsServer->SetShaders(shaders[vertex], shaders[pixel], declarations[vertex]);
}
