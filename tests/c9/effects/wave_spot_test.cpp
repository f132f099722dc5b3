// The sun glitter: the star's taps, the glint pass over a flat sea (glints only where the water
// mirrors the eye towards the sun), the composite's depth kept to the glints, the setting that
// switches both passes, and the targets put back after the pass.
#include <gtest/gtest.h>

#include <cmath>

#include "C8NormalGenerator.h"
#include "d3d9/d3d9_test_hooks.h"
#include "Z9WaveForm.h"
#include "Z9WaveSpot.h"
#include "post_fixture.h"

namespace {

class WaveSpotTest : public PostTest {
   protected:
    const D3DXVECTOR3 kEye{0, 3, -60};

    void SetUp() override {
        PostTest::SetUp();
        posttest::SetSetting("KiraKiraMap", 1);
        sea = Make<Z9WaveFace>();
        CurrentSea = sea;
        spot = Make<Z9WaveSpot>();
        // A flat bump map: the water's normal is the mesh's own.
        ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &flat, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(flat->LockRect(0, &lr, nullptr, 0), D3D_OK);
        *static_cast<uint32_t*>(lr.pBits) = 0xFF8080FF;
        flat->UnlockRect(0);
        normals = new C8NormalGenerator(0.3f);
        normals->renderTargets[0] = flat;
        spot->normalGenerator = normals;
        cam.Look(kEye, D3DXVECTOR3(0, 0, 40));
        // A low sun ahead and a little to the right.
        D3DXVECTOR3 toSun(0.15f, 0.1f, 1);
        D3DXVec3Normalize(&toSun, &toSun);
        app->world->sunDirection = D3DXVECTOR4(-toSun, 1);
        Bring();
        // The sea's matrices for the camera, without starting waves.
        sea->C4VertexObject::Update(0, 0);
    }
    void TearDown() override {
        normals->renderTargets[0] = nullptr;
        delete normals;
        if (flat) flat->Release();
        PostTest::TearDown();
    }
    // Where the pixel's ray meets the water plane, and whether the mirrored eye ray there points
    // within the glint's cone of the sun: the glint test's cosine, or NaN off the sea's middle.
    float MirrorCosine(uint32_t px, uint32_t py) const {
        const float w = float(app->backBufferDesc.Width), h = float(app->backBufferDesc.Height);
        D3DXMATRIX vp, inv;
        D3DXMatrixMultiply(&vp, &cam.view, &cam.projection);
        D3DXMatrixInverse(&inv, nullptr, &vp);
        const float nx = (float(px) + 0.5f) / w * 2 - 1, ny = 1 - (float(py) + 0.5f) / h * 2;
        D3DXVECTOR3 a, b, ndcA(nx, ny, 0), ndcB(nx, ny, 1);
        D3DXVec3TransformCoord(&a, &ndcA, &inv);
        D3DXVec3TransformCoord(&b, &ndcB, &inv);
        const D3DXVECTOR3 d = b - a;
        if (d.y >= 0) return NAN;
        const D3DXVECTOR3 p = a + d * (-a.y / d.y);
        if (std::fabs(p.x) > 60 || p.z < -40 || p.z > 60) return NAN;
        D3DXVECTOR3 e = kEye - p;
        D3DXVec3Normalize(&e, &e);
        const D3DXVECTOR3 r(-e.x, e.y, -e.z);
        const D3DXVECTOR4 c1 = Z9WaveSpot::GlintLightVector(app->world->sunDirection);
        return r.x * c1.x + r.y * c1.y + r.z * c1.z;
    }
    Z9WaveFace* sea = nullptr;
    Z9WaveSpot* spot = nullptr;
    C8NormalGenerator* normals = nullptr;
    IDirect3DTexture9* flat = nullptr;
};

TEST_F(WaveSpotTest, the_star_has_four_diagonal_arms_of_five_taps_two_texels_apart) {
    float taps[Z9WaveSpot::kStarTaps][4];
    Z9WaveSpot::StarTaps(1024, 768, taps);
    const float dx = 0.001953125f, dy = 0.0026041667f;
    const float arms[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
    for (int a = 0; a < 4; ++a)
        for (int k = 1; k <= 5; ++k) {
            const float* c = taps[a * 5 + k - 1];
            EXPECT_NEAR(c[0], arms[a][0] * k * dx, 1e-7) << a << " " << k;
            EXPECT_NEAR(c[1], arms[a][1] * k * dy, 1e-7) << a << " " << k;
            EXPECT_EQ(c[3], 0.1f);
        }
    const D3DXVECTOR4 l = Z9WaveSpot::GlintLightVector(D3DXVECTOR4(0, -1, 0, 1));
    EXPECT_NEAR(l.y, 1.0f, 1e-6) << "a sun overhead stays overhead";
    const D3DXVECTOR4 low = Z9WaveSpot::GlintLightVector(D3DXVECTOR4(-0.6f, -0.8f, 0, 1));
    EXPECT_NEAR(low.y / low.x, 0.08f / 0.6f, 1e-5) << "the height is cut to a tenth";
}

// Over flat water a glint is where the eye ray, mirrored, points within the cone around the
// flattened sun direction: grey 0.5 there, black elsewhere.
TEST_F(WaveSpotTest, glints_appear_only_where_the_water_mirrors_the_eye_towards_the_sun) {
    ExpectTargetsPutBack([&] { spot->Update(1, 0.5f); }, "glint pass");
    const posttest::Image mask = posttest::Read(dev, spot->targetSurfaces[0]);
    ASSERT_EQ(mask.width, kWidth);
    int outside = 0, outsideLit = 0, inside = 0, insideLit = 0;
    for (uint32_t y = 0; y < mask.height; ++y)
        for (uint32_t x = 0; x < mask.width; ++x) {
            const int red = mask.Red(x, y);
            ASSERT_TRUE(red == 0 || red == 127 || red == 128) << x << "," << y << ": " << red;
            const float s = MirrorCosine(x, y);
            if (std::isnan(s)) continue;
            if (s < 0.985f) {
                ++outside;
                outsideLit += red != 0;
            } else if (s > 0.995f) {
                ++inside;
                insideLit += red != 0;
            }
        }
    EXPECT_GT(outside, 500);
    EXPECT_EQ(outsideLit, 0) << "no glint where the mirror misses the sun";
    EXPECT_GT(inside, 40);
    EXPECT_GT(insideLit, inside * 3 / 4) << "the mirror of the sun glints";
}

// The composite writes depth 0 only where the star has light (the alpha test on its alpha, the
// star's red): a quad drawn after it at depth 0.5 is hidden exactly there.
TEST_F(WaveSpotTest, the_composite_writes_depth_only_where_there_is_glitter) {
    spot->Update(1, 0.5f);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    const V quad[4] = {{-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF00FF00},
                       {1, -1, 0.5f, 0xFF00FF00}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    vb->Unlock();
    auto drawFrame = [&](bool withQuad) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        spot->Render();
        if (withQuad) {
            dev->SetVertexShader(nullptr);
            dev->SetPixelShader(nullptr);
            dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            dev->SetRenderState(D3DRS_ZENABLE, TRUE);
            dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            dev->SetStreamSource(0, vb, 0, sizeof(V));
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        dev->EndScene();
        return ReadBackBuffer();
    };
    const posttest::Image glitter = drawFrame(false);
    const posttest::Image covered = drawFrame(true);
    vb->Release();
    int lit = 0;
    for (uint32_t y = 0; y < glitter.height; ++y)
        for (uint32_t x = 0; x < glitter.width; ++x) {
            const bool shines = glitter.Red(x, y) > 0;
            lit += shines;
            EXPECT_EQ(covered.At(x, y) == 0xFF00FF00u, !shines) << x << "," << y;
        }
    EXPECT_GT(lit, 50);
    DWORD alphaTest = 1;
    dev->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    EXPECT_EQ(alphaTest, DWORD(FALSE)) << "the alpha test ends with the composite";
}

// The setting switches both passes: off, the target keeps what it had and nothing is added.
TEST_F(WaveSpotTest, with_light_spotting_off_neither_pass_runs_and_switching_it_on_shows_glitter) {
    posttest::SetSetting("KiraKiraMap", 0);
    ASSERT_EQ(spot->SetTargets(), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(spot->RestoreTargets(), D3D_OK);
    spot->Update(1, 0.5f);
    EXPECT_EQ(posttest::Read(dev, spot->targetSurfaces[0]).At(10, 10), 0xFF0000FFu) << "no glint pass";
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(spot->Render(), 0);
    dev->EndScene();
    EXPECT_EQ(ReadBackBuffer().RedEnergy(), 0.0) << "no composite";
    posttest::SetSetting("KiraKiraMap", 1);
    spot->Update(2, 1);
    EXPECT_GT(posttest::Read(dev, spot->targetSurfaces[0]).RedEnergy(), 10.0);
}

// Breaking waves that are active are drawn into the glint target too.
TEST_F(WaveSpotTest, an_active_wave_adds_its_own_glints) {
    spot->Update(1, 0.5f);
    const double seaOnly = posttest::Read(dev, spot->targetSurfaces[0]).RedEnergy();
    Z9WaveForm* wave = sea->waves[0];
    ASSERT_NE(wave, nullptr);
    wave->StartWave(D3DXVECTOR3(10, 0, 20), D3DXVECTOR3(0, 0, -1));
    wave->age = 8;
    wave->Update(1, 0.5f);
    ASSERT_TRUE(wave->active);
    spot->Update(1, 0.5f);
    EXPECT_NE(posttest::Read(dev, spot->targetSurfaces[0]).RedEnergy(), seaOnly);
}

// A lost device with the glitter's and the glare's targets alive: their passes go on answering
// and put the targets back; the reset waits for them to be released; after a reset to a new
// size both have targets of the new back buffer and glints show again.
TEST_F(WaveSpotTest, a_device_loss_and_a_resize_with_the_targets_alive) {
    app->world->InvalidateDeviceObjects();
    Z9GlareBuffer* glare = Make<Z9GlareBuffer>();
    ASSERT_EQ(glare->InitDeviceObjects(), 0);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    btd3d::test::ForceDeviceLoss(dev);
    ExpectTargetsPutBack(
        [&] {
            spot->Update(1, 0.5f);
            glare->Update(1, 0.5f);
        },
        "passes while lost");
    EXPECT_EQ(ResetDevice(kWidth, kHeight), D3DERR_INVALIDCALL) << "the targets still live";
    Resize(2 * kWidth, 2 * kHeight);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    sea->C4VertexObject::Update(0, 0);
    D3DSURFACE_DESC d;
    spot->targetTextures[0]->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 2 * kWidth);
    EXPECT_EQ(d.Height, 2 * kHeight);
    glare->targetTextures[2]->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, kWidth) << "half the new back buffer";
    EXPECT_EQ(d.Height, kHeight);
    ExpectTargetsPutBack(
        [&] {
            spot->Update(2, 1);
            glare->Update(2, 1);
        },
        "passes after the reset");
    EXPECT_GT(posttest::Read(dev, spot->targetSurfaces[0]).RedEnergy(), 10.0) << "glints again";
}

}  // namespace
