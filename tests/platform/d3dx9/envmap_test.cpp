// ID3DXRenderToEnvMap on a headless device: faces drawn with the object's own depth surface and
// read back from the cube, and what BeginCube/End save and restore.
#include <d3dx9.h>

#include "../d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

// Draws into the six faces of a cube texture through ID3DXRenderToEnvMap and checks the pixels,
// device state, reference counts and return codes that result. A test creates the object in env,
// takes a cube from MakeCube, then goes through BeginCube, one Face call per face with its
// drawing, and End; outside that order Face and End are expected to fail. Pixels are checked
// either by reading a face surface directly or by sampling the cube onto the restored target.
// Bound and BoundDepth look at the device in between, to show when the targets change and that End
// puts the earlier ones back.
constexpr UINT kEdge = 16;

// Adds one environment map object per test to the device fixture. A test that releases env itself
// must set it to null, or TearDown releases it a second time.
class EnvMap : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // With culling off, the quads are drawn whichever way their vertices wind.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        // Released before the base TearDown because the object holds references on the device. A
        // count of 0 shows that nothing else still refers to the object.
        if (env) {
            EXPECT_EQ(env->Release(), 0u);
        }
        DeviceTest::TearDown();
    }

    // The defaults give a cube that BeginCube accepts for an object of size kEdge; other values
    // build the ones it must refuse. The cube is handed to Own, so callers don't release it. A
    // failed creation is recorded but doesn't stop the test, and the result is then null.
    IDirect3DCubeTexture9* MakeCube(UINT edge = kEdge, DWORD usage = D3DUSAGE_RENDERTARGET,
                                    D3DPOOL pool = D3DPOOL_DEFAULT) {
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(dev->CreateCubeTexture(edge, 1, usage, D3DFMT_A8R8G8B8, pool, &cube, nullptr), D3D_OK);
        return cube ? Own(cube) : nullptr;
    }

    // The reference from GetRenderTarget is dropped at once, so the pointer is borrowed: it is
    // good for comparing while the surface stays alive elsewhere, and must not be released by the
    // caller.
    IDirect3DSurface9* Bound() {
        IDirect3DSurface9* s = nullptr;
        dev->GetRenderTarget(0, &s);
        if (s) s->Release();
        return s;
    }
    // The bound depth surface, or null; the count the query added is given back at once.
    IDirect3DSurface9* BoundDepth() {
        IDirect3DSurface9* s = nullptr;
        if (FAILED(dev->GetDepthStencilSurface(&s))) return nullptr;
        s->Release();
        return s;
    }

    ID3DXRenderToEnvMap* env = nullptr;
};

TEST_F(EnvMap, six_faces_keep_their_own_colours_and_depth) {
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    IDirect3DCubeTexture9* cube = MakeCube();
    // Every face has its own clear and near colours, so drawing that lands on the wrong face
    // changes a checked pixel.
    const D3DCOLOR clearColour[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    const D3DCOLOR nearColour[6] = {0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF008080, 0xFF800080};
    const D3DCOLOR farColour = 0xFF202020;
    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(env->Face(D3DCUBEMAP_FACES(f), 0), D3D_OK);
        // The depth surface belongs to the object and is used for face after face, so depth is
        // cleared along with colour to remove what the previous face left.
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour[f], 1.0f, 0), D3D_OK);
        // A near quad on the left half, then a far one over the top half: the far one shows only
        // where the near one is not, which needs the object's depth surface.
        DrawColored(Quad(nearColour[f], 0.3f, -1, -1, 0, 1));
        // The near quad covers x from -1 to 0 at depth 0.3, this one y from 0 to 1 at depth 0.6.
        // They overlap in the top left, where 0.6 must lose to 0.3 although it is drawn later.
        DrawColored(Quad(farColour, 0.6f, -1, 0, 1, 1));
    }
    ASSERT_EQ(env->End(0), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        IDirect3DSurface9* face = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, &face), D3D_OK);
        auto img = Read(face);
        face->Release();
        // On a 16 pixel face, 4 and 12 are the middles of the halves. (4, 4) is the overlap, (4,
        // 12) near only, (12, 4) far only, and (12, 12) was touched by neither quad.
        EXPECT_EQ(At(img, 4, 4), nearColour[f]);
        EXPECT_EQ(At(img, 4, 12), nearColour[f]);
        EXPECT_EQ(At(img, 12, 4), farColour);
        EXPECT_EQ(At(img, 12, 12), clearColour[f]);
    }
}

TEST_F(EnvMap, faces_drawn_for_the_standard_views_sample_back_along_the_same_directions) {
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    IDirect3DCubeTexture9* cube = MakeCube();
    // The cube-face view table: looking along dir with up, the screen's right is up x dir.
    const D3DXVECTOR3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The two y faces need an up along z, since y is parallel to their view direction and the
    // cross product would be zero. For the first face, (0, 1, 0) x (1, 0, 0) gives a right of (0,
    // 0, -1).
    const D3DXVECTOR3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    // Quadrants on screen: top-left, top-right, bottom-left, bottom-right; a different set per face.
    auto colour = [](int f, int quadrant) { return D3DCOLOR(0xFF000000u | (f * 40 + 20) << 16 | quadrant * 60 << 8); };
    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(env->Face(D3DCUBEMAP_FACES(f), 0), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        // Red carries the face and green the quadrant: face 2, quadrant 3 has red 100 and green
        // 180, so 0xFF64B400. The largest red is 220, so neither value spills into the next
        // channel, and even face 0, quadrant 0 differs from the cleared 0.
        DrawColored(Quad(colour(f, 0), 0.5f, -1, 0, 0, 1));
        DrawColored(Quad(colour(f, 1), 0.5f, 0, 0, 1, 1));
        DrawColored(Quad(colour(f, 2), 0.5f, -1, -1, 0, 0));
        DrawColored(Quad(colour(f, 3), 0.5f, 0, -1, 1, 0));
    }
    ASSERT_EQ(env->End(0), D3D_OK);

    // End has put the caller's target back, so this clear and the quads below go there and not to
    // a cube face.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // A cube lookup takes a direction, so the texture coordinate has three floats. It starts at
    // byte 12, right after the position, which must match the layout of V below.
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(decl, &d), D3D_OK);
    Own(d);
    dev->SetTexture(0, cube);
    // Stage 0 passes the texture colour through unchanged, so the pixel can be compared exactly
    // with what was drawn into the face.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (int f = 0; f < 6; ++f)
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            SCOPED_TRACE(::testing::Message() << "face " << f << " quadrant " << quadrant);
            D3DXVECTOR3 right;
            D3DXVec3Cross(&right, &ups[f], &dirs[f]);
            // Goes one unit along the face direction, then half a unit up or down and left or
            // right, to the middle of a quadrant. Face 0, quadrant 1 gives (1, 0.5, -0.5). The
            // vector needs no normalising, as a cube lookup depends only on its direction.
            D3DXVECTOR3 at = dirs[f] + ups[f] * (quadrant < 2 ? 0.5f : -0.5f) + right * (quadrant % 2 ? 0.5f : -0.5f);
            struct V {
                float x, y, z;
                D3DXVECTOR3 uvw;
            };
            std::vector<V> q;
            // Two triangles cover the whole target, and all six vertices carry the same direction,
            // so any pixel would show the same sample.
            for (auto [x, y] : {std::pair{-1.f, 1.f}, {1.f, 1.f}, {-1.f, -1.f}, {-1.f, -1.f}, {1.f, 1.f}, {1.f, -1.f}})
                q.push_back({x, y, 0.5f, at});
            IDirect3DVertexBuffer9* vb = Buffer(q.data(), UINT(q.size() * sizeof(V)));
            dev->SetVertexDeclaration(d);
            dev->SetStreamSource(0, vb, 0, sizeof(V));
            ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
            EXPECT_EQ(At(Read(), 4, 4), colour(f, quadrant));
        }
    // A bound texture is referenced by the device, so it is unbound before the cube is given up.
    dev->SetTexture(0, nullptr);
}

TEST_F(EnvMap, face_binds_the_face_with_its_depth_and_end_restores_the_callers_state) {
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    IDirect3DCubeTexture9* cube = MakeCube();
    IDirect3DSurface9* back = Bound();
    IDirect3DSurface9* autoDepth = BoundDepth();
    ASSERT_NE(autoDepth, nullptr);
    // Differs from a full-target viewport in every field, so a viewport that was merely reset
    // can't pass for a restored one.
    const D3DVIEWPORT9 callers{4, 2, 8, 6, 0.25f, 0.75f};
    ASSERT_EQ(dev->SetViewport(&callers), D3D_OK);

    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    // BeginCube only saves; nothing is bound yet.
    EXPECT_EQ(Bound(), back);
    ASSERT_EQ(env->Face(D3DCUBEMAP_FACE_NEGATIVE_Y, 0), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
    EXPECT_EQ(Bound(), face);
    face->Release();
    IDirect3DSurface9* own = BoundDepth();
    ASSERT_NE(own, nullptr);
    // The object brings its own depth surface and doesn't borrow the one the caller had bound.
    EXPECT_NE(own, autoDepth);
    D3DSURFACE_DESC d{};
    own->GetDesc(&d);
    EXPECT_EQ(d.Width, kEdge);
    EXPECT_EQ(d.Height, kEdge);
    EXPECT_EQ(d.Format, D3DFMT_D24X8);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, kEdge);
    EXPECT_EQ(vp.Height, kEdge);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    // The face's scene is open: the caller never begins one itself.
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    // The next face ends that scene and opens its own.
    ASSERT_EQ(env->Face(D3DCUBEMAP_FACE_POSITIVE_Z, 0), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);

    ASSERT_EQ(env->End(0), D3D_OK);
    EXPECT_EQ(Bound(), back);
    EXPECT_EQ(BoundDepth(), autoDepth);
    // Setting a render target resets the viewport to the whole surface, so the caller's values
    // survive only if they are put back after the target.
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.X, callers.X);
    EXPECT_EQ(vp.Y, callers.Y);
    EXPECT_EQ(vp.Width, callers.Width);
    EXPECT_EQ(vp.Height, callers.Height);
    EXPECT_EQ(vp.MinZ, callers.MinZ);
    EXPECT_EQ(vp.MaxZ, callers.MaxZ);
    // End closed the last face's scene.
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

TEST_F(EnvMap, no_depth_surface_before_begin_is_restored_as_none) {
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &env), D3D_OK);
    IDirect3DCubeTexture9* cube = MakeCube();
    // With nothing bound, GetDepthStencilSurface fails and BoundDepth turns that into null, which
    // is the state End has to bring back.
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    ASSERT_EQ(env->Face(D3DCUBEMAP_FACE_POSITIVE_X, 0), D3D_OK);
    // Asked for no depth surface: the face is drawn without one.
    EXPECT_EQ(BoundDepth(), nullptr);
    ASSERT_EQ(env->End(0), D3D_OK);
    EXPECT_EQ(BoundDepth(), nullptr);
}

TEST_F(EnvMap, wrong_calls_and_arguments_fail_without_side_effects) {
    // Each failure returns its code and sets the result to NULL.
    int sentinel = 0;
    auto create = [&](IDirect3DDevice9* device, UINT size, UINT levels, D3DFORMAT depthFormat) {
        // Starts out as a non-null pointer that is never dereferenced, so finding null afterwards
        // proves that the failing call wrote the result.
        auto* out = reinterpret_cast<ID3DXRenderToEnvMap*>(&sentinel);
        HRESULT hr = D3DXCreateRenderToEnvMap(device, size, levels, D3DFMT_A8R8G8B8, TRUE, depthFormat, &out);
        EXPECT_EQ(out, nullptr);
        return hr;
    };
    EXPECT_EQ(create(nullptr, kEdge, 1, D3DFMT_D24X8), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(dev, 0, 1, D3DFMT_D24X8), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(dev, kEdge, 2, D3DFMT_D24X8), D3DERR_INVALIDCALL);
    // A depth format the device cannot make: the device's failure comes back.
    EXPECT_TRUE(FAILED(create(dev, kEdge, 1, D3DFMT_D32)));
    EXPECT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, nullptr),
              D3DERR_INVALIDCALL);

    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    IDirect3DCubeTexture9* cube = MakeCube();
    IDirect3DSurface9* back = Bound();
    // Before any Begin, both Face and End are refused.
    EXPECT_EQ(env->Face(D3DCUBEMAP_FACE_POSITIVE_X, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->End(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->BeginCube(nullptr), D3DERR_INVALIDCALL);
    // The cube's edge has to equal the object's size: 32 is refused for 16. The next cube has the
    // right size but is a managed texture without render target usage.
    EXPECT_EQ(env->BeginCube(MakeCube(kEdge * 2)), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->BeginCube(MakeCube(kEdge, 0, D3DPOOL_MANAGED)), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->BeginSphere(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->BeginHemisphere(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(env->BeginParabolic(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Bound(), back);

    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    EXPECT_EQ(env->BeginCube(cube), D3DERR_INVALIDCALL);
    // Valid faces run from 0 to 5, so 6 is the first value out of range.
    EXPECT_EQ(env->Face(D3DCUBEMAP_FACES(6), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(Bound(), back);
    // Still succeeds, so the refused BeginCube and Face calls left the open one intact. It also
    // closes it, which makes the second End fail.
    EXPECT_EQ(env->End(0), D3D_OK);
    EXPECT_EQ(env->End(0), D3DERR_INVALIDCALL);
}

TEST_F(EnvMap, holds_the_device_and_the_cube_only_while_it_needs_them) {
    IDirect3DCubeTexture9* cube = MakeCube();
    // AddRef returns the new count, so subtracting 1 gives the count before the call, and the
    // Release that follows undoes the probe. The cube is created earlier so that anything it adds
    // is already in this baseline.
    ULONG deviceRefs = dev->AddRef() - 1;
    dev->Release();
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    // The object and its depth surface each hold the device.
    EXPECT_EQ(dev->AddRef() - 1, deviceRefs + 2);
    dev->Release();
    IDirect3DDevice9* got = nullptr;
    ASSERT_EQ(env->GetDevice(&got), D3D_OK);
    EXPECT_EQ(got, dev);
    got->Release();
    D3DXRTE_DESC desc{};
    ASSERT_EQ(env->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, kEdge);
    EXPECT_EQ(desc.MipLevels, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.DepthStencil, TRUE);
    EXPECT_EQ(desc.DepthStencilFormat, D3DFMT_D24X8);

    ULONG cubeRefs = cube->AddRef() - 1;
    cube->Release();
    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    // The extra reference lasts from BeginCube to End, so the cube can't vanish while its faces
    // are being drawn.
    EXPECT_EQ(cube->AddRef() - 1, cubeRefs + 1);
    cube->Release();
    ASSERT_EQ(env->End(0), D3D_OK);
    EXPECT_EQ(cube->AddRef() - 1, cubeRefs);
    cube->Release();

    EXPECT_EQ(env->Release(), 0u);
    // Keeps TearDown from releasing the object again.
    env = nullptr;
    EXPECT_EQ(dev->AddRef() - 1, deviceRefs);
    dev->Release();
}

TEST_F(EnvMap, reset_waits_for_lost_device_and_reset_device_rebuilds_the_depth) {
    ASSERT_EQ(D3DXCreateRenderToEnvMap(dev, kEdge, 1, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24X8, &env), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Params();
    // The object's depth surface is a DEFAULT-pool resource.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    ASSERT_EQ(env->OnLostDevice(), D3D_OK);
    // Filled in afresh because Reset may write to the structure it is given.
    pp = Params();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // Created only after the Reset, because the cube is a DEFAULT-pool resource too and would
    // itself make Reset fail.
    IDirect3DCubeTexture9* cube = MakeCube();
    // Without its depth surface the object refuses to start.
    EXPECT_EQ(env->BeginCube(cube), D3DERR_INVALIDCALL);
    ASSERT_EQ(env->OnResetDevice(), D3D_OK);
    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    ASSERT_EQ(env->Face(D3DCUBEMAP_FACE_POSITIVE_X, 0), D3D_OK);
    EXPECT_NE(BoundDepth(), nullptr);
    ASSERT_EQ(env->End(0), D3D_OK);
}

}  // namespace
}  // namespace d3d9test
