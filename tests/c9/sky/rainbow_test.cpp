// The rainbow: its trigger's two-second rule, the show's fade with the sun behind the eye, its
// draw calls, its device steps, the stop on a failed validation, and frames of it over the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "C3Skydome.h"
#include "Z9Rainbow.h"
#include "sky_fixture.h"

namespace {

// The recording device with the draw, the validation and the vertex constants noted, and a
// validation result a test may set.
class RainbowSpy : public RecordingDevice {
   public:
    HRESULT validateResult = D3D_OK;
    float constants[16][4] = {};

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        Note("DrawPrimitive %d %u %u", int(type), start, count);
        return real->DrawPrimitive(type, start, count);
    }
    HRESULT ValidateDevice(DWORD* passes) override {
        Note("ValidateDevice");
        if (FAILED(validateResult)) return validateResult;
        return real->ValidateDevice(passes);
    }
    HRESULT SetVertexShaderConstantF(UINT reg, const float* data, UINT count) override {
        Note("VSConst %u %u", reg, count);
        for (UINT i = 0; i < count && reg + i < 16; ++i)
            for (int k = 0; k < 4; ++k) constants[reg + i][k] = data[4 * i + k];
        return real->SetVertexShaderConstantF(reg, data, count);
    }
};

class RainbowTest : public SkyTest {
   protected:
    void SetUp() override {
        SkyTest::SetUp();
        spy.real = recorder.real;
        app->device = &spy;
        rainbow = new Z9Rainbow;
        app->world->AddChild(rainbow);
    }
    // The eye at `eye` looking at the origin, the rainbow at the origin, the sun towards `toSun`.
    void Place(const D3DXVECTOR3& eye, const D3DXVECTOR3& toSun) {
        Look(eye);
        SunTowards(toSun);
        rainbow->position = D3DXVECTOR3(0, 0, 0);
    }
    std::vector<uint32_t> Drawn(const char* name, const std::function<void()>& draw) {
        std::vector<uint32_t> px = Frame(name, draw);
        app->device = &spy;
        return px;
    }
    RainbowSpy spy;
    Z9Rainbow* rainbow = nullptr;
};

TEST_F(RainbowTest, a_fresh_rainbow_is_idle_with_one_image_the_suns_shaders_and_the_default_cull_distance) {
    EXPECT_STREQ(rainbow->name, "Z9Rainbow");
    EXPECT_TRUE(rainbow->flags & C3Object::alwaysVisible);
    EXPECT_EQ(rainbow->start, -10.0f);
    EXPECT_EQ(rainbow->alpha, 0.0f);
    EXPECT_EQ(rainbow->cullDistance, 100.0f);
    ASSERT_NE(rainbow->quad, nullptr);
    EXPECT_EQ(rainbow->textureCount, 1);
    ASSERT_EQ(rainbow->shaderCount, 2);
    EXPECT_EQ(rainbow->shaderTable[0].kind, 2);
    EXPECT_EQ(rainbow->shaderTable[1].kind, 4);
    // Idle at any scene time of 0 or more.
    Place(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, -1));
    for (float now : {0.0f, 7.9f, 100.0f}) {
        rainbow->Update(now, now);
        EXPECT_EQ(rainbow->alpha, 0.0f) << now;
    }
}

TEST_F(RainbowTest, a_trigger_within_two_seconds_of_the_last_accepted_one_is_ignored) {
    struct Step {
        float time;
        D3DXVECTOR3 point;
        bool accepted;
    };
    const Step steps[] = {
        {0.0f, {1, 2, 3}, true},   {1.9f, {4, 5, 6}, false}, {1.99f, {4, 5, 6}, false},
        {2.0f, {4, 5, 6}, true},   {3.0f, {7, 8, 9}, false}, {4.5f, {7, 8, 9}, true},
        {6.49f, {1, 1, 1}, false}, {30.0f, {2, 2, 2}, true},
    };
    float start = -10;
    D3DXVECTOR3 at = rainbow->position;
    for (const Step& s : steps) {
        rainbow->Trigger(s.time, s.point);
        if (s.accepted) {
            start = s.time;
            at = s.point;
        }
        EXPECT_EQ(rainbow->start, start) << "trigger at " << s.time;
        EXPECT_EQ(rainbow->position, at) << "trigger at " << s.time;
    }
}

// The envelope: a triangle peaking at 0.7 one second into the show, times the cosine between the
// way to the eye and the way to the sun, clamped at 0.
TEST_F(RainbowTest, the_show_fades_in_over_one_second_and_out_over_the_next_with_the_sun_behind_the_eye) {
    struct Case {
        float d;
        D3DXVECTOR3 toSun;
        float alpha;
    };
    const D3DXVECTOR3 behind(0, 0, -1);  // the eye stands at (0, 0, -10): the sun straight behind it
    const Case cases[] = {
        {0.0f, behind, 0.0f},
        {0.25f, behind, 0.175f},
        {0.5f, behind, 0.35f},
        {1.0f, behind, 0.7f},
        {1.5f, behind, 0.35f},
        {1.99f, behind, 0.007f},
        {2.0f, behind, 0.0f},
        {3.0f, behind, 0.0f},
        {1.0f, D3DXVECTOR3(0, std::sqrt(3.0f), -1), 0.35f},  // 60 degrees off
        {1.0f, D3DXVECTOR3(1, 0, 0), 0.0f},                  // square to the view
        {1.0f, D3DXVECTOR3(0, 0.2f, 1), 0.0f},               // the eye looks at it against the sun
        {0.5f, D3DXVECTOR3(0, 1, -1), 0.35f * std::sqrt(0.5f)},
    };
    for (const Case& c : cases) {
        Place(D3DXVECTOR3(0, 0, -10), c.toSun);
        rainbow->start = 5.0f;
        rainbow->Update(5.0f + c.d, 5.0f + c.d - 0.02f);
        EXPECT_NEAR(rainbow->alpha, c.alpha, 1e-4f) << "d " << c.d;
    }
    // The eye off to the side: the factor follows the eye's place, not the camera's direction.
    Place(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(1, 0, 1));
    rainbow->start = 0;
    rainbow->Update(1, 0.98f);
    EXPECT_NEAR(rainbow->alpha, 0.7f * std::sqrt(0.5f), 1e-4f);
}

// Colour from the texel, alpha from the texture factor, added onto the scene without depth
// writes, fog or culling; the stages are recorded whether or not the device runs pixel shaders.
TEST_F(RainbowTest, the_state_block_adds_the_texel_with_the_texture_factors_alpha_on_every_device) {
    for (bool pixelShaders : {true, false}) {
        fakes::SetPixelShaderSupport(pixelShaders);
        spy.trace.clear();
        Bring();
        const std::vector<std::string> rs = spy.Calls("RS "), tss = spy.Calls("TSS ");
        const std::vector<std::string> states = {
            "RS 14 0", "RS 27 1", "RS 19 5", "RS 20 2", "RS 28 0", "RS 22 1", "RS 60 1073741824",
        };
        EXPECT_EQ(rs, states) << "pixel shaders " << pixelShaders;
        const std::vector<std::string> stages = {"TSS 0 1 2", "TSS 0 2 2", "TSS 0 4 2", "TSS 0 5 3", "TSS 1 1 1",
                                                 "TSS 1 4 1"};
        EXPECT_EQ(tss, stages) << "pixel shaders " << pixelShaders;
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
    }
    fakes::SetPixelShaderSupport(true);
}

TEST_F(RainbowTest, the_billboard_draws_four_units_across_at_its_place_with_the_alpha_in_the_texture_factor) {
    Bring();
    Place(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, -1));
    rainbow->Trigger(1, D3DXVECTOR3(1, 2, 3));
    rainbow->Update(1.5f, 1.48f);
    spy.trace.clear();
    ASSERT_EQ(rainbow->Render(), 0);
    const std::vector<std::string> draws = spy.Calls("DrawPrimitive");
    ASSERT_EQ(draws, std::vector<std::string>{"DrawPrimitive 6 0 2"}) << "one fan of two triangles";
    EXPECT_EQ(spy.Calls("ValidateDevice").size(), 1u);
    EXPECT_EQ(spy.Calls("SetTexture 0").size(), 1u);
    EXPECT_EQ(spy.Calls("SetPixelShader"), std::vector<std::string>{"SetPixelShader null"});
    const DWORD factor = DWORD(int(rainbow->alpha * 255.0f)) << 24;
    EXPECT_EQ(spy.Calls("RS 60"), std::vector<std::string>{"RS 60 " + std::to_string(factor)});
    EXPECT_EQ(spy.constants[8][0], 1.0f);
    EXPECT_EQ(spy.constants[8][1], 2.0f);
    EXPECT_EQ(spy.constants[8][2], 3.0f);
    EXPECT_EQ(spy.constants[8][3], 1.0f);
    EXPECT_EQ(spy.constants[9][0], 4.0f);
    EXPECT_EQ(spy.constants[9][3], 1.0f);
    // c0-c3 the view and c4-c7 the camera's own projection, both transposed.
    EXPECT_FLOAT_EQ(spy.constants[0][3], camera->view.m[3][0]);
    EXPECT_FLOAT_EQ(spy.constants[5][1], camera->projection.m[1][1]);
    EXPECT_FLOAT_EQ(spy.constants[7][2], camera->projection.m[2][3]);
}

TEST_F(RainbowTest, a_camera_matrix_that_is_not_a_number_skips_the_frame) {
    Bring();
    Place(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, -1));
    rainbow->Trigger(0, D3DXVECTOR3(0, 0, 0));
    rainbow->Update(1, 0.98f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (D3DXMATRIX* m : {&camera->view, &camera->projection}) {
        const D3DXMATRIX kept = *m;
        m->m[2][0] = nan;  // the first row of the transpose
        spy.trace.clear();
        EXPECT_EQ(rainbow->Render(), 0);
        EXPECT_TRUE(spy.Calls("DrawPrimitive").empty());
        *m = kept;
    }
}

TEST_F(RainbowTest, a_device_change_keeps_the_world_and_gives_the_rainbow_a_new_quad) {
    Bring();
    const int32_t objects = app->world->children.count;
    ASSERT_NE(rainbow->quad->vertexBuffer, nullptr);
    ASSERT_NE(rainbow->textures[0], nullptr);
    // A reset, then a new device.
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(rainbow->quad->vertexBuffer, nullptr);
    EXPECT_EQ(rainbow->textures[0], nullptr);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_NE(rainbow->quad->vertexBuffer, nullptr);
    EXPECT_NE(rainbow->stateBlock, -1) << "recorded again";
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    EXPECT_NE(rainbow->quad->vertexBuffer, nullptr);
    EXPECT_NE(rainbow->textures[0], nullptr);
    EXPECT_EQ(rainbow->textureCount, 1) << "the image is registered once";
    EXPECT_EQ(rainbow->meshCount, 0);
    // And it still draws.
    Place(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, -1));
    rainbow->Trigger(0, D3DXVECTOR3(0, 0, 0));
    rainbow->Update(1, 0.98f);
    spy.trace.clear();
    rainbow->Render();
    EXPECT_EQ(spy.Calls("DrawPrimitive").size(), 1u);
    // The final clean-up frees the quad once.
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(rainbow->FinalCleanup(), 0);
    EXPECT_EQ(rainbow->quad, nullptr);
    EXPECT_EQ(rainbow->FinalCleanup(), 0);
}

using RainbowDeathTest = RainbowTest;

TEST_F(RainbowDeathTest, a_failed_validation_stops_the_program) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bring();
    Place(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, -1));
    rainbow->Trigger(0, D3DXVECTOR3(0, 0, 0));
    rainbow->Update(1, 0.98f);
    spy.validateResult = D3DERR_UNSUPPORTEDTEXTUREFILTER;
    EXPECT_EXIT(rainbow->Render(), ::testing::ExitedWithCode(1), "Fatal Error:.*Z9Rainbow.cpp");
    spy.validateResult = D3D_OK;
}

// Over the default sky, looking level with the sun behind the eye: nothing is added before or
// after the show; at its peak the billboard adds coloured bands (red outside, violet inside)
// around its centre, and the sky is untouched off its square.
TEST_F(RainbowTest, at_its_peak_the_rainbow_adds_its_colour_bands_over_the_sky_and_nothing_outside_the_show) {
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    Bring();
    Place(D3DXVECTOR3(0, 0, -8), D3DXVECTOR3(0, 0.2f, -1));
    dome->Update(1, 0);
    const auto both = [&] {
        dome->Render();
        rainbow->Render();
    };
    const std::vector<uint32_t> sky = Drawn("rainbow_sky_only.png", [&] { dome->Render(); });
    rainbow->Update(1, 0.98f);
    EXPECT_EQ(Drawn("rainbow_idle.png", both), sky) << "before any trigger";
    rainbow->Trigger(1, D3DXVECTOR3(0, 0, 0));
    rainbow->Update(2, 1.98f);
    ASSERT_GT(rainbow->alpha, 0.68f);
    const std::vector<uint32_t> px = Drawn("rainbow_peak.png", both);
    rainbow->Update(3, 2.98f);
    EXPECT_EQ(Drawn("rainbow_over.png", both), sky) << "after the show";

    // The square spans 4 units at 8 units' distance: about 40% of the frame around the centre.
    int cx, cy;
    ScreenOf(camera, rainbow->position, &cx, &cy);
    ASSERT_NEAR(cx, kFrame / 2, 1);
    ASSERT_NEAR(cy, kFrame / 2, 1);
    int lifted = 0, redMost = 0, blueMost = 0, greenMost = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kFrame; ++x) {
            const size_t at = size_t(y) * kFrame + x;
            const int dr = Channel(px[at], 16) - Channel(sky[at], 16);
            const int dg = Channel(px[at], 8) - Channel(sky[at], 8);
            const int db = Channel(px[at], 0) - Channel(sky[at], 0);
            EXPECT_GE(std::min({dr, dg, db}), 0) << "only added, at " << x << "," << y;
            const bool inside = std::abs(x - cx) <= 30 && std::abs(y - cy) <= 30;
            if (!inside) {
                EXPECT_EQ(px[at], sky[at]) << "outside the square at " << x << "," << y;
                continue;
            }
            if (dr + dg + db < 30) continue;
            ++lifted;
            if (dr > dg + 8 && dr > db + 8) ++redMost;
            if (dg > dr + 8 && dg > db + 8) ++greenMost;
            if (db > dr + 8 && db > dg + 8) ++blueMost;
        }
    EXPECT_GT(lifted, 300) << "a band across the square";
    EXPECT_GT(redMost, 30);
    EXPECT_GT(greenMost, 30);
    EXPECT_GT(blueMost, 30);
    // Red stands above violet on the centre column: the outer edge of the arc is up.
    int redRow = -1, blueRow = -1, redBest = 0, blueBest = 0;
    for (int y = cy - 25; y <= cy + 25; ++y) {
        const size_t at = size_t(y) * kFrame + cx;
        const int dr = Channel(px[at], 16) - Channel(sky[at], 16);
        const int db = Channel(px[at], 0) - Channel(sky[at], 0);
        const int dg = Channel(px[at], 8) - Channel(sky[at], 8);
        if (dr - db - dg > redBest) redBest = dr - db - dg, redRow = y;
        if (db - dr - dg > blueBest) blueBest = db - dr - dg, blueRow = y;
    }
    ASSERT_GE(redRow, 0);
    ASSERT_GE(blueRow, 0);
    EXPECT_LT(redRow, blueRow);
}

}  // namespace
