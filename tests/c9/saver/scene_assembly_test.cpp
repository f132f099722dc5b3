// The scene assembly's list order, and the settings tree held by the menu object across a
// device change until the run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C3Camera.h"
#include "C3World.h"
#include "C7TexturePanel.h"
#include "C4BlendTexture.h"
#include "C7ShadowMap.h"
#include "C7Surfer.h"
#include "C8AniPanel.h"
#include "C8AnimSprays.h"
#include "C8Clouds.h"
#include "C8Judge.h"
#include "C8NormalGenerator.h"
#include "C8SurferCam.h"
#include "C8MenuUI.h"
#include "C8NoiseVolume.h"
#include "C8ThrashShot.h"
#include "SurferAI.h"
#include "Z9Fork.h"
#include "Z9Rainbow.h"
#include "Z9WaveFace.h"
#include "SceneGlobals.h"
#include "C4BlendTexture.h"
#include "C8NormalGenerator.h"
#include "Z9GlareBuffer.h"
#include "Z9WaveSpot.h"
#include "Z9CodecTexture.h"
#include "Z9VolumeFog.h"
#include "Z9VolumeLights.h"
#include "saver_fixture.h"

namespace {

// The world's list after the assembly, by class name.
std::vector<std::string> AssemblyOrder() {
    // The expected list has 9 single objects, 100 clouds, 23 objects from the middle table, 35
    // text panels and 6 closing objects, 173 in all. The text panels therefore begin at index 9 +
    // 100 + 23 = 132, a number the order test uses directly, so adding an object ahead of them
    // shifts it.
    std::vector<std::string> order = {
        "C8MenuUI", "C8Camera", "C4BlendTexture", "C8PerturbTex", "Z9CodecTexture", "Z9Gamma",
        "C3Skydome", "Z9VolumeLights", "C8Sun"};
    order.insert(order.end(), 100, "C8Cloud");
    const char* middle[] = {"C8Clouds", "Z9Sand", "Z9VolumeFog", "Z9Seabox", "Z9Resort", "Z9GlareBuffer", "Z9Yasi",
                            "Z9WaveFace", "C8NormalGenerator", "C8SurferCam", "C8NormalGenerator",
                            "C8NormalGenerator", "C7Surfer", "Z9Fork", "C8SurferCam", "C7ShadowMap",
                            "C8SurferSprays", "Z9Rainbow", "Z9Namiuchi", "C8AnimSprays", "C3Flare", "Z9WaveSpot",
                            "C8NormalGenerator"};
    order.insert(order.end(), std::begin(middle), std::end(middle));
    order.insert(order.end(), 35, "C7TexturePanel");
    for (const char* last : {"C8ColorPanel", "C8Judge", "C8TimeKeeper", "C8ThrashShot", "C8NoiseVolume", "C8AniPanel"})
        order.push_back(last);
    return order;
}

// Tells whether a name equals one of the alternatives in a pattern separated by bars. Each pass
// compares the piece from start up to the next bar, and the final return compares what follows the
// last bar. With "A|BC" and "BC", the first piece fails, start becomes 2 and the rest matches.
// Pieces must match whole, and a pattern without a bar is a plain equality test.
bool Matches(const std::string& pattern, const std::string& name) {
    size_t start = 0;
    for (size_t bar; (bar = pattern.find('|', start)) != std::string::npos; start = bar + 1)
        if (pattern.compare(start, bar - start, name) == 0) return true;
    return pattern.compare(start, std::string::npos, name) == 0;
}

// The cases run OneTimeSceneInit on the world that the application's constructor made, without
// calling Create, and then inspect the child list and the global pointers. The fixture does not
// reset CurrentCamera, so each case clears it before the next one starts.
class SceneAssemblyTest : public SaverTest {};

TEST_F(SceneAssemblyTest, objects_stand_in_the_assembly_order) {
    ASSERT_NE(app->world, nullptr);
    EXPECT_EQ(app->OneTimeSceneInit(), 0);
    const std::vector<std::string> order = AssemblyOrder();
    ASSERT_EQ(order.size(), 173u);
    // Every object made so far stands at its place relative to the others, none out of order.
    size_t next = 0;
    // Collects the names as found, for the exact comparison after the walk.
    std::vector<std::string> names;
    for (int i = 0; i < app->world->children.count; ++i) {
        const std::string name = static_cast<C3Object*>(app->world->children.items[i])->name;
        names.push_back(name);
        while (next < order.size() && !Matches(order[next], name)) ++next;
        // The walk only moves forward. It may skip expected entries, but a name not found in the
        // remaining order drives next up to 173 and stops the test here with the object's index.
        // Stepping past each match keeps one entry from serving two objects, so a 101st cloud
        // would fail.
        ASSERT_LT(next, order.size()) << "object " << i << " \"" << name << "\" is out of order";
        ++next;
    }
    // The walk above tolerates gaps, so this second list states exactly which objects must be
    // present. An object added to the assembly has to be entered both here and in AssemblyOrder.
    std::vector<std::string> made = {"C8MenuUI", "C8Camera", "C4BlendTexture", "C8PerturbTex", "Z9CodecTexture",
                                     "Z9Gamma", "C3Skydome", "Z9VolumeLights", "C8Sun"};
    made.insert(made.end(), 100, "C8Cloud");
    for (const char* next : {"C8Clouds", "Z9Sand", "Z9VolumeFog", "Z9Seabox", "Z9Resort", "Z9GlareBuffer", "Z9Yasi",
                             "Z9WaveFace", "C8NormalGenerator", "C8SurferCam", "C8NormalGenerator", "C8NormalGenerator",
                             "C7Surfer", "Z9Fork", "C8SurferCam", "C7ShadowMap", "C8SurferSprays", "Z9Rainbow",
                             "Z9Namiuchi", "C8AnimSprays", "C3Flare", "Z9WaveSpot", "C8NormalGenerator"})
        made.push_back(next);
    made.insert(made.end(), 35, "C7TexturePanel");
    made.push_back("C8ColorPanel");
    for (const char* last : {"C8Judge", "C8TimeKeeper", "C8ThrashShot", "C8NoiseVolume", "C8AniPanel"})
        made.push_back(last);
    EXPECT_EQ(names, made) << "every object made so far; grows as scene objects arrive";
    EXPECT_EQ(names[0], "C8MenuUI");
    EXPECT_EQ(app->menu, app->world->children.items[0]);
    EXPECT_EQ(static_cast<C3Object*>(CurrentCamera), app->world->children.items[1]);
    EXPECT_EQ(CurrentCamera->position, D3DXVECTOR3(0, -2, 0));
    for (int i : {0, 29, 34}) {
        ASSERT_NE(TextLines[i], nullptr);
        EXPECT_EQ(TextLines[i], app->world->children.items[132 + i]);
        EXPECT_FLOAT_EQ(TextLines[i]->x, 0.1f);
        EXPECT_FLOAT_EQ(TextLines[i]->y, 0.3f - 0.035f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(TextLines[i]->charSize, 0.025f);
        EXPECT_FLOAT_EQ(TextLines[i]->fadeRate, 0.2f);
    }
    // The expected text is 21 characters long including its line feed, so only the start of the
    // log is compared and later records may follow.
    EXPECT_EQ(Log().substr(0, 21), "one time scene init.\n");
    // The surfer stands on the sea, and the fork after him draws the sea again.
    EXPECT_EQ(SurferTotal, 1);
    ASSERT_NE(Surfers[0], nullptr);
    EXPECT_EQ(Surfers[0]->userValue, 0);
    EXPECT_EQ(Surfers[0]->sea, CurrentSea);
    // The surfer table is process-wide and SetUp empties it, so a second entry here could only
    // come from this assembly.
    EXPECT_EQ(Surfers[1], nullptr);
    int at = 0;
    while (at < app->world->children.count && app->world->children.items[at] != Surfers[0]) ++at;
    // Covers both a surfer missing from the list, where at equals the count, and a surfer with
    // nothing after him, so the read at at + 1 stays in range.
    ASSERT_LT(at + 1, app->world->children.count);
    auto* fork = static_cast<Z9Fork*>(app->world->children.items[at + 1]);
    EXPECT_STREQ(fork->name, "Z9Fork");
    EXPECT_EQ(fork->target, CurrentSea);
    EXPECT_EQ(fork->mask, 0x80u);
    // The surfer starts paddling; the referee watches the sea; the slow-motion shot is kept.
    ASSERT_NE(Surfers[0]->aiState, nullptr);
    EXPECT_EQ(Surfers[0]->aiState->kind, SurferAI::kPaddle);
    // The rainbow the riding state triggers stands right after the board spray, idle.
    ASSERT_NE(CurrentRainbow, nullptr);
    // The search compares pointers, not names, so it finds the very object the global refers to.
    // In the expected order that is index 126, with the board spray at 125.
    int rainbowAt = 0;
    while (rainbowAt < app->world->children.count && app->world->children.items[rainbowAt] != CurrentRainbow)
        ++rainbowAt;
    ASSERT_LT(rainbowAt, app->world->children.count);
    EXPECT_STREQ(app->world->children.items[rainbowAt - 1]->name, "C8SurferSprays");
    EXPECT_EQ(CurrentRainbow->start, -10.0f);
    // The closing objects are addressed from the end, so additions earlier in the list do not
    // disturb them. With 173 children the referee is at 168, the time keeper at 169, the shot at
    // 170 and the volumes at 171 and 172.
    const int n = app->world->children.count;
    // The controllers come just before the two volumes.
    auto* judge = static_cast<C8Judge*>(app->world->children.items[n - 5]);
    // The static_cast checks nothing at run time, so the name must be confirmed before sea is read
    // through the pointer.
    ASSERT_STREQ(judge->name, "C8Judge");
    EXPECT_EQ(judge->sea, CurrentSea);
    EXPECT_EQ(static_cast<C3Object*>(CurrentThrashShot), app->world->children.items[n - 3]);
    CurrentCamera = nullptr;
}

TEST_F(SceneAssemblyTest, the_wave_spray_reads_the_animation_volume_and_the_volumes_stand_last) {
    ASSERT_EQ(app->OneTimeSceneInit(), 0);
    C4Collection& list = app->world->children;
    ASSERT_NE(CurrentNoiseVolume, nullptr);
    ASSERT_NE(CurrentAniPanel, nullptr);
    EXPECT_EQ(list.items[list.count - 2], CurrentNoiseVolume);
    EXPECT_EQ(list.items[list.count - 1], CurrentAniPanel);
    ASSERT_NE(CurrentSea, nullptr);
    auto* sprays = static_cast<C8AnimSprays*>(CurrentSea->waveSprays);
    ASSERT_NE(sprays, nullptr);
    EXPECT_EQ(sprays->sea, CurrentSea);
    // The spray holds the address of the panel's volume member, not a copy of its value, so
    // whatever is put in that member later is seen through the same pointer. The panel must
    // therefore outlive the spray's use of it.
    EXPECT_EQ(sprays->volumeTexture, &CurrentAniPanel->volume);
    int at = -1;
    for (int i = 0; i < list.count; ++i)
        if (list.items[i] == sprays) at = i;
    // Rejects both -1, when the spray is not in the list, and 0, when nothing stands before it, so
    // the read at at - 1 is valid.
    ASSERT_GT(at, 0);
    EXPECT_STREQ(static_cast<C3Object*>(list.items[at - 1])->name, "Z9Namiuchi");
    EXPECT_STREQ(static_cast<C3Object*>(list.items[at + 1])->name, "C3Flare");
    // The fixture leaves these four globals alone, so they are cleared here, before TearDown frees
    // the world they point into.
    CurrentCamera = nullptr;
    CurrentSea = nullptr;
    CurrentNoiseVolume = nullptr;
    CurrentAniPanel = nullptr;
}

// The glare buffer's members are the sun, the hundred clouds and the shore buildings, in their
// list order and all before the buffer; the glitter reads a normal generator of its own.
TEST_F(SceneAssemblyTest, the_glare_buffer_holds_the_sun_clouds_and_buildings_and_the_glitter_its_normals) {
    ASSERT_EQ(app->OneTimeSceneInit(), 0);
    ASSERT_NE(CurrentGlareBuffer, nullptr);
    C3World* w = app->world;
    int glareAt = -1, spotAt = -1;
    for (int i = 0; i < w->children.count; ++i) {
        if (w->children.items[i] == CurrentGlareBuffer) glareAt = i;
        if (std::string(w->children.items[i]->name) == "Z9WaveSpot") spotAt = i;
    }
    ASSERT_GE(glareAt, 0);
    ASSERT_GE(spotAt, 0);
    const C4Collection& members = CurrentGlareBuffer->members;
    // One sun, 100 clouds and one building object make 102.
    ASSERT_EQ(members.count, 102);
    EXPECT_STREQ(members.items[0]->name, "C8Sun");
    for (int i = 1; i <= 100; ++i) EXPECT_STREQ(members.items[i]->name, "C8Cloud") << i;
    EXPECT_STREQ(members.items[101]->name, "Z9Resort");
    // Starting at -1 lets a first member at index 0 pass, while a member that is not a world child
    // keeps at = -1 and fails the comparison. The strict comparison also rejects a member entered
    // twice. In the expected order the indices run 8 for the sun, 9 to 108 for the clouds and 113
    // for the buildings, with the buffer at 114.
    int last = -1;
    for (int m = 0; m < members.count; ++m) {
        int at = -1;
        for (int i = 0; i < w->children.count; ++i)
            if (w->children.items[i] == members.items[m]) at = i;
        EXPECT_GT(at, last) << "members stand in list order, each a world child";
        last = at;
    }
    EXPECT_LT(last, glareAt) << "every member updates before the glare pass";
    EXPECT_STREQ(w->children.items[glareAt + 1]->name, "Z9Yasi");
    auto* spot = static_cast<Z9WaveSpot*>(w->children.items[spotAt]);
    ASSERT_NE(spot->normalGenerator, nullptr);
    // The glitter's generator is the one directly after it, not one of the three that stand around
    // the surfer's captures.
    EXPECT_EQ(static_cast<C3Object*>(spot->normalGenerator), w->children.items[spotAt + 1]);
    EXPECT_FLOAT_EQ(spot->normalGenerator->strength, 0.3f);
    EXPECT_EQ(spot->normalGenerator->mode, 0);
    EXPECT_EQ(spot->normalGenerator->source, CurrentBlendTexture->GetTextureSlot());
    CurrentCamera = nullptr;
}

// The refraction capture stands before the surfer, the reflection capture after the fork; both
// capture the surfer over the sea with their own normal generators, and the shadow map after
// them draws him.
TEST_F(SceneAssemblyTest, the_surfers_captures_and_shadow_map_are_wired_around_him) {
    ASSERT_EQ(app->OneTimeSceneInit(), 0);
    C7Surfer* surfer = Surfers[0];
    ASSERT_NE(surfer, nullptr);
    int at = 0;
    C3Object** items = app->world->children.items;
    while (at < app->world->children.count && items[at] != surfer) ++at;
    // The reads below reach three places to either side of the surfer. In the expected order he is
    // at 121, so they run from the refraction capture at 118 to the shadow map at 124, with the
    // fork at 122 between him and the reflection capture.
    ASSERT_GE(at, 3);
    ASSERT_LT(at + 3, app->world->children.count);
    // Each dynamic_cast gives null for an object of another class, so a shifted list fails at the
    // combined check below before any field is read.
    auto* refraction = dynamic_cast<C8SurferCam*>(items[at - 3]);
    auto* refractionNormals = dynamic_cast<C8NormalGenerator*>(items[at - 2]);
    auto* reflectionNormals = dynamic_cast<C8NormalGenerator*>(items[at - 1]);
    auto* reflection = dynamic_cast<C8SurferCam*>(items[at + 2]);
    auto* shadow = dynamic_cast<C7ShadowMap*>(items[at + 3]);
    ASSERT_TRUE(refraction && refractionNormals && reflectionNormals && reflection && shadow);
    // One row per capture, so both go through the same checks. They differ in the refraction flag,
    // in their generator and in its mode, 2 for refraction and 1 for reflection. Both generators
    // stand before the surfer, although the reflection capture comes after him.
    struct Capture {
        C8SurferCam* cam;
        int32_t isRefraction;
        C8NormalGenerator* normals;
        int32_t mode;
    } captures[] = {{refraction, 1, refractionNormals, 2}, {reflection, 0, reflectionNormals, 1}};
    for (const Capture& c : captures) {
        SCOPED_TRACE(c.isRefraction ? "refraction" : "reflection");
        EXPECT_EQ(c.cam->isRefraction, c.isRefraction);
        EXPECT_EQ(c.cam->sea, CurrentSea);
        EXPECT_EQ(c.cam->capturedObject, surfer);
        EXPECT_EQ(c.cam->normalGenerator, c.normals);
        EXPECT_EQ(c.normals->mode, c.mode);
        EXPECT_EQ(c.normals->strength, 0.0f);
        EXPECT_EQ(c.normals->source, CurrentBlendTexture->GetTextureSlot());
    }
    // The link runs both ways: the map knows whom it draws, and the surfer knows his map.
    EXPECT_EQ(shadow->shadowedObject, surfer);
    EXPECT_EQ(surfer->shadowMap, shadow);
    CurrentCamera = nullptr;
}

TEST_F(SceneAssemblyTest, the_codec_the_light_shafts_and_the_scene_fog_are_wired) {
    ASSERT_EQ(app->OneTimeSceneInit(), 0);
    ASSERT_NE(CurrentCodecTexture, nullptr);
    EXPECT_EQ(CurrentCodecTexture->exponent, 7);
    ASSERT_NE(CurrentSceneFog, nullptr);
    EXPECT_EQ(CurrentSceneFog->useRampImage, 1);
    EXPECT_EQ(CurrentSceneFog->exponent, 6);
    EXPECT_EQ(CurrentSceneFog->alphaBlend, 1);
    EXPECT_FLOAT_EQ(CurrentSceneFog->density, 1.0f);
    Z9VolumeLights* lights = nullptr;
    C3Object *clouds = nullptr, *seaBox = nullptr;
    for (int i = 0; i < app->world->children.count; ++i) {
        C3Object* o = app->world->children.items[i];
        // Each of these three names occurs once in the assembly, so the scan finds a single object
        // for each. The lights stand at index 7, well before the clouds object at 109 that they
        // refer to.
        if (std::string(o->name) == "Z9VolumeLights") lights = static_cast<Z9VolumeLights*>(o);
        if (std::string(o->name) == "C8Clouds") clouds = o;
        if (std::string(o->name) == "Z9Seabox") seaBox = o;
    }
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(static_cast<C3Object*>(lights->clouds), clouds);
    ASSERT_EQ(CurrentSceneFog->members.count, 1) << "the sea's waves join when the sea's device objects are made";
    EXPECT_EQ(CurrentSceneFog->members.items[0], seaBox);
    CurrentCamera = nullptr;
}

TEST_F(SceneAssemblyTest, settings_survive_a_new_device_and_are_stored_at_each_deletion) {
    // The value must be in the registry before the assembly runs, because the tree takes up stored
    // values as it is built.
    StoreWord("SunHeight", 44);
    ASSERT_EQ(app->OneTimeSceneInit(), 0);
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 44u);
    // Changes only the item in memory. The registry still holds 44 until the device objects are
    // deleted, so the 55 read back below proves that the deletion stored it.
    MenuRoot->items[0]->subNode->items[3]->value = 55;

    // A device change deletes and initialises the device objects again.
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    EXPECT_EQ(StoredWord("SunHeight"), 55);
    // A setting this case never touched is stored as well, with its default of 1.
    EXPECT_EQ(StoredWord("DispInfo"), 1);
    app->world->InitDeviceObjects();
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 55u);
    EXPECT_EQ(GetSetting(SettingId::CameraMode), 12u);
    // After the new initialisation the menu stands at the root of the tree again.
    EXPECT_EQ(static_cast<C8MenuUI*>(app->menu)->currentNode, MenuRoot);

    // The run's end frees it.
    app->world->FinalCleanup();
    delete app->world;
    // TearDown cleans up and deletes a world that is not null, so leaving the old pointer here
    // would free it twice.
    app->world = nullptr;
    CurrentCamera = nullptr;
    EXPECT_EQ(MenuRoot, nullptr);
    // With the tree gone a setting reads as 0. CameraMode was 12 above, so the 0 comes from the
    // missing tree and not from a stored value.
    EXPECT_EQ(GetSetting(SettingId::CameraMode), 0u);
}

}  // namespace
