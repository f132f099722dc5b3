// The shadow map: the sun's view of its object, the caster's depth in the map where its shadow
// falls on the water, the targets put back, culling, the missing object, and the binding.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <string>

#include "capture_fixture.h"

namespace {

// A horizontal square of side 0.2 at height 0.5 above its origin; in the shadow pass it writes
// z/w into red as the skinned object's shadow shader does. Counts its shadow-pass draws.
class SquareCaster : public C4VertexObject {
   public:
    static constexpr float kHeight = 0.5f;
    int RestoreDeviceObjects() override {
        IDirect3DDevice9* d = CurrentApp->device;
        static const char vs[] =
            "vs_1_1\ndcl_position v0\ndef c4, 1.0, 0.0, 0.0, 0.0\nm4x4 r0, v0, c0\nmov oPos, r0\n"
            "rcp r1.x, r0.w\nmul oT0.z, r0.z, r1.x\nmov oT0.xyw, c4.y\nmov oFog, c4.x\n";
        static const char ps[] = "ps_2_0\ndef c20, 1.0, 1.0, 1.0, 1.0\ndcl t0.xyz\nmov r0, c20\n"
                                 "mov r0.x, t0.z\nmov oC0, r0\n";
        ID3DXBuffer *code = nullptr, *errors = nullptr;
        if (D3DXAssembleShader(vs, sizeof vs - 1, nullptr, nullptr, 0, &code, &errors) != D3D_OK) return E_FAIL;
        d->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader);
        code->Release();
        if (D3DXAssembleShader(ps, sizeof ps - 1, nullptr, nullptr, 0, &code, &errors) != D3D_OK) return E_FAIL;
        d->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixelShader);
        code->Release();
        const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        d->CreateVertexDeclaration(decl, &declaration);
        const float h = 0.1f, y = kHeight;
        const float square[] = {-h, y, -h, -h, y, h, h, y, -h, h, y, h};
        void* bytes = nullptr;
        if (d->CreateVertexBuffer(sizeof square, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr) != D3D_OK ||
            vertices->Lock(0, 0, &bytes, 0) != D3D_OK)
            return E_FAIL;
        std::memcpy(bytes, square, sizeof square);
        vertices->Unlock();
        return C4VertexObject::RestoreDeviceObjects();
    }
    int InvalidateDeviceObjects() override {
        for (IUnknown* u : {static_cast<IUnknown*>(vertexShader), static_cast<IUnknown*>(pixelShader),
                            static_cast<IUnknown*>(declaration), static_cast<IUnknown*>(vertices)})
            if (u) u->Release();
        vertexShader = nullptr, pixelShader = nullptr, declaration = nullptr, vertices = nullptr;
        return C4VertexObject::InvalidateDeviceObjects();
    }
    int Render() override {
        if (!shadowPass) return 0;
        ++shadowDraws;
        IDirect3DDevice9* d = CurrentApp->device;
        d->SetVertexShader(vertexShader);
        d->SetPixelShader(pixelShader);
        d->SetVertexDeclaration(declaration);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetVertexShaderConstantF(0, &worldViewProjT.m[0][0], 4);
        d->SetStreamSource(0, vertices, 0, 12);
        d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        return 0;
    }
    void Place(const D3DXVECTOR3& at) {
        position = at;
        D3DXMatrixTranslation(&world, at.x, at.y, at.z);
        flags &= ~culled;
    }
    int shadowDraws = 0;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
};

// A model-space point through a transposed matrix: (x, y, z, w).
D3DXVECTOR4 Through(const D3DXMATRIX& transposed, const D3DXVECTOR3& p) {
    // Row r of the transposed matrix is column r of the matrix.
    const D3DXMATRIX& t = transposed;
    auto row = [&](int r) { return p.x * t.m[r][0] + p.y * t.m[r][1] + p.z * t.m[r][2] + t.m[r][3]; };
    return D3DXVECTOR4(row(0), row(1), row(2), row(3));
}

class ShadowMapTest : public CaptureTest {
   protected:
    void Bring2(C4VertexObject* object) {
        map = Make<C7ShadowMap>();
        map->SetShadowedObject(object);
        Bring();
    }
    C7ShadowMap* map = nullptr;
};

TEST_F(ShadowMapTest, the_light_eye_stands_back_from_the_object_against_the_default_sun) {
    const D3DXVECTOR3 p(1, 0.3f, 2);
    D3DXMATRIX view, projection;
    C7ShadowMap::LightMatrices(p, app->world->sunDirection, &view, &projection);
    D3DXVECTOR3 eye = p + D3DXVECTOR3(0, 0.75f, -1.2990381f), inView, target;
    D3DXVec3TransformCoord(&inView, &eye, &view);
    D3DXVec3TransformCoord(&target, &p, &view);
    EXPECT_NEAR(D3DXVec3Length(&inView), 0.0f, 1e-5f) << "the eye is at P + (0, 0.75, -1.299)";
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, 1.5f, 1e-5f);
    // The box is 3 wide, high and deep from the eye.
    D3DXVECTOR3 corner(1.5f, 1.5f, 3.0f), clip;
    D3DXVec3TransformCoord(&clip, &corner, &projection);
    EXPECT_NEAR(clip.x, 1.0f, 1e-5f);
    EXPECT_NEAR(clip.y, 1.0f, 1e-5f);
    EXPECT_NEAR(clip.z, 1.0f, 1e-5f);
}

// The square's shadow on the water lies on the same map texel as the square along the sun's
// ray; there the map holds the square's depth, nearer the light than the water by more than
// the overlay's 0.01, and beside it the map stays white. Targets and viewport are put back.
TEST_F(ShadowMapTest, the_map_holds_the_casters_depth_where_its_shadow_falls_on_the_water) {
    auto* caster = Make<SquareCaster>();
    Bring2(caster);
    const D3DXVECTOR3 p(1, 0, 2);
    caster->Place(p);
    caster->SetMatrices(&aimed.view, &aimed.projection);
    const D3DXMATRIX cameraMatrix = caster->worldViewProjT;
    map->Update(0, 0);
    EXPECT_EQ(map->flags & C3Object::culled, 0u);

    IDirect3DDevice9* dev = recorder.real;
    const D3DVIEWPORT9 part{4, 4, 32, 24, 0, 1};
    ASSERT_EQ(dev->SetViewport(&part), D3D_OK);
    const capturetest::Bound before(dev);
    EXPECT_EQ(map->PreRender(), 0);
    const capturetest::Bound after(dev);
    EXPECT_TRUE(before == after) << "render target 0, depth surface and viewport put back";
    EXPECT_EQ(caster->shadowDraws, 1);
    EXPECT_EQ(caster->shadowPass, 0);
    EXPECT_EQ(caster->worldViewProjT, cameraMatrix) << "the caster's own matrices are restored";

    // The square's centre (model space) and its shadow on the water plane y = 0 along L.
    const D3DXVECTOR3 q(0, SquareCaster::kHeight, 0);
    const D3DXVECTOR3 w = q + (SquareCaster::kHeight / 0.5f) * D3DXVECTOR3(0, -0.5f, 0.8660254f);
    const D3DXVECTOR4 tq = Through(map->m_matShadowModelTex, q), tw = Through(map->m_matShadowModelTex, w);
    EXPECT_NEAR(tq.x / tq.w, tw.x / tw.w, 1e-4f);
    EXPECT_NEAR(tq.y / tq.w, tw.y / tw.w, 1e-4f);
    const D3DXVECTOR4 cq = Through(map->m_matShadowModelMVP, q), cw = Through(map->m_matShadowModelMVP, w);
    const float depthQ = cq.z / cq.w, depthW = cw.z / cw.w;
    EXPECT_NEAR(depthQ, 1.25f / 3.0f, 1e-4f);
    EXPECT_NEAR(depthW, 2.25f / 3.0f, 1e-4f);
    // The tex matrix is the MVP followed by the clip-to-texture mapping.
    EXPECT_NEAR(tq.x / tq.w, 0.5f * cq.x / cq.w + 0.5f, 1e-5f);
    EXPECT_NEAR(tq.y / tq.w, -0.5f * cq.y / cq.w + 0.5f, 1e-5f);

    D3DSURFACE_DESC desc;
    ASSERT_EQ(map->shadowSurface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 512u);
    ASSERT_EQ(desc.Format, D3DFMT_R32F);
    const std::vector<float> texels = Read<float>(map->shadowSurface, D3DFMT_R32F);
    ASSERT_EQ(texels.size(), 512u * 512u);
    auto at = [&](float u, float v) {
        return texels[size_t(std::floor(v * 512)) * 512 + size_t(std::floor(u * 512))];
    };
    const float u = tw.x / tw.w, v = tw.y / tw.w;
    EXPECT_NEAR(at(u, v), depthQ, 1e-3f) << "the caster's depth where its shadow lands";
    EXPECT_LE(at(u, v), depthW - 0.01f) << "the water there is shadowed";
    EXPECT_EQ(at(u + 0.1f, v), 1.0f) << "the cleared map beside the square";
    EXPECT_EQ(at(u, v - 0.1f), 1.0f);
}

TEST_F(ShadowMapTest, a_culled_object_leaves_the_map_and_its_matrices_as_they_were) {
    auto* caster = Make<SquareCaster>();
    Bring2(caster);
    caster->Place(D3DXVECTOR3(0, 0, 0));
    map->Update(0, 0);
    ASSERT_EQ(map->PreRender(), 0);
    const D3DXMATRIX mvp = map->m_matShadowModelMVP, tex = map->m_matShadowModelTex;
    caster->Place(D3DXVECTOR3(3, 0, 1));
    caster->flags |= C3Object::culled;
    map->Update(1, 0);
    EXPECT_NE(map->flags & C3Object::culled, 0u);
    EXPECT_EQ(map->PreRender(), 0);
    EXPECT_EQ(caster->shadowDraws, 1);
    EXPECT_EQ(map->m_matShadowModelMVP, mvp);
    EXPECT_EQ(map->m_matShadowModelTex, tex);
    // Seen again, the map follows the object.
    caster->flags &= ~C3Object::culled;
    map->Update(2, 1);
    ASSERT_EQ(map->PreRender(), 0);
    EXPECT_EQ(caster->shadowDraws, 2);
    EXPECT_NE(map->m_matShadowModelMVP, mvp);
}

TEST_F(ShadowMapTest, without_an_object_the_map_logs_each_frame_and_draws_nothing) {
    auto* caster = Make<SquareCaster>();
    Bring2(caster);
    caster->Place(D3DXVECTOR3(0, 0, 0));
    map->Update(0, 0);
    // Detached after a frame in view: the map is not culled and has nothing to draw.
    map->SetShadowedObject(nullptr);
    map->Update(1, 0);
    const capturetest::Bound before(recorder.real);
    EXPECT_EQ(map->PreRender(), 0);
    EXPECT_EQ(map->PreRender(), 0);
    const capturetest::Bound after(recorder.real);
    EXPECT_TRUE(before == after);
    EXPECT_EQ(Occurrences(LogFile(), "VIRU:ShadowMap No Object attached."), 2u);
    EXPECT_EQ(caster->shadowDraws, 0);
}

TEST_F(ShadowMapTest, binding_clamps_the_stage_and_unbinding_wraps_it_again) {
    Bring2(nullptr);
    IDirect3DDevice9* dev = recorder.real;
    map->BindShadowTexture(2);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(dev->GetTexture(2, &bound), D3D_OK);
    EXPECT_EQ(bound, map->shadowTexture);
    if (bound) bound->Release();
    DWORD u = 0, v = 0;
    dev->GetSamplerState(2, D3DSAMP_ADDRESSU, &u);
    dev->GetSamplerState(2, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(u, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
    map->UnbindShadowTexture();
    dev->GetSamplerState(2, D3DSAMP_ADDRESSU, &u);
    dev->GetSamplerState(2, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(u, DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
    dev->SetTexture(2, nullptr);
}

}  // namespace
