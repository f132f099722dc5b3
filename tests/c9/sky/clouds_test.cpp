// The clouds: drift and respawn, hidden clouds, placement and backlight, the clouds near the
// sun, their device steps and a frame of clouds over the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "C3Skydome.h"
#include "C8Cloud.h"
#include "C8Clouds.h"
#include "C8Sun.h"
#include "sky_fixture.h"

namespace {

// Each test writes a cloud's fields directly, turns the eye and the sun, calls Update with the
// present and the previous scene time, and then reads the results back from the cloud, from the
// recorded device calls or from rendered pixels. The manager and its clouds hang in one world, so
// the same objects go through drift, the search near the sun and the device steps. Settings are
// shared by name, which is why a test sets the speed or count it depends on before it updates or
// draws. Device work needs Bring first, while the tests of drift and placement run without it.
class CloudsTest : public SkyTest {
   protected:
    // The base set-up comes first because it provides the app and its world. The fixed seed must
    // precede the manager's constructor, which places the clouds at random, so that every run gets
    // the same field.
    void SetUp() override {
        SkyTest::SetUp();
        srand(7);
        clouds = new C8Clouds(app->world);
        app->world->AddChild(clouds);
        Look(D3DXVECTOR3(0, 2, -30));
        SunTowards(D3DXVECTOR3(0, 0.3f, 1));
    }
    C8Clouds* clouds = nullptr;
};

TEST_F(CloudsTest, the_manager_makes_a_hundred_clouds_in_the_field_before_itself) {
    // The count is 100 clouds plus the manager. The constructor has already put the clouds into
    // the world when SetUp adds the manager, hence its place at index 100. This is an ASSERT
    // because the indexing below relies on it.
    ASSERT_EQ(app->world->children.count, 101);
    EXPECT_EQ(app->world->children.items[100], clouds);
    bool low = false, full = false;
    for (int i = 0; i < C8Clouds::kCloudCount; ++i) {
        C8Cloud* c = clouds->clouds[i];
        ASSERT_EQ(app->world->children.items[i], c);
        EXPECT_EQ(c->index, uint32_t(i));
        EXPECT_LT(c->variant, 10u);
        EXPECT_GE(c->scale, 100.0f);
        EXPECT_LE(c->scale, 200.0f);
        EXPECT_GE(c->position.y, 50.0f);
        EXPECT_LE(c->position.y, 100.0f);
        EXPECT_LE(std::fabs(c->position.x), 500.0f);
        // Variants 3 to 9 are the low clouds, and they alone have a least distance in z.
        if (c->variant >= 3) {
            EXPECT_GE(std::fabs(c->position.z), 250.0f) << "low clouds stand farther out";
            low = true;
        } else {
            full = true;
        }
    }
    // Both kinds must turn up under the fixed seed, or the distance check above could pass without
    // ever running.
    EXPECT_TRUE(low && full);
}

TEST_F(CloudsTest, a_cloud_drifting_past_the_field_respawns_on_the_upwind_edge) {
    skytest::SetSetting("CloudSpeed", 30);
    C8Cloud* c = clouds->clouds[0];
    c->position.x = 480;
    // The arguments are the time now and the time before, so the step is half a second: 480 + 30 *
    // 0.5 = 495, still inside the field. The next step would reach 510, past the edge at 500, and
    // the cloud restarts at exactly -500 with a height from the usual range.
    c->Update(0.5f, 0);
    EXPECT_FLOAT_EQ(c->position.x, 495.0f);
    c->Update(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(c->position.x, -500.0f);
    EXPECT_GE(c->position.y, 50.0f);
    EXPECT_LE(c->position.y, 100.0f);
    skytest::SetSetting("CloudSpeed", 0);
    const D3DXVECTOR3 still = c->position;
    // With speed 0 even a step of 100 seconds moves nothing and causes no respawn.
    c->Update(100, 0);
    EXPECT_EQ(c->position, still);
}

TEST_F(CloudsTest, hidden_clouds_drift_and_wrap_but_compute_and_draw_nothing_else) {
    Bring();
    skytest::SetSetting("CloudCount", 10);
    skytest::SetSetting("CloudSpeed", 30);
    // Index 50 lies beyond the count of 10, which makes this cloud hidden.
    C8Cloud* hidden = clouds->clouds[50];
    // The backlight and the flag are marks that a full update would be free to overwrite; finding
    // both unchanged shows that Update stopped after the drift. The drift itself goes 499 + 30 =
    // 529 and wraps.
    hidden->backlight = 0.25f;
    hidden->flags |= C3Object::culled;
    hidden->position.x = 499;
    hidden->Update(1, 0);
    EXPECT_FLOAT_EQ(hidden->position.x, -500.0f);
    EXPECT_FLOAT_EQ(hidden->backlight, 0.25f);
    EXPECT_TRUE(hidden->flags & C3Object::culled);
    recorder.trace.clear();
    hidden->Render();
    EXPECT_TRUE(recorder.Calls("SetStreamSource").empty());
    skytest::SetSetting("CloudCount", 0);
    clouds->clouds[0]->Render();
    EXPECT_TRUE(recorder.Calls("SetStreamSource").empty());
}

TEST_F(CloudsTest, a_cloud_faces_the_origin_and_is_backlit_with_the_sun_behind_it) {
    skytest::SetSetting("CloudSpeed", 0);
    C8Cloud* c = clouds->clouds[0];
    c->variant = 0;
    // The cloud straight ahead of the eye and the sun exactly behind it.
    c->position = D3DXVECTOR3(0, 60, 300);
    D3DXVECTOR3 toCloud = c->position - D3DXVECTOR3(0, 2, -30);
    SunTowards(toCloud);
    // Equal times make a step of zero, so the cloud stays exactly where the test put it while its
    // backlight, rotation and culling are worked out.
    c->Update(1, 1);
    EXPECT_FLOAT_EQ(c->backlight, 1.0f);
    EXPECT_FALSE(c->flags & C3Object::culled);
    // For z above 0 the quad turns its -z axis onto the way to the origin.
    D3DXVECTOR3 facing;
    const D3DXVECTOR3 front(0, 0, -1);
    D3DXVec3TransformCoord(&facing, &front, &c->rotation);
    D3DXVECTOR3 toOrigin = -c->position;
    D3DXVec3Normalize(&toOrigin, &toOrigin);
    EXPECT_NEAR(D3DXVec3Dot(&facing, &toOrigin), 1.0f, 1e-4f);
    // 60 degrees off that line: no backlight.
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &toCloud);
    const D3DXVECTOR3 side(1, 0, 0);
    // The cloud has x = 0, so n and side are perpendicular unit vectors. The sum has length 1 and
    // a cosine of 0.5 with n, which is 60 degrees.
    SunTowards(0.5f * n + 0.8660254f * side);
    c->Update(1, 1);
    EXPECT_NEAR(c->backlight, 0.0f, 1e-5f);
    // Behind the eye: culled.
    c->position = D3DXVECTOR3(0, 60, -400);
    c->Update(1, 1);
    EXPECT_TRUE(c->flags & C3Object::culled);
}

TEST_F(CloudsTest, clouds_near_the_sun_include_hidden_ones_and_never_exceed_the_count) {
    skytest::SetSetting("CloudCount", 5);
    // Sun point on the ground: 400 units from the eye (0, 2, -30) towards +z.
    SunTowards(D3DXVECTOR3(0, 0, 1));
    for (C8Cloud* c : clouds->clouds) c->position = D3DXVECTOR3(0, 60, -500);
    // The sun point is at z = -30 + 400 = 370, so these three stand 100 units beside it while the
    // rest are 870 away. With a count of 5, clouds 40 and 77 are hidden and cloud 2 is not.
    for (int i : {2, 40, 77}) clouds->clouds[i]->position = D3DXVECTOR3(100, 60, 370);
    C8Cloud* found[15] = {};
    // The count goes both ways: the caller passes the room in the array and gets back the number
    // of clouds written. Room for 2 with three matches gives 2, and room for 0 gives 0.
    int32_t count = 15;
    clouds->GetCloudsNearSun(&count, found);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(found[0], clouds->clouds[2]);
    EXPECT_EQ(found[1], clouds->clouds[40]) << "hidden clouds count too";
    EXPECT_EQ(found[2], clouds->clouds[77]);
    count = 2;
    clouds->GetCloudsNearSun(&count, found);
    EXPECT_EQ(count, 2);
    count = 0;
    clouds->GetCloudsNearSun(&count, found);
    EXPECT_EQ(count, 0);
    for (C8Cloud* c : clouds->clouds) c->position = D3DXVECTOR3(0, 60, 370);
    C8Cloud* all[100] = {};
    count = 100;
    clouds->GetCloudsNearSun(&count, all);
    EXPECT_EQ(count, 100);
}

TEST_F(CloudsTest, a_device_change_keeps_the_world_and_rebuilds_every_quad) {
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    app->world->AddChild(new C8Sun);
    Bring();
    // Taken after the first Bring, so that a second one which added children again would show as a
    // higher number.
    const int32_t objects = app->world->children.count;
    for (C8Cloud* c : clouds->clouds) ASSERT_NE(c->quadBuffer, nullptr);
    app->world->InvalidateDeviceObjects();
    for (C8Cloud* c : clouds->clouds) EXPECT_EQ(c->quadBuffer, nullptr);
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, objects);
    // The mesh and texture counts catch a registration repeated on the second Bring; the cloud's
    // own quad is held in quadBuffer and does not count as a mesh.
    EXPECT_EQ(dome->meshCount, 1);
    EXPECT_EQ(dome->meshRecords[0].vertexCount, 196u);
    for (C8Cloud* c : clouds->clouds) {
        EXPECT_NE(c->quadBuffer, nullptr);
        EXPECT_EQ(c->meshCount, 0);
        EXPECT_EQ(c->textureCount, 2);
    }
}

// The default sky with clouds and the sun: a cloud placed ahead shows its colour over the sky.
TEST_F(CloudsTest, clouds_over_the_default_sky_show_the_cloud_colour_where_opaque) {
    C3Skydome* dome = new C3Skydome;
    app->world->AddChild(dome);
    C8Sun* sun = new C8Sun;
    app->world->AddChild(sun);
    Bring();
    skytest::SetSetting("CloudSpeed", 0);
    skytest::SetSetting("CloudCount", 100);
    // Looking up a little into the cloud layer.
    Look(D3DXVECTOR3(0, -10, -30));
    SunTowards(D3DXVECTOR3(0.4f, 0.5f, 1));
    C8Cloud* ahead = clouds->clouds[0];
    ahead->variant = 0;
    ahead->position = D3DXVECTOR3(-40, 60, 250);
    // All updates follow the final eye and sun, since the clouds' culling and world matrices
    // depend on them.
    dome->Update(1, 1);
    sun->Update(1, 0);
    for (C8Cloud* c : clouds->clouds) c->Update(1, 1);
    sun->flags |= C3Object::glarePass;
    // The sky alone is the baseline for comparing the same pixels with and without clouds.
    const std::vector<uint32_t> sky = Frame("clouds_sky_only.png", [&] { dome->Render(); });
    const std::vector<uint32_t> px = Frame("clouds_default.png", [&] {
        dome->Render();
        for (C8Cloud* c : clouds->clouds)
            if (!(c->flags & C3Object::culled)) c->Render();
        sun->Render();
    });
    int x, y;
    D3DXVECTOR3 centre;
    D3DXVECTOR3 mid(0, 0, 0);
    // The quad's local origin taken through its world matrix gives the cloud's centre, valid only
    // once Update has run.
    D3DXVec3TransformCoord(&centre, &mid, &ahead->world);
    ScreenOf(camera, centre, &x, &y);
    ASSERT_GT(x, 0);
    ASSERT_LT(x, kFrame);
    ASSERT_GT(y, 0);
    ASSERT_LT(y, kFrame);
    // Somewhere around the cloud's centre it is whiter than the blue sky behind.
    int whiter = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const int px_ = x + dx, py = y + dy;
            if (px_ < 0 || py < 0 || px_ >= kFrame || py >= kFrame) continue;
            const uint32_t c = px[size_t(py) * kFrame + px_], s = sky[size_t(py) * kFrame + px_];
            // Each pixel that passes adds 1. Red must rise by more than 40 and green by more than
            // 20; blue is left out because the sky is already strong in it. At most 13 * 13 = 169
            // pixels are looked at.
            whiter += Channel(c, 16) > Channel(s, 16) + 40 && Channel(c, 8) > Channel(s, 8) + 20;
        }
    EXPECT_GT(whiter, 20);
}

}  // namespace
