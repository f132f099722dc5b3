// The volume fog: its member list, the depth passes measured on a known box, the composite's
// thickness, and the device targets put back after the passes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fog_fixture.h"

namespace {

using fogtest::Cube;
using fogtest::Decoded;

class VolumeFogTest : public FogTest {
   protected:
    Z9VolumeFog* MakeFog(int exponent, float range, float density, int alphaBlend) {
        Z9VolumeFog* fog = Make<Z9VolumeFog>();
        fog->exponent = exponent;
        fog->range = range;
        fog->density = density;
        fog->alphaBlend = alphaBlend;
        return fog;
    }
    Cube* MakeCube(Z9VolumeFog* fog, const D3DXVECTOR3& at, float scale) {
        Cube* cube = Make<Cube>();
        cube->position = at;
        cube->scale = scale;
        fog->AddFogVolume(cube);
        return cube;
    }
    // The eye depth the fog encodes for a view distance.
    static float Depth(float z, float range) { return (z - Z9VolumeFog::kNear) / (range - Z9VolumeFog::kNear); }
};

TEST_F(VolumeFogTest, construction_gives_the_scene_fog_defaults) {
    Z9VolumeFog fog;
    EXPECT_STREQ(fog.name, "Z9VolumeFog");
    EXPECT_TRUE(fog.flags & C3Object::alwaysVisible);
    EXPECT_EQ(fog.exponent, 6);
    EXPECT_FLOAT_EQ(fog.range, 600.0f);
    EXPECT_FLOAT_EQ(fog.density, 1.0f);
    EXPECT_EQ(fog.useRampImage, 0);
    EXPECT_EQ(fog.alphaBlend, 1);
    EXPECT_EQ(fog.targetCount, 3u);
    EXPECT_EQ(fog.useDepth, 1);
    EXPECT_EQ(fog.codec, nullptr);
    EXPECT_EQ(fog.members.count, 0);
}

TEST_F(VolumeFogTest, the_hundred_and_first_member_is_refused_with_a_log_line) {
    Z9VolumeFog* fog = Make<Z9VolumeFog>();
    std::vector<Cube*> cubes;
    for (int i = 0; i < 101; ++i) cubes.push_back(Make<Cube>());
    for (int i = 0; i < 100; ++i) fog->AddFogVolume(cubes[i]);
    EXPECT_EQ(Occurrences(LogFile(), "VIRU Max Fog Objects"), 0u);
    fog->AddFogVolume(cubes[100]);
    ASSERT_EQ(fog->members.count, 100);
    EXPECT_EQ(fog->members.items[99], cubes[99]);
    for (int i = 0; i < 100; ++i) EXPECT_NE(fog->members.items[i], cubes[100]);
    EXPECT_EQ(Occurrences(LogFile(), "VIRU Max Fog Objects"), 1u);
}

// A cube straight ahead of the eye: the back pass holds its far face's encoded depth, the front
// pass its near face's, each to within the codec's precision (and its 256/255 scale); the
// composite with the codec's grey ramp and ONE/ONE blending adds the thickness as grey.
struct BoxCase {
    int exponent;
    float range, density;
    float centre, scale;
};
const BoxCase kBoxes[] = {
    {6, 600.0f, 1.0f, 50.0f, 1.0f},     // 20 units thick, 40 to 60 away
    {6, 600.0f, 1.0f, 200.0f, 5.0f},    // 100 thick, 150 to 250
    {4, 1200.0f, 0.7f, 300.0f, 3.0f},   // the light-shaft fog's codec: 60 thick, 270 to 330
    {4, 1200.0f, 0.7f, 450.0f, 7.0f},   // 140 thick, 380 to 520 (inside the camera's far plane)
};

TEST_F(VolumeFogTest, a_known_box_gives_its_face_depths_and_its_thickness) {
    aimed.Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE("exponent " + std::to_string(c.exponent) + ", box at " + std::to_string(c.centre));
        Z9VolumeFog* fog = MakeFog(c.exponent, c.range, c.density, 0);
        Cube* cube = MakeCube(fog, D3DXVECTOR3(0, 0, c.centre), c.scale);
        Bring();
        cube->Update(0, 0);
        fog->PreRender();
        const int mid = kSize / 2;
        const std::vector<uint32_t> back = Read(fog->targetSurfaces[1]), front = Read(fog->targetSurfaces[2]);
        ASSERT_EQ(back.size(), size_t(kSize) * kSize);
        const float scale = 256.0f / 255.0f;
        // The top two channels are exact; the lowest may differ by a step where the float
        // coordinates land on a texel edge.
        const float tolerance = 2 * std::ldexp(1.0f, -2 * c.exponent);
        const float farDepth = Depth(c.centre + 10 * c.scale, c.range), nearDepth = Depth(c.centre - 10 * c.scale, c.range);
        EXPECT_NEAR(Decoded(At(back, mid, mid), fog->decodeVector).x, farDepth * scale, tolerance) << std::hex
                                                                                                 << At(back, mid, mid);
        EXPECT_NEAR(Decoded(At(front, mid, mid), fog->decodeVector).x, nearDepth * scale, tolerance)
            << std::hex << At(front, mid, mid);
        // Beside the box nothing was drawn.
        EXPECT_EQ(At(back, 1, 1) & 0xFFFFFF, 0u);
        EXPECT_EQ(At(front, 1, 1) & 0xFFFFFF, 0u);

        // The composite over black: grey = the ramp at the thickness.
        std::vector<uint32_t> picture;
        recorder.real->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        ASSERT_EQ(recorder.real->BeginScene(), D3D_OK);
        fog->Render();
        recorder.real->EndScene();
        picture = ReadBackBuffer();
        const float thickness = (farDepth - nearDepth) * scale * c.density;
        const int grey = int((At(picture, mid, mid) >> 8) & 0xFF);
        EXPECT_NEAR(grey, thickness * 255.0f, 2.5f) << std::hex << At(picture, mid, mid);
        EXPECT_EQ(At(picture, 1, 1) & 0xFFFFFF, 0u) << "no thickness, no fog";

        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
        app->world->FinalCleanup();
        delete app->world;
        app->world = new C3World;
    }
}

// Both fogs' passes switch render target 0 and the depth surface to their own and must leave the
// device as they found it: the back buffer, its depth buffer and a viewport that is not the
// whole target, with the back buffer's pixels untouched.
TEST_F(VolumeFogTest, the_passes_put_back_the_target_depth_surface_and_viewport) {
    aimed.Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Z9VolumeFog* sceneFog = MakeFog(6, 600.0f, 1.0f, 1);
    sceneFog->useRampImage = 1;
    Z9VolumeFog* shaftFog = MakeFog(4, 1200.0f, 0.7f, 0);
    Cube* a = MakeCube(sceneFog, D3DXVECTOR3(0, 0, 50), 1);
    Cube* b = MakeCube(shaftFog, D3DXVECTOR3(5, 0, 80), 2);
    Bring();
    a->Update(0, 0);
    b->Update(0, 0);
    IDirect3DDevice9* dev = recorder.real;
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &target), D3D_OK);
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0), D3D_OK);
    const D3DVIEWPORT9 viewport{4, 6, 50, 40, 0.25f, 0.75f};
    ASSERT_EQ(dev->SetViewport(&viewport), D3D_OK);
    for (Z9VolumeFog* fog : {sceneFog, shaftFog}) {
        EXPECT_EQ(fog->PreRender(), 0);
        IDirect3DSurface9 *nowTarget = nullptr, *nowDepth = nullptr;
        ASSERT_EQ(dev->GetRenderTarget(0, &nowTarget), D3D_OK);
        ASSERT_EQ(dev->GetDepthStencilSurface(&nowDepth), D3D_OK);
        EXPECT_EQ(nowTarget, target);
        EXPECT_EQ(nowDepth, depth);
        nowTarget->Release();
        if (nowDepth) nowDepth->Release();
        D3DVIEWPORT9 now{};
        ASSERT_EQ(dev->GetViewport(&now), D3D_OK);
        EXPECT_EQ(now.X, viewport.X);
        EXPECT_EQ(now.Y, viewport.Y);
        EXPECT_EQ(now.Width, viewport.Width);
        EXPECT_EQ(now.Height, viewport.Height);
        EXPECT_FLOAT_EQ(now.MinZ, viewport.MinZ);
        EXPECT_FLOAT_EQ(now.MaxZ, viewport.MaxZ);
    }
    // The members were drawn, into the fogs' own targets only.
    EXPECT_NE(At(Read(sceneFog->targetSurfaces[1]), kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
    for (uint32_t c : ReadBackBuffer()) ASSERT_EQ(c & 0xFFFFFF, 0x336699u);
    target->Release();
    depth->Release();
}

// A member the passes skip (distance-culled) leaves the sums black, also right after a frame in
// which it was drawn: the composite then changes nothing, with either blend.
TEST_F(VolumeFogTest, with_no_member_drawn_the_composite_leaves_the_picture) {
    aimed.Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Z9VolumeFog* sceneFog = MakeFog(6, 600.0f, 1.0f, 1);
    sceneFog->useRampImage = 1;
    Z9VolumeFog* shaftFog = MakeFog(4, 1200.0f, 0.7f, 0);
    Cube* far = MakeCube(sceneFog, D3DXVECTOR3(0, 0, 50), 1);
    shaftFog->AddFogVolume(far);
    Bring();
    far->Update(0, 0);
    for (Z9VolumeFog* fog : {sceneFog, shaftFog}) {
        fog->PreRender();
        ASSERT_NE(At(Read(fog->targetSurfaces[1]), kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
        ASSERT_NE(At(Read(fog->targetSurfaces[2]), kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
    }
    far->cullDistance = 10;
    far->Update(0.02f, 0);
    ASSERT_EQ(far->distanceCulled, 1);
    IDirect3DDevice9* dev = recorder.real;
    for (Z9VolumeFog* fog : {sceneFog, shaftFog}) {
        fog->PreRender();
        EXPECT_EQ(At(Read(fog->targetSurfaces[2]), kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
        EXPECT_EQ(At(Read(fog->targetSurfaces[1]), kSize / 2, kSize / 2) & 0xFFFFFF, 0u);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        fog->Render();
        dev->EndScene();
        for (uint32_t c : ReadBackBuffer()) ASSERT_EQ(c & 0xFFFFFF, 0x336699u);
    }
}

// The world draws no composite of a fog more than its cull distance (100) from the eye, so its
// passes are left out too; back within reach, the passes draw before the composite reads them.
TEST_F(VolumeFogTest, a_distance_culled_fog_runs_no_passes) {
    Z9VolumeFog* fog = MakeFog(6, 600.0f, 1.0f, 0);
    Cube* cube = MakeCube(fog, D3DXVECTOR3(0, 0, -10), 1);
    Bring();
    IDirect3DDevice9* dev = recorder.real;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, fog->targetSurfaces[1]), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1, 0), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    const int mid = kSize / 2;
    for (float eyeZ : {-150.0f, -140.0f}) {
        aimed.Look(D3DXVECTOR3(0, 0, eyeZ), D3DXVECTOR3(0, 0, 0));
        fog->Update(1, 0.98f);
        cube->Update(1, 0.98f);
        EXPECT_EQ(fog->distanceCulled, 1);
        fog->PreRender();
        EXPECT_EQ(At(Read(fog->targetSurfaces[1]), mid, mid), 0xFF123456u) << eyeZ;
    }
    aimed.Look(D3DXVECTOR3(0, 0, -60), D3DXVECTOR3(0, 0, 0));
    fog->Update(1, 0.98f);
    cube->Update(1, 0.98f);
    EXPECT_EQ(fog->distanceCulled, 0);
    fog->PreRender();
    const std::vector<uint32_t> sums = Read(fog->targetSurfaces[1]);
    EXPECT_NEAR(Decoded(At(sums, mid, mid), fog->decodeVector).x, Depth(60, 600) * 256.0f / 255.0f, 0.001f);
    EXPECT_EQ(At(sums, 1, 1) & 0xFFFFFF, 0u) << "the marker was cleared away";
    back->Release();
}

// The passes and the composite switch the alpha test, the depth test and the scissor test for
// their own draws only: the objects after them find the states as they were.
TEST_F(VolumeFogTest, the_passes_and_the_composite_leave_the_tests_states_as_they_found_them) {
    aimed.Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Z9VolumeFog* fog = MakeFog(4, 1200.0f, 0.7f, 0);
    Cube* cube = MakeCube(fog, D3DXVECTOR3(0, 0, 50), 1);
    Bring();
    cube->Update(0, 0);
    struct States {
        DWORD alphaTest, zEnable, zFunc, scissor;
    };
    const States cases[] = {
        {TRUE, D3DZB_TRUE, D3DCMP_LESSEQUAL, FALSE},  // the scene's
        {FALSE, D3DZB_FALSE, D3DCMP_LESS, FALSE},
        {TRUE, D3DZB_TRUE, D3DCMP_ALWAYS, TRUE},
    };
    IDirect3DDevice9* dev = recorder.real;
    for (const States& c : cases) {
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        dev->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        dev->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        dev->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor);
        fog->PreRender();
        ASSERT_TRUE(fog->passTargetDirty[0]);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        fog->Render();
        dev->EndScene();
        const D3DRENDERSTATETYPE names[] = {D3DRS_ALPHATESTENABLE, D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_SCISSORTESTENABLE};
        const DWORD want[] = {c.alphaTest, c.zEnable, c.zFunc, c.scissor};
        for (int i = 0; i < 4; ++i) {
            DWORD now = 0xDEAD;
            ASSERT_EQ(dev->GetRenderState(names[i], &now), D3D_OK);
            EXPECT_EQ(now, want[i]) << "state " << names[i] << ", case " << (&c - cases);
        }
    }
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

// With nothing to draw and both sums already 0 the passes are left out, target switches and all
// (a marker painted into a target stays), and the states they leave for the objects after them
// are the ones the whole passes leave.
TEST_F(VolumeFogTest, with_nothing_to_draw_into_clean_sums_no_target_is_touched) {
    aimed.Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Z9VolumeFog* fog = MakeFog(6, 600.0f, 1.0f, 1);
    Cube* cube = MakeCube(fog, D3DXVECTOR3(0, 0, 50), 1);
    Bring();
    cube->cullDistance = 10;
    cube->Update(0, 0);
    ASSERT_EQ(cube->distanceCulled, 1);
    IDirect3DDevice9* dev = recorder.real;
    auto states = [&] {
        std::vector<DWORD> v;
        DWORD x = 0;
        dev->GetRenderState(D3DRS_CULLMODE, &x);
        v.push_back(x);
        for (DWORD sampler = 0; sampler < 4; ++sampler)
            for (D3DSAMPLERSTATETYPE t : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER}) {
                dev->GetSamplerState(sampler, t, &x);
                v.push_back(x);
            }
        return v;
    };
    auto scramble = [&] {
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        for (DWORD sampler = 0; sampler < 4; ++sampler) dev->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    };
    // The first frame clears what the targets held since their creation.
    scramble();
    fog->PreRender();
    ASSERT_FALSE(fog->passTargetDirty[0] || fog->passTargetDirty[1]);
    const std::vector<DWORD> whole = states();

    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, fog->targetSurfaces[1]), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1, 0), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    scramble();
    fog->PreRender();
    EXPECT_EQ(At(Read(fog->targetSurfaces[1]), 3, 3), 0xFF123456u);
    EXPECT_EQ(states(), whole);
    IDirect3DSurface9* now = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &now), D3D_OK);
    EXPECT_EQ(now, back);
    now->Release();
    back->Release();
}

}  // namespace
