// The skinned object on the device: the GPU's palette skinning against the same skinning done on
// the CPU, the shaders and constants a material chooses, and a draw after a device reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "C3World.h"
#include "sea_frames.h"
#include "skin_fixture.h"

namespace {

constexpr int kFrame = 128;

// Draws a loaded skinned object on the real device into a small square frame and compares the
// pixels or the device's state with what the test works out for itself. Frame updates and renders
// a whole object and keeps the picture; Pose, SkinOnCpu and Project together foretell where the
// body's vertices should land. Pose has to come before the object's update, and SkinOnCpu after
// it, because it reads the bone matrices as they stand.
class SkinDraw : public SkinTest {
   protected:
    void SetUp() override {
        SkinTest::SetUp();
        app->backBufferDesc.Width = kFrame;
        app->backBufferDesc.Height = kFrame;
        aimed.RestoreDeviceObjects();
        // In front of the figure (0.88 tall at scale 0.01), a little above its middle.
        aimed.Look(D3DXVECTOR3(1.2f, 0.6f, -1.6f), D3DXVECTOR3(0, 0.45f, 0));
    }
    std::vector<uint32_t> Frame(C7SkinObject* o, const char* name) {
        o->Update(1, 0.98f);
        // The drawing goes to recorder.real, the device itself, because the pixels have to be read
        // back.
        const std::vector<uint32_t> px =
            seatest::DrawFrame(recorder.real, kFrame, [&] { EXPECT_EQ(o->Render(), 0); });
        seatest::KeepFrame(root, name, px, kFrame, kFrame);
        return px;
    }
    // A pose the rest matrices do not have: a leg kicked forward, an arm raised, the head turned.
    static void Pose(C7SkinObject* o) {
        SkinFrame* root = o->currentModel->rootFrame;
        auto turn = [&](const char* name, float angle) {
            SkinFrame* f = C7SkinObject::FindFrameByName(root, name);
            // ASSERT_NE leaves the lambda alone, not Pose: a missing bone fails the test and is
            // not dereferenced, and the other turns are still made.
            ASSERT_NE(f, nullptr) << name;
            D3DXMATRIX r;
            D3DXMatrixRotationZ(&r, angle);
            // Row vectors meet the left matrix first, so the bone turns about its own origin and
            // is then placed as before. The other order would also swing the joint itself around
            // its parent.
            f->localTransform = r * f->localTransform;
        };
        turn("BN_Momo", 0.7f);
        turn("BN_NinoUde", -1.1f);
        turn("BN_Atama", 0.5f);
    }
    // Where a model-space point lands on the frame, through y-z exchange, world, view, projection.
    D3DXVECTOR3 Project(const C7SkinObject* o, D3DXVECTOR3 p) const {
        // p is a copy, so the exchange does not reach the caller's vertex.
        std::swap(p.y, p.z);
        D3DXMATRIX wvp = o->world * aimed.view * aimed.projection;
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &wvp);
        // Projected coordinates run from -1 to 1 with y upwards, pixels from 0 to 128 with y
        // downwards. The centre (0, 0) lands on (64, 64) and the corner (1, 1) on (128, 0).
        return D3DXVECTOR3((ndc.x + 1) * 0.5f * kFrame, (1 - ndc.y) * 0.5f * kFrame, ndc.z);
    }
    static SkinMeshContainer* Body(C7SkinObject* o) {
        // The mesh hangs on the first child of the frame called Body, not on that frame itself.
        // The chain has no null checks, so a model without this layout cannot be used here.
        return C7SkinObject::FindFrameByName(o->currentModel->rootFrame, "Body")->firstChild->meshContainers;
    }
    // The body's vertices skinned on the CPU from the loaded mesh and its influences.
    static std::vector<D3DXVECTOR3> SkinOnCpu(SkinMeshContainer* body) {
        const DWORD n = body->sourceMesh->GetNumVertices();
        std::vector<D3DXVECTOR3> rest(n), out(n, D3DXVECTOR3(0, 0, 0));
        void* data = nullptr;
        EXPECT_EQ(body->sourceMesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        // The stride comes from the mesh's own vertex format. The position is its first element,
        // three floats, hence the 12 bytes copied from the start of each vertex.
        const UINT stride = D3DXGetFVFVertexSize(body->sourceMesh->GetFVF());
        for (DWORD v = 0; v < n; ++v)
            std::memcpy(&rest[v], static_cast<uint8_t*>(data) + size_t(v) * stride, 12);
        body->sourceMesh->UnlockVertexBuffer();
        // The influences are stored by bone and not by vertex, so each pass adds one bone's share
        // to the vertices it moves, and a vertex is complete once the loop has ended.
        for (DWORD b = 0; b < body->skinInfo->GetNumBones(); ++b) {
            const DWORD count = body->skinInfo->GetNumBoneInfluences(b);
            std::vector<DWORD> vertices(count);
            std::vector<float> weights(count);
            body->skinInfo->GetBoneInfluence(b, vertices.data(), weights.data());
            // The offset takes a rest position into the bone's space and the bone's matrix carries
            // it to the pose; swapping the factors would give another transform.
            const D3DXMATRIX m = body->boneOffsets[b] * *body->boneMatrices[b];
            for (DWORD i = 0; i < count; ++i) {
                D3DXVECTOR3 t;
                D3DXVec3TransformCoord(&t, &rest[vertices[i]], &m);
                // A vertex that two bones place at x = 1 and x = 2 with weights 0.7 and 0.3 ends
                // at 0.7 + 0.6 = 1.3. The sum starts from zero, so a vertex without influences
                // would stay at the origin.
                out[vertices[i]] += t * weights[i];
            }
        }
        return out;
    }
};

TEST_F(SkinDraw, the_gpu_skins_the_body_where_the_cpu_puts_its_vertices) {
    C7SkinObject* o = Loaded();
    Pose(o);
    o->Update(1, 0.98f);
    // Both calls come before SkinOnCpu, so the CPU and the draw below work from the same bone
    // matrices.
    o->framemove();
    SkinMeshContainer* body = Body(o);
    const std::vector<D3DXVECTOR3> skinned = SkinOnCpu(body);
    // The body alone: the rigid parts would cover pixels the body leaves.
    const std::vector<uint32_t> px = seatest::DrawFrame(recorder.real, kFrame, [&] {
        // DrawMeshPart is called without Render around it, so the constants for the object as a
        // whole have to be set here first.
        o->SetObjectShaderConstants();
        EXPECT_EQ(o->DrawMeshPart(body, &body->boneOffsets[0], "Body"), S_OK);
    });
    seatest::KeepFrame(root, "skin_body_cpu_gpu.png", px, kFrame, kFrame);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    int inside = 0, covered = 0;
    for (const D3DXVECTOR3& v : skinned) {
        const D3DXVECTOR3 s = Project(o, v);
        // The bounds take in vertices outside the frame too, as they are updated before the skip
        // below, so the whole figure must fit in the picture for the comparison at the end to
        // hold.
        minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
        const int x = int(s.x), y = int(s.y);
        // Leaves a border of one pixel, so that the 3 by 3 search around the vertex stays inside
        // the buffer.
        if (x < 1 || y < 1 || x >= kFrame - 1 || y >= kFrame - 1) continue;
        ++inside;
        // A vertex on the surface has a lit face in its pixel or the next one.
        bool lit = false;
        // The mask drops alpha, so a pixel counts as drawn when it has any colour. A vertex on the
        // far side passes as well, since the near side of the body covers its pixel.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) lit |= (px[size_t(y + dy) * kFrame + x + dx] & 0xFFFFFF) != 0;
        covered += lit;
    }
    // Without a least number of vertices in view, the share tested next could hold for an empty
    // picture.
    ASSERT_GT(inside, 2000);
    EXPECT_GE(covered, inside * 99 / 100) << covered << " of " << inside;
    // And the drawn body spans what the CPU's vertices span, to a pixel or so.
    int gMinX = kFrame, gMaxX = -1, gMinY = kFrame, gMaxY = -1;
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kFrame; ++x)
            if (px[size_t(y) * kFrame + x] & 0xFFFFFF)
                gMinX = std::min(gMinX, x), gMaxX = std::max(gMaxX, x), gMinY = std::min(gMinY, y),
                gMaxY = std::max(gMaxY, y);
    // Pixel indices are whole numbers and the vertices fall between them, so an edge can differ by
    // about a pixel even when both sides agree.
    EXPECT_NEAR(gMinX, minX, 1.5f);
    EXPECT_NEAR(gMaxX, maxX, 1.5f);
    EXPECT_NEAR(gMinY, minY, 1.5f);
    EXPECT_NEAR(gMaxY, maxY, 1.5f);
}

TEST_F(SkinDraw, the_whole_model_draws_lit_and_shows_the_same_after_a_device_reset) {
    C7SkinObject* o = Loaded();
    const std::vector<uint32_t> before = Frame(o, "skin_model.png");
    int lit = 0;
    for (uint32_t c : before) lit += (c & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 600);

    // A reset releases the converted body and the textures; the first draw after it rebuilds.
    app->world->InvalidateDeviceObjects();
    // The container is fetched after the release and used again after the restore: the reset drops
    // its converted mesh, not the container or the loaded mesh in it.
    SkinMeshContainer* body = Body(o);
    EXPECT_EQ(body->drawMesh, nullptr);
    EXPECT_EQ(body->skinBuildState, kSkinNotBuilt);
    for (int32_t i = 0; i < SkinTextureTable.count; ++i)
        EXPECT_EQ(SkinTextureTable.slots[i].texture, nullptr);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    for (int32_t i = 0; i < SkinTextureTable.count; ++i)
        EXPECT_NE(SkinTextureTable.slots[i].texture, nullptr);
    const std::vector<uint32_t> after = Frame(o, "skin_model_after_reset.png");
    EXPECT_NE(body->drawMesh, nullptr);
    EXPECT_EQ(body->skinBuildState, kSkinBuilt);
    int differ = 0;
    for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
    // Both frames are drawn after the same Update values, so the pictures must match pixel for
    // pixel and no tolerance is needed.
    EXPECT_EQ(differ, 0);
}

TEST_F(SkinDraw, without_a_noise_volume_or_shadow_map_stages_two_and_one_are_left_unbound) {
    C7SkinObject* o = Loaded();
    o->Update(1, 0.98f);
    IDirect3DDevice9* dev = recorder.real;
    IDirect3DTexture9* stale = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &stale, nullptr), D3D_OK);
    // The same texture goes on both stages, so a stage that the draw clears can be told from one
    // that it leaves alone.
    dev->SetTexture(1, stale);
    dev->SetTexture(2, stale);
    SkinMeshContainer* body = Body(o);
    seatest::DrawFrame(dev, kFrame,
                       [&] { EXPECT_EQ(o->DrawMeshPart(body, &body->boneOffsets[0], "Body"), S_OK); });
    IDirect3DBaseTexture9* bound = nullptr;
    dev->GetTexture(2, &bound);
    EXPECT_EQ(bound, nullptr) << "the noise stage is unbound";
    // GetTexture adds a reference to what it returns, which has to be given back or the texture
    // would never be freed.
    if (bound) bound->Release();
    dev->GetTexture(1, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(stale)) << "no shadow map: stage 1 is not touched";
    if (bound) bound->Release();
    // The device holds its own reference to a bound texture, so the stage is cleared before the
    // test lets go of it.
    dev->SetTexture(1, nullptr);
    stale->Release();
}

// What a shadow map hands the drawing, through the hooks its own file fills.
struct ShadowStandIn {
    IDirect3DTexture9* texture = nullptr;
    D3DXMATRIX modelMVP, modelTex;
};
ShadowStandIn* shadowStandIn = nullptr;

TEST_F(SkinDraw, an_attached_shadow_map_gives_stage_one_its_texture_and_the_shadow_matrices) {
    C7SkinObject* o = Loaded();
    o->Update(1, 0.98f);
    IDirect3DDevice9* dev = recorder.real;
    ShadowStandIn stand;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &stand.texture, nullptr),
              D3D_OK);
    // A translation and a scaling cannot be taken for each other, so the check would notice
    // matrices sent to the wrong registers.
    D3DXMatrixTranslation(&stand.modelMVP, 1, 2, 3);
    D3DXMatrixScaling(&stand.modelTex, 4, 5, 6);
    shadowStandIn = &stand;
    ShadowMapHooks.texture = [](C7ShadowMap*) { return shadowStandIn->texture; };
    ShadowMapHooks.modelMVP = [](C7ShadowMap*) -> const D3DXMATRIX* { return &shadowStandIn->modelMVP; };
    ShadowMapHooks.modelTex = [](C7ShadowMap*) -> const D3DXMATRIX* { return &shadowStandIn->modelTex; };
    // The hooks here ignore the pointer they are handed; it has to be non-null for the object to
    // count as having a shadow map. It is not a real C7ShadowMap and must not be read as one.
    o->shadowMap = reinterpret_cast<C7ShadowMap*>(&stand);
    SkinMeshContainer* body = Body(o);
    o->SetObjectShaderConstants();
    o->SetMaterialShaders(body, 0, "Body");
    IDirect3DBaseTexture9* bound = nullptr;
    dev->GetTexture(1, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(stand.texture));
    if (bound) bound->Release();
    D3DXVECTOR4 c0;
    dev->GetPixelShaderConstantF(0, &c0.x, 1);
    EXPECT_EQ(c0.z, 1.0f);
    D3DXMATRIX mvp, tex;
    // Each matrix fills four registers, 20 to 23 and 16 to 19. They are read back as they lie and
    // compared directly, so the matrices are expected to arrive without being transposed.
    dev->GetVertexShaderConstantF(20, &mvp.m[0][0], 4);
    dev->GetVertexShaderConstantF(16, &tex.m[0][0], 4);
    EXPECT_EQ(mvp, stand.modelMVP);
    EXPECT_EQ(tex, stand.modelTex);
    o->shadowMap = nullptr;
    dev->SetTexture(1, nullptr);
    stand.texture->Release();
    shadowStandIn = nullptr;
}

TEST_F(SkinDraw, a_material_chooses_its_pixel_shader_and_emissive_by_texture_and_pass) {
    C7SkinObject* o = Loaded();
    o->Update(1, 0.98f);
    SkinMeshContainer* body = Body(o);
    IDirect3DDevice9* dev = recorder.real;
    auto pixelShader = [&] {
        IDirect3DPixelShader9* ps = nullptr;
        dev->GetPixelShader(&ps);
        // The reference is given back at once because the pointer is merely compared as a number,
        // in the form in which the object keeps its shaders.
        if (ps) ps->Release();
        return reinterpret_cast<intptr_t>(ps);
    };
    auto vertexConstant = [&](UINT r) {
        D3DXVECTOR4 v;
        dev->GetVertexShaderConstantF(r, &v.x, 1);
        return v;
    };
    auto pixelConstant = [&](UINT r) {
        D3DXVECTOR4 v;
        dev->GetPixelShaderConstantF(r, &v.x, 1);
        return v;
    };
    struct Case {
        uint32_t material;
        int32_t shadowPass, capturePass, clipMode;
        // An index into the object's shaders. Outside the capture pass the untextured material
        // takes 7 and the textured one 6, or 5 in the shadow pass; the capture pass takes 8 for
        // either material, and clipMode 1 or 2 gives a clip of -1 or 1.
        int pixel;
        float textured, clip;
    } cases[] = {
        {0, 0, 0, 0, 7, 0, 0},  {1, 0, 0, 0, 6, 1, 0}, {1, 1, 0, 0, 5, 1, 0},
        {0, 0, 1, 1, 8, 0, -1}, {1, 0, 1, 2, 8, 1, 1},
    };
    for (const Case& c : cases) {
        // The same object serves all the cases, so the three switches are set each time and none
        // carries over.
        o->shadowPass = c.shadowPass;
        o->capturePass = c.capturePass;
        o->clipMode = c.clipMode;
        o->SetMaterialShaders(body, c.material, "Body");
        EXPECT_EQ(pixelShader(), o->shaders[c.pixel]) << c.material << c.pixel;
        const D3DXVECTOR4 c0 = pixelConstant(0), c11 = vertexConstant(11);
        EXPECT_EQ(c0, D3DXVECTOR4(0, c.textured, 0, c.clip)) << c.material << c.pixel;
        const D3DCOLORVALUE& e = body->materials[c.material].Emissive;
        // A textured material gets a fixed grey in place of its own emissive colour, which is used
        // when there is no texture.
        EXPECT_EQ(c11, c.textured ? D3DXVECTOR4(0.3f, 0.3f, 0.3f, 1) : D3DXVECTOR4(e.r, e.g, e.b, e.a));
        EXPECT_EQ(vertexConstant(10).x, body->materials[c.material].Diffuse.r);
    }
    // The capture pass leaves the shadow colour and the tap offsets as they were.
    const D3DXVECTOR4 marker(9, 8, 7, 6);
    dev->SetPixelShaderConstantF(1, &marker.x, 1);
    dev->SetPixelShaderConstantF(2, &marker.x, 1);
    o->capturePass = 1;
    o->SetObjectShaderConstants();
    EXPECT_EQ(pixelConstant(1), marker);
    EXPECT_EQ(pixelConstant(2), marker);
    o->capturePass = 0;
    o->SetObjectShaderConstants();
    // Leaving the capture pass overwrites the marker, which shows that the two checks above could
    // have failed.
    EXPECT_EQ(pixelConstant(1), D3DXVECTOR4(0.003125f, -0.003125f, 0, 0));
    o->shadowPass = 0;
}

}  // namespace
