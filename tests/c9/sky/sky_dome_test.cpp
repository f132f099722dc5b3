// The sky dome's polar coordinates and colours, and the sun's placement, fade and layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "C3Skydome.h"
#include "C8MenuData.h"
#include "C8Sun.h"
#include "MeshVertex.h"
#include "StaticMeshes.h"
#include "sky_fixture.h"

namespace {

// Tests the sky dome and the sun on three levels: plain values such as texture coordinates,
// positions and fades, the device calls their rendering records, and the colours of pixels read
// back from drawn frames. A fixture puts the object into the world, Bring creates its device
// resources, Look and SunTowards place the eye and the light, and Update then works from these
// before Render draws. A moved camera or changed light therefore needs a new Update before its
// effect is checked.
struct PolarCase {
    D3DXVECTOR3 point;
    float u, v;
};

TEST(SkydomeCoordinates, zenith_maps_to_the_centre_and_the_horizon_to_the_half_radius_circle) {
    // The distance from the centre (0.5, 0.5) is the angle from the zenith divided by 180 degrees.
    // At height 150 of radius 300 that angle is 60 degrees, so v lies 1/3 beyond the centre; at
    // the horizon 90 degrees gives 0.5.
    const PolarCase cases[] = {
        {{0, 300, 0}, 0.5f, 0.5f}, {{300, 0, 0}, 1.0f, 0.5f},  {{-300, 0, 0}, 0.0f, 0.5f},
        {{0, 0, 300}, 0.5f, 1.0f}, {{0, 0, -300}, 0.5f, 0.0f}, {{0, 150, 259.8076f}, 0.5f, 0.5f + 1.0f / 3},
        {{0, 301, 0}, 0.0f, 0.0f},  // above the top: not a number, taken as 0
    };
    for (const PolarCase& c : cases) {
        // No expected value is negative, so an output left unwritten fails the comparison.
        float u = -1, v = -1;
        C3Skydome::PolarCoordinate(c.point.x, c.point.y, c.point.z, 300, &u, &v);
        EXPECT_NEAR(u, c.u, 1e-4f) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(v, c.v, 1e-4f) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

class SkydomeTest : public SkyTest {
   protected:
    void SetUp() override {
        SkyTest::SetUp();
        dome = new C3Skydome;
        // The world must hold the dome for Bring and the device changes to reach it.
        app->world->AddChild(dome);
    }
    // Every vertex of the dome's buffer against its source: position kept, polar coordinate.
    void ExpectPolarBuffer() {
        const MeshRecord& m = dome->meshRecords[0];
        ASSERT_NE(m.vertexBuffer, nullptr);
        void* locked = nullptr;
        // Offset 0 and size 0 lock the whole buffer.
        ASSERT_EQ(m.vertexBuffer->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
        const auto* got = static_cast<const MeshVertex*>(locked);
        const auto* src = static_cast<const MeshVertex*>(m.vertices);
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            float u, v;
            C3Skydome::PolarCoordinate(src[i].position.x, src[i].position.y, src[i].position.z, 300, &u, &v);
            // These checks carry on after a failure, so Unlock is still reached; an ASSERT here
            // would return with the buffer locked.
            EXPECT_EQ(got[i].position.y, src[i].position.y) << i;
            EXPECT_FLOAT_EQ(got[i].u, u) << i;
            EXPECT_FLOAT_EQ(got[i].v, v) << i;
        }
        m.vertexBuffer->Unlock();
    }
    C3Skydome* dome = nullptr;
};

TEST_F(SkydomeTest, restore_writes_polar_coordinates_into_the_domes_buffer_after_every_device_change) {
    Bring();
    // The dome's top equals the radius of 300 that ExpectPolarBuffer passes on; with another
    // height its expected coordinates would not fit.
    EXPECT_FLOAT_EQ(dome->boundsMax.y, 300.0f);
    ExpectPolarBuffer();
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    Bring();
    // The second Bring must reuse the mesh record; appending one would give a count of 2.
    EXPECT_EQ(dome->meshCount, 1);
    EXPECT_EQ(dome->meshRecords[0].vertexCount, SkyDomeMeshRecord.vertexCount);
    ExpectPolarBuffer();
}

TEST_F(SkydomeTest, the_dome_draws_its_whole_mesh_as_a_list_with_the_gradient) {
    Bring();
    Look(D3DXVECTOR3(0, 1, -20));
    dome->Update(0, 0);
    // Drops the calls made while loading, so that the lists below hold those of Render alone.
    recorder.trace.clear();
    ASSERT_EQ(dome->Render(), 0);
    // The first number, 4, is D3DPT_TRIANGLELIST. One call must cover all the vertices, starting
    // at index 0.
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 " +
                                       std::to_string(SkyDomeMeshRecord.vertexCount) + " 0 " +
                                       std::to_string(SkyDomeMeshRecord.indexCount)});
    // The last number is the stride: 32 bytes a vertex.
    EXPECT_EQ(recorder.Calls("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 0 32"});
}

// The horizon ring shows the horizon colour the world clears to, the zenith the high colour.
TEST_F(SkydomeTest, the_horizon_ring_matches_the_horizon_colour_and_the_zenith_the_high_colour) {
    struct ColourCase {
        const char* frame;
        uint32_t high, low, lowAdd;
    };
    const ColourCase cases[] = {
        {"sky_default.png", 0xFF0B0BAC, 0xFF0025FE, 0xFF9FE6F7},
        {"sky_sunset.png", 0xFF301050, 0xFF803010, 0xFF604010},
    };
    // Loaded once, before the colours are set: each case must take effect through Update and
    // Render without restoring the device objects.
    Bring();
    for (const ColourCase& c : cases) {
        skytest::SetSetting("SkyHighColor", c.high);
        skytest::SetSetting("SkyLowColor", c.low);
        skytest::SetSetting("SkyLowAddColor1", c.lowAdd);
        // Looking level from 2 units above the dome's rim: the rim lies just below the centre row.
        Look(D3DXVECTOR3(0, 0, -20));
        dome->Update(0, 0);
        const std::vector<uint32_t> level = Frame(c.frame, [&] { dome->Render(); });
        // Computed from the settings just written, so the expected colour follows the case.
        const DWORD horizon = PackHorizonColor(GetHorizonColor());
        const uint32_t ring = level[size_t(kFrame / 2) * kFrame + kFrame / 2];
        // Shifts 16, 8 and 0 pick red, green and blue; alpha is not compared.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(ring, shift), Channel(horizon, shift), 6) << c.frame << " channel " << shift;
        // Straight up: the centre of the gradient, the high colour alone.
        Look(D3DXVECTOR3(0.01f, -50, 0));
        // The eye stands a hair off the vertical axis, because a view direction exactly parallel
        // to a vertical up vector would leave the camera's sideways axis undefined.
        dome->Update(0, 0);
        const std::vector<uint32_t> up = Frame("sky_zenith.png", [&] { dome->Render(); });
        const uint32_t top = up[size_t(kFrame / 2) * kFrame + kFrame / 2];
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(top, shift), Channel(c.high, shift), 6)
                << c.frame << " zenith channel " << shift;
    }
}

// ---- the sun ----

class SunTest : public SkyTest {
   protected:
    void SetUp() override {
        SkyTest::SetUp();
        sun = new C8Sun;
        app->world->AddChild(sun);
    }
    C8Sun* sun = nullptr;
};

TEST_F(SunTest, the_sun_stands_200_units_from_the_eye_against_the_light) {
    Look(D3DXVECTOR3(0, 2, -30));
    SunTowards(D3DXVECTOR3(0, 0.3f, 1));
    sun->Update(0.1f, 0);
    D3DXVECTOR3 toSun(0, 0.3f, 1);
    D3DXVec3Normalize(&toSun, &toSun);
    // The direction has length 1.044, so the sun is expected near (0, 59.5, 161.6): 57.5 up and
    // 191.6 ahead of the eye.
    const D3DXVECTOR3 expected = D3DXVECTOR3(0, 2, -30) + 200 * toSun;
    EXPECT_NEAR(sun->position.x, expected.x, 1e-3f);
    EXPECT_NEAR(sun->position.y, expected.y, 1e-3f);
    EXPECT_NEAR(sun->position.z, expected.z, 1e-3f);
    EXPECT_FALSE(sun->flags & C3Object::culled);
}

// The first visible update gives fade = dt; it rises to 1, and out of view falls to 0.2.
TEST_F(SunTest, the_fade_rises_in_view_and_falls_to_a_fifth_out_of_view) {
    Look(D3DXVECTOR3(0, 2, -30));
    SunTowards(D3DXVECTOR3(0, 0.3f, 1));
    struct Step {
        bool inView;
        float now, prev, fade;
    };
    // The fade changes by 1 per second, and each prev is the now of the row before. Row three adds
    // 0.7 to 0.5 and stops at 1; row four takes off 0.4 and gives 0.6; row six would go below 0.2
    // and is held there.
    const Step steps[] = {
        {true, 0.1f, 0.0f, 0.1f},  {true, 0.5f, 0.1f, 0.5f},  {true, 1.2f, 0.5f, 1.0f},
        {false, 1.6f, 1.2f, 0.6f}, {false, 2.0f, 1.6f, 0.2f}, {false, 3.0f, 2.0f, 0.2f},
        {true, 3.4f, 3.0f, 0.6f},  {true, 3.8f, 3.4f, 1.0f},
    };
    for (const Step& s : steps) {
        SunTowards(s.inView ? D3DXVECTOR3(0, 0.3f, 1) : D3DXVECTOR3(0, 0.3f, -1));
        sun->Update(s.now, s.prev);
        EXPECT_NEAR(sun->fade, s.fade, 1e-5f) << "at " << s.now;
        EXPECT_EQ((sun->flags & C3Object::culled) != 0, !s.inView) << "at " << s.now;
    }
    // A separate sun with no earlier fade shows that the lower limit also lifts: from 0 it goes
    // straight to 0.2. It is not a child of the world, so the test cleans it up itself.
    C8Sun fresh;
    SunTowards(D3DXVECTOR3(0, 0.3f, -1));
    fresh.Update(0.1f, 0);
    EXPECT_FLOAT_EQ(fresh.fade, 0.2f) << "out of view at once";
    fresh.FinalCleanup();
}

TEST_F(SunTest, the_sun_draws_three_layers_only_in_the_glare_pass_and_while_the_setting_is_on) {
    Bring();
    Look(D3DXVECTOR3(0, 2, -30));
    SunTowards(D3DXVECTOR3(0, 0.3f, 1));
    sun->Update(1, 0);
    // The trace is cleared only here, so the counts below add up over all three renders; the first
    // two must leave nothing for the third to hide.
    recorder.trace.clear();
    sun->Render();
    EXPECT_TRUE(recorder.Calls("SetTexture").empty()) << "outside the glare pass";
    // Set by hand, since the test calls Render directly. From here on only the setting can hold
    // the sun back.
    sun->flags |= C3Object::glarePass;
    skytest::SetSetting("Sun", 0);
    sun->Render();
    EXPECT_TRUE(recorder.Calls("SetTexture").empty()) << "with the sun off";
    skytest::SetSetting("Sun", 1);
    sun->Render();
    EXPECT_EQ(recorder.Calls("SetTexture").size(), 3u);
    // State 7 is D3DRS_ZENABLE. The single entry also means that the two skipped renders left it
    // alone.
    EXPECT_EQ(recorder.Calls("RS 7"), std::vector<std::string>{"RS 7 1"}) << "depth test on at the end";
}

TEST_F(SunTest, a_device_change_keeps_the_world_and_gives_the_sun_a_new_quad) {
    app->world->AddChild(new C3Skydome);
    Bring();
    // Counted after the first Bring, so children added by loading are included and a second load
    // must not add them again.
    const int32_t objects = app->world->children.count;
    ASSERT_NE(sun->quad->vertexBuffer, nullptr);
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(sun->quad->vertexBuffer, nullptr);
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    EXPECT_NE(sun->quad->vertexBuffer, nullptr);
    // One texture for each of the three layers; registering them again would make 6.
    EXPECT_EQ(sun->textureCount, 3) << "the textures are registered once";
    // The quad hangs on its own pointer and does not count as one of the sun's meshes.
    EXPECT_EQ(sun->meshCount, 0);
}

// The sky at the default settings with the sun and its glow drawn over it: the glow brightest
// at the sun's screen point, the sky keeping its colour far from it.
TEST_F(SunTest, the_sun_and_its_glow_light_the_sky_at_its_screen_point) {
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    Bring();
    Look(D3DXVECTOR3(0, 2, -30));
    SunTowards(D3DXVECTOR3(0.3f, 0.35f, 1));
    dome->Update(1, 0);
    sun->Update(1, 0);
    // The first update already brings the fade to 1 with a step of one second; this one shows that
    // it stays there.
    sun->Update(2, 1);
    ASSERT_FLOAT_EQ(sun->fade, 1.0f);
    sun->flags |= C3Object::glarePass;
    // The same dome without the sun gives the baseline for every brightness comparison below.
    const std::vector<uint32_t> sky = Frame("sun_sky_only.png", [&] { dome->Render(); });
    const std::vector<uint32_t> px = Frame("sun_default.png", [&] {
        dome->Render();
        sun->Render();
    });
    int x, y;
    ScreenOf(camera, sun->position, &x, &y);
    // The margin of 8 keeps the sample 6 pixels to the left inside the frame and on the same row.
    ASSERT_GT(x, 8);
    ASSERT_LT(x, kFrame - 8);
    ASSERT_GT(y, 8);
    ASSERT_LT(y, kFrame - 8);
    const size_t at = size_t(y) * kFrame + x;
    // Lum adds three channels, so pure white is 765.
    EXPECT_GT(Lum(px[at]), 700) << "the disc is near white";
    EXPECT_GT(Lum(px[at]) - Lum(sky[at]), 100);
    // The glow spreads some pixels around the disc.
    const size_t aside = size_t(y) * kFrame + (x - 6);
    EXPECT_GT(Lum(px[aside]), Lum(sky[aside]));
    // Far off in the lower left corner the sky is the sky.
    const size_t corner = size_t(kFrame - 3) * kFrame + 2;
    EXPECT_NEAR(Lum(px[corner]), Lum(sky[corner]), 6);
}

}  // namespace

namespace {

// A sunset: warm sky settings and the sun a few degrees over the horizon, its disc lit over the
// ring of the horizon colour.
TEST_F(SunTest, a_sunset_sky_shows_the_low_sun_over_the_warm_horizon) {
    skytest::SetSetting("SkyHighColor", 0xFF301050);
    skytest::SetSetting("SkyLowColor", 0xFF803010);
    skytest::SetSetting("SkyLowAddColor1", 0xFF604010);
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    Bring();
    Look(D3DXVECTOR3(0, 0, -20));
    // About 4.5 degrees above the horizon and to the left of the view axis.
    SunTowards(D3DXVECTOR3(-0.2f, 0.08f, 1));
    dome->Update(1, 0);
    sun->Update(1, 0);
    sun->flags |= C3Object::glarePass;
    const std::vector<uint32_t> sky = Frame("sunset_sky_only.png", [&] { dome->Render(); });
    const std::vector<uint32_t> px = Frame("sunset_sun.png", [&] {
        dome->Render();
        sun->Render();
    });
    int x, y;
    ScreenOf(camera, sun->position, &x, &y);
    ASSERT_GT(x, 4);
    // Rows count downwards and the camera looks level, so the horizon lies at the middle row and
    // smaller y is higher.
    ASSERT_LT(y, kFrame / 2) << "the sun stands over the horizon";
    const size_t at = size_t(y) * kFrame + x;
    EXPECT_GT(Lum(px[at]), 600);
    // The sky around it is the warm sunset sky: red above blue.
    const size_t far = size_t(kFrame / 2 - 3) * kFrame + kFrame - 4;
    // This pixel lies three rows above the middle near the right edge, on the side away from the
    // sun.
    EXPECT_GT(Channel(sky[far], 16), Channel(sky[far], 0));
    // Looser than a plain sky match, leaving room for some glow this far out.
    EXPECT_NEAR(Lum(px[far]), Lum(sky[far]), 30);
}

}  // namespace
