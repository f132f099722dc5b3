// The light shafts: their fog and shafts made once, their placement under the clouds near the
// sun, their orientation toward the sun point with its horizon guard, and a device change of the
// whole fog set (the scene fog with the sea box and the sea's waves, the shafts' fog).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "C8Cloud.h"
#include "C8Clouds.h"
#include "Z9Seabox.h"
#include "Z9VolumeLight.h"
#include "Z9VolumeLights.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"
#include "fog_fixture.h"

namespace {

class RecordingHost : public C3Object {
   public:
    void RenderMember(C3Object* member) override { members.push_back(member); }
    std::vector<C3Object*> members;
};

class LightShaftsTest : public FogTest {
   protected:
    void SetUp() override {
        FogTest::SetUp();
        srand(3);
    }
    // Every cloud far from the sun point but those given, at their indices.
    void PlaceClouds(C8Clouds* clouds, const std::map<int, D3DXVECTOR3>& at) {
        for (int i = 0; i < C8Clouds::kCloudCount; ++i) clouds->clouds[i]->position = D3DXVECTOR3(5000, 80, 5000);
        for (const auto& [index, p] : at) clouds->clouds[index]->position = p;
    }
    std::map<std::string, int> Census() {
        std::map<std::string, int> n;
        for (int i = 0; i < app->world->children.count; ++i) ++n[app->world->children.items[i]->name];
        return n;
    }
};

TEST_F(LightShaftsTest, init_makes_the_fog_then_thirty_shafts_that_join_it) {
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    EXPECT_STREQ(lights->name, "Z9VolumeLights");
    Bring();
    ASSERT_NE(lights->fog, nullptr);
    Z9VolumeFog* fog = lights->fog;
    EXPECT_FLOAT_EQ(fog->range, 1200.0f);
    EXPECT_EQ(fog->exponent, 4);
    EXPECT_EQ(fog->useRampImage, 0);
    EXPECT_EQ(fog->alphaBlend, 0);
    EXPECT_FLOAT_EQ(fog->density, 0.7f);
    // The list: the lights, their fog, the 30 shafts, then the fog's codec (made when the pass
    // reached the fog, so after the shafts).
    ASSERT_EQ(app->world->children.count, 1 + 1 + 30 + 1);
    EXPECT_EQ(app->world->children.items[1], fog);
    ASSERT_EQ(fog->members.count, 30);
    for (int i = 0; i < 30; ++i) {
        ASSERT_NE(lights->lights[i], nullptr);
        EXPECT_EQ(app->world->children.items[2 + i], lights->lights[i]);
        EXPECT_EQ(fog->members.items[i], lights->lights[i]);
        EXPECT_FLOAT_EQ(lights->lights[i]->cullDistance, 1000.0f);
        EXPECT_TRUE(lights->lights[i]->flags & C3Object::alwaysVisible);
        // A random start 20 up, within 25 of the origin.
        EXPECT_FLOAT_EQ(lights->lights[i]->position.y, 20.0f);
        EXPECT_LE(std::fabs(lights->lights[i]->position.x), 25.0f);
    }
    EXPECT_EQ(app->world->children.items[32], fog->codec);
    EXPECT_EQ(fog->codec->exponent, 4);
}

// The sun straight overhead puts the sun point at the eye: the clouds within 320 of it are near.
TEST_F(LightShaftsTest, shafts_stand_in_pairs_under_the_near_clouds_on_the_sun_side) {
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    lights->clouds = clouds;
    Bring();
    aimed.Look(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 50, -100));
    app->world->sunDirection = D3DXVECTOR4(0, -1, 0, 1);
    PlaceClouds(clouds, {{3, {100, 80, -50}}, {10, {10, 70, 0.0f}}, {20, {-30, 90, 0.01f}}, {50, {200, 60, -100}}});
    int32_t n = 15;
    C8Cloud* near[15];
    clouds->GetCloudsNearSun(&n, near);
    ASSERT_EQ(n, 4) << "the clouds GetCloudsNearSun returns";
    lights->Update(1, 0.98f);
    struct Expected {
        int shaft;
        D3DXVECTOR3 at;
    };
    const Expected active[] = {{0, {100, 90, -50}}, {1, {120, 85, -50}}, {2, {10, 80, 0}},
                               {3, {30, 75, 0}},    {6, {200, 70, -100}}, {7, {220, 65, -100}}};
    std::vector<bool> on(30, false);
    for (const Expected& e : active) {
        on[e.shaft] = true;
        EXPECT_EQ(lights->lights[e.shaft]->active, 1) << e.shaft;
        EXPECT_EQ(lights->lights[e.shaft]->position, e.at) << e.shaft;
    }
    for (int i = 0; i < 30; ++i)
        if (!on[i]) {
            EXPECT_EQ(lights->lights[i]->active, 0) << i << ": a cloud with z above 0, or no cloud";
        }

    // The next frame starts from all inactive: a cloud gone from near the sun takes its pair.
    PlaceClouds(clouds, {{50, {200, 60, -100}}});
    lights->Update(1.02f, 1);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(lights->lights[i]->active, i < 2 ? 1 : 0) << i;
    EXPECT_EQ(lights->lights[0]->position, D3DXVECTOR3(200, 70, -100));

    // Without a cloud manager the shafts keep their last placement.
    lights->clouds = nullptr;
    lights->Update(1.04f, 1.02f);
    EXPECT_EQ(lights->lights[0]->active, 1);
    EXPECT_EQ(lights->lights[2]->active, 0);
}

TEST_F(LightShaftsTest, at_most_fifteen_clouds_place_all_thirty_shafts) {
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    C8Clouds* clouds = new C8Clouds(app->world);
    app->world->AddChild(clouds);
    lights->clouds = clouds;
    Bring();
    aimed.Look(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 50, -100));
    app->world->sunDirection = D3DXVECTOR4(0, -1, 0, 1);
    std::map<int, D3DXVECTOR3> at;
    for (int i = 0; i < 20; ++i) at[i * 5] = D3DXVECTOR3(float(i * 10), 60, -float(i));
    PlaceClouds(clouds, at);
    lights->Update(1, 0.98f);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(lights->lights[2 * i]->active, 1);
        EXPECT_EQ(lights->lights[2 * i]->position, D3DXVECTOR3(float(i * 10), 70, -float(i)));
    }
}

// The shafts' sun is the scene's with its height raised to at least 35 degrees; a shaft hangs
// from its position toward the sun point, 300 from the eye, and reaches down to the height -10.
TEST_F(LightShaftsTest, a_shaft_points_at_the_sun_point_and_reaches_down_to_minus_ten) {
    struct SunCase {
        uint32_t height, direction;
        float used;
    };
    const SunCase suns[] = {{30, 0, 35}, {0, 90, 35}, {60, 200, 60}};
    for (const SunCase& s : suns) {
        seatest::SetSetting("SunHeight", s.height);
        seatest::SetSetting("SunDirection", s.direction);
        const D3DXVECTOR3 v = Z9VolumeLight::ShaftSunDirection();
        EXPECT_NEAR(v.y, -std::sin(s.used * 0.0174532924f), 1e-5f) << s.height;
        EXPECT_NEAR(std::atan2(v.x, v.z), std::remainder(s.direction * 0.0174532924f, 6.2831853f), 1e-4f);
    }
    seatest::SetSetting("SunHeight", 30);
    seatest::SetSetting("SunDirection", 0);
    Z9VolumeLight* shaft = Make<Z9VolumeLight>();
    Bring();
    aimed.Look(D3DXVECTOR3(3, 2, 1), D3DXVECTOR3(0, 50, -100));
    shaft->position = D3DXVECTOR3(100, 90, -50);
    shaft->Update(1, 0.98f);
    EXPECT_EQ(shaft->unreachable, 0);
    D3DXVECTOR3 eye(3, 2, 1);
    const D3DXVECTOR3 sunPoint = eye - 300.0f * Z9VolumeLight::ShaftSunDirection();
    D3DXVECTOR3 top, bottom, dir = sunPoint - shaft->position;
    const D3DXVECTOR3 localTop(0, 0, 0), localBottom(0, -1, 0);
    D3DXVec3TransformCoord(&top, &localTop, &shaft->world);
    D3DXVec3TransformCoord(&bottom, &localBottom, &shaft->world);
    const D3DXVECTOR3 offset = top - shaft->position;
    EXPECT_NEAR(D3DXVec3Length(&offset), 0, 1e-3f);
    EXPECT_NEAR(bottom.y, -10.0f, 1e-2f);
    D3DXVECTOR3 down = top - bottom, cross;
    D3DXVec3Normalize(&down, &down);
    D3DXVec3Normalize(&dir, &dir);
    D3DXVec3Cross(&cross, &down, &dir);
    EXPECT_NEAR(D3DXVec3Length(&cross), 0, 1e-4f) << "the shaft runs along the line to the sun point";
    EXPECT_GT(D3DXVec3Dot(&down, &dir), 0.0f);
    // Its width stays the slab's 40 units.
    const D3DXVECTOR3 localSide(1, 0, 0);
    D3DXVECTOR3 side;
    D3DXVec3TransformCoord(&side, &localSide, &shaft->world);
    side -= top;
    EXPECT_NEAR(D3DXVec3Length(&side), 1.0f, 1e-4f);
}

// A shaft at or above its sun point (the sun at or below its horizon) cannot reach down toward
// it: it is left undrawn that frame with no division by a zero or negative rise, and drawn again
// once the sun point stands above it.
TEST_F(LightShaftsTest, a_sun_point_at_or_below_the_shafts_horizon_leaves_it_undrawn) {
    Z9VolumeLight* shaft = Make<Z9VolumeLight>();
    Bring();
    aimed.Look(D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 50, -100));
    const D3DXVECTOR3 sunPoint = D3DXVECTOR3(0, 2, 0) - 300.0f * Z9VolumeLight::ShaftSunDirection();
    struct GuardCase {
        const char* what;
        D3DXVECTOR3 at;
        int32_t unreachable;
    };
    const GuardCase cases[] = {
        {"level with the sun point", {100, sunPoint.y, -50}, 1},
        {"above it", {100, sunPoint.y + 50, -50}, 1},
        {"straight above it", {sunPoint.x, sunPoint.y + 10, sunPoint.z}, 1},
        {"below it", {100, 90, -50}, 0},
    };
    RecordingHost host;
    for (const GuardCase& c : cases) {
        shaft->position = c.at;
        shaft->active = 1;
        shaft->Update(1, 0.98f);
        EXPECT_EQ(shaft->unreachable, c.unreachable) << c.what;
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(shaft->world.m[i / 4][i % 4])) << c.what;
            if (!c.unreachable) {
                ASSERT_TRUE(std::isfinite(shaft->worldViewProjT.m[i / 4][i % 4])) << c.what;
            }
        }
        host.members.clear();
        shaft->renderHost = &host;
        shaft->Render();
        shaft->renderHost = nullptr;
        EXPECT_EQ(host.members.size(), c.unreachable ? 0u : 1u) << c.what;
    }
    // Inactive, or outside a host's pass, nothing is drawn either.
    shaft->active = 0;
    shaft->renderHost = &host;
    host.members.clear();
    shaft->Render();
    shaft->renderHost = nullptr;
    EXPECT_TRUE(host.members.empty());
    recorder.trace.clear();
    shaft->active = 1;
    shaft->Render();
    EXPECT_TRUE(host.members.empty());
}

// The whole fog set through device changes (delete and init again) and a reset (invalidate and
// restore): the same objects, the same members in each fog, the same codecs; the ramp image and
// the targets come back.
TEST_F(LightShaftsTest, device_changes_leave_objects_and_fog_members_as_they_were) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9VolumeLights* lights = Make<Z9VolumeLights>();
    CurrentSceneFog = Make<Z9VolumeFog>();
    CurrentSceneFog->useRampImage = 1;
    Z9Seabox* box = Make<Z9Seabox>();
    CurrentSceneFog->AddFogVolume(box);
    CurrentSea = Make<Z9WaveFace>();
    Bring();
    const int count = app->world->children.count;
    const std::map<std::string, int> census = Census();
    EXPECT_EQ(census.at("Z9CodecTexture"), 2);
    EXPECT_EQ(census.at("Z9VolumeFog"), 2);
    EXPECT_EQ(census.at("Z9VolumeLight"), 30);
    auto membersOf = [](Z9VolumeFog* fog) {
        return std::vector<C3Object*>(fog->members.items, fog->members.items + fog->members.count);
    };
    // The scene fog holds the sea box, then the sea's ten waves.
    const std::vector<C3Object*> sceneMembers = membersOf(CurrentSceneFog), shaftMembers = membersOf(lights->fog);
    ASSERT_EQ(sceneMembers.size(), 11u);
    EXPECT_EQ(sceneMembers[0], box);
    for (int i = 0; i < Z9WaveFace::kWaveCount; ++i) EXPECT_EQ(sceneMembers[1 + i], CurrentSea->waves[i]);
    ASSERT_EQ(shaftMembers.size(), 30u);
    Z9CodecTexture* sceneCodec = CurrentSceneFog->codec;
    EXPECT_NE(CurrentSceneFog->rampTexture, nullptr);

    for (int round = 0; round < 2; ++round) {
        DeviceChange();
        EXPECT_EQ(app->world->children.count, count) << round;
        EXPECT_EQ(Census(), census) << round;
        EXPECT_EQ(membersOf(CurrentSceneFog), sceneMembers) << round;
        EXPECT_EQ(membersOf(lights->fog), shaftMembers) << round;
        EXPECT_EQ(CurrentSceneFog->codec, sceneCodec);
        EXPECT_NE(CurrentSceneFog->rampTexture, nullptr);
        EXPECT_NE(CurrentSceneFog->targetSurfaces[2], nullptr);
    }
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(CurrentSceneFog->rampTexture, nullptr);
    EXPECT_EQ(CurrentSceneFog->targetSurfaces[0], nullptr);
    EXPECT_EQ(CurrentSceneFog->savedColorSurface, nullptr);
    EXPECT_EQ(sceneCodec->codecXY, nullptr);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(app->world->children.count, count);
    EXPECT_EQ(membersOf(CurrentSceneFog), sceneMembers);
    EXPECT_NE(CurrentSceneFog->rampTexture, nullptr);
    EXPECT_NE(sceneCodec->codecXY, nullptr);
    EXPECT_EQ(CurrentSceneFog->targetWidth, uint32_t(kSize));
    CurrentSea = nullptr;
}

}  // namespace
