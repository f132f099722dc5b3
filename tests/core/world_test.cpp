// The world: child order, clocks per flag, draw classification and order, device-step fan-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "C3World.h"
#include "Z9Fork.h"
#include "engine_fixture.h"
#include "saver_fakes.h"
#include "scratch_dir.h"

namespace {

using Steps = std::vector<std::string>;

// A cache that records its steps in the shared step log.
template <typename Base>
class RecordingCache : public Base {
public:
    // A non-zero restoreResult makes this cache's restore fail with that value; the other three
    // steps return 0 whatever is passed here.
    RecordingCache(const char* label, int restoreResult = 0) : label_(label), restoreResult_(restoreResult) {}
    int InitDeviceObjects() override { return Note("Init"); }
    // The step is logged before the scripted result is returned, so a failing cache still appears
    // in the log as the last step reached.
    int RestoreDeviceObjects() override {
        Note("Restore");
        return restoreResult_;
    }
    int InvalidateDeviceObjects() override { return Note("Invalidate"); }
    int DeleteDeviceObjects() override { return Note("Delete"); }

private:
    int Note(const char* step) {
        StepLog().push_back(label_ + ":" + step);
        return 0;
    }
    std::string label_;
    int restoreResult_;
};

// Probes and recording caches write to one shared StepLog, so a single list shows the order of
// steps across children and caches. The tests clear it between phases when only the later steps
// matter.
class WorldTest : public EngineTest {
protected:
    C3World& World() { return *app->world; }

    // The world holds its caches by raw pointer, so the present ones are deleted before the
    // recorders take their place. The recorders then belong to the world, and a second call
    // deletes them in turn. A non-zero vbRestore makes the middle cache fail on restore, with VS
    // before it and SB after it.
    void UseRecordingCaches(int vbRestore = 0) {
        delete World().vsServer;
        delete World().vbServer;
        delete World().sbServer;
        World().vsServer = new RecordingCache<VSServer>("VS");
        World().vbServer = new RecordingCache<VBServer>("VB", vbRestore);
        World().sbServer = new RecordingCache<SBServer>("SB");
    }

    // Keeps the entries whose text after the label's colon is exactly the given step. For
    // "Render", "far:Render" matches, "a:PreRender" does not because the character before the
    // match is an "e", and "sea:Render(forwarded)" does not because it ends differently. The
    // length test comes first so that the subtraction cannot wrap.
    Steps Only(const char* step) {
        Steps out;
        for (const auto& s : StepLog())
            if (s.size() > std::strlen(step) && s.compare(s.size() - std::strlen(step), std::string::npos, step) == 0 &&
                s[s.size() - std::strlen(step) - 1] == ':')
                out.push_back(s);
        return out;
    }
};

// Eleven children are one more than a single step of ten slots holds, so the capacity ends at 20
// while the count is 11.
TEST_F(WorldTest, add_child_keeps_order_grows_by_ten_and_logs_the_name) {
    const auto root = bttest::UseScratchDriveC("bt_world_");
    app->DebugLogLevel = 1;
    for (int i = 0; i < 11; ++i) World().AddChild(new Probe(("c" + std::to_string(i)).c_str()));
    EXPECT_EQ(World().children.count, 11);
    EXPECT_EQ(World().children.capacity, 20);
    std::string expectedLog;
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(World().children.items[i]->childIndex, i);
        EXPECT_EQ(std::string(World().children.items[i]->name), "c" + std::to_string(i));
        expectedLog += "WORLD AddChild : c" + std::to_string(i) + "\n";
    }
    // The log's records without their date and time prefix, line ends as LF.
    std::ifstream in(root / "log" / "Z9log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    static const std::regex prefix(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] )");
    // The file is read in binary, so its CR LF ends survive until they are replaced here. The
    // whole text is compared, which means that an extra or missing record fails the test as well
    // as a wrong name.
    EXPECT_EQ(std::regex_replace(std::regex_replace(text.str(), prefix, ""), std::regex("\r\n"), "\n"), expectedLog);
    // The variable is cleared before the folder goes, so that later tests in this process are not
    // pointed at a removed directory.
    unsetenv("BRINETIDE_DRIVE_C");
    std::filesystem::remove_all(root);
}

// With e = 1/60 the expected step of the steady probe is 0.9 / 60 = 0.015 at each rate. The scene
// probe's step is that times the rate: 0.03 at 2, 0.0075 at 0.5 and 0.0015 at 0.1.
TEST_F(WorldTest, steady_clock_objects_keep_pace_when_the_scene_rate_changes) {
    Probe* scene = VisibleProbe("scene");
    Probe* steady = VisibleProbe("steady");
    scene->flags |= C3Object::alwaysVisible;
    steady->flags |= C3Object::alwaysVisible | C3Object::useSteadyClock;
    World().AddChild(scene);
    World().AddChild(steady);
    const float e = 1.0f / 60.0f;
    for (float rate : {2.0f, 0.5f, 0.1f}) {
        SCOPED_TRACE(rate);
        World().sceneClock.rate = rate;
        // Ten frames run at each rate and only the last one's step is compared. The same world
        // carries on through the three rates, which gives the 30 frames counted below.
        for (int i = 0; i < 10; ++i) World().FrameMove(e);
        EXPECT_NEAR(steady->lastNow - steady->lastPrev, 0.9f * e, 1e-5f);
        EXPECT_NEAR(scene->lastNow - scene->lastPrev, 0.9f * e * rate, 1e-5f);
    }
    EXPECT_EQ(World().frameCount, 30u);
    EXPECT_EQ(World().steadyClock.rate, 1.0f);
}

// Height 30 and direction 0 give (0, -sin 30, cos 30) = (0, -0.5, 0.866), so the vector points
// downwards for a sun above the horizon.
TEST_F(WorldTest, frame_move_stores_the_sun_direction_with_w_one) {
    fakes::SetSunSettings(30, 0);
    World().FrameMove(0.01f);
    EXPECT_NEAR(World().sunDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(World().sunDirection.y, -0.5f, 1e-6f);
    EXPECT_NEAR(World().sunDirection.z, 0.8660254f, 1e-6f);
    EXPECT_EQ(World().sunDirection.w, 1.0f);
}

TEST_F(WorldTest, render_draws_immediate_then_sorted_far_to_near_then_late) {
    // The flags are assigned, not added, so each probe has exactly the flags named in its line and
    // none from its constructor.
    auto add = [&](const char* label, uint32_t flags, float distance, float bias = 0) {
        Probe* p = new Probe(label);
        p->flags = flags;
        p->cameraDistance = distance;
        p->sortBias = bias;
        World().AddChild(p);
        return p;
    };
    const uint32_t on = C3Object::alwaysVisible;
    add("late1", on | C3Object::latePass, 1);
    add("near", on | C3Object::sortedPass, 5);
    add("imm1", on, 50);
    add("far", on | C3Object::sortedPass, 40);
    add("biased", on | C3Object::sortedPass, 10, 20);  // 30: between far and near
    add("culledOut", C3Object::culled, 1);
    add("culledButAlways", C3Object::culled | on, 1);
    add("late2", on | C3Object::latePass, 100);
    add("debugOnly", on | C3Object::debugRunOnly, 1);
    // Distance culling wins over alwaysVisible: this probe is missing from the expected draws,
    // although culledButAlways is drawn.
    Probe* distant = add("distanceCulled", on, 1);
    distant->distanceCulled = 1;
    // With alwaysVisible set, neither hidden nor culled keeps this probe from being drawn.
    Probe* hidden = add("hiddenAlways", on | C3Object::hidden, 1);
    hidden->flags |= C3Object::culled;

    app->RunMode = 1;
    World().Render();
    // The sorted pass goes by distance plus bias: far 40, biased 10 + 20 = 30, near 5. The
    // immediate and late passes keep the order of adding, so late1 at distance 1 comes before
    // late2 at 100.
    EXPECT_EQ(Only("Render"), (Steps{"imm1:Render", "culledButAlways:Render", "hiddenAlways:Render", "far:Render",
                                     "biased:Render", "near:Render", "late1:Render", "late2:Render"}));
    EXPECT_EQ(device.calls, (Steps{"Clear", "BeginScene", "EndScene"}));

    StepLog().clear();
    // A debugRunOnly child is left out in run mode 1 above and drawn in mode 3.
    app->RunMode = 3;
    World().Render();
    EXPECT_NE(std::find(StepLog().begin(), StepLog().end(), "debugOnly:Render"), StepLog().end());
}

// Notes each step's start and end in the step log, as the frame's cost split uses them.
class StepNotes final : public C3WorldStepObserver {
public:
    void Begin(C3Object* object, Step step) override { Note("begin", object, step); }
    void End(C3Object* object, Step step) override { Note("end", object, step); }

private:
    // A null object stands for the world itself, which reports the clear. The names are indexed by
    // the step's value, so their order must follow the Step enumeration.
    static void Note(const char* edge, C3Object* object, Step step) {
        static const char* const kSteps[] = {"update", "preRender", "render", "clear"};
        StepLog().push_back(std::string(object ? object->name : "world") + ":" + edge + " " + kSteps[step]);
    }
};

TEST_F(WorldTest, a_step_observer_sees_every_step_of_every_drawn_child_around_it) {
    Probe* a = VisibleProbe("a");
    Probe* sorted = VisibleProbe("s");
    Probe* out = VisibleProbe("out");
    for (Probe* p : {a, sorted, out}) p->flags |= C3Object::alwaysVisible;
    sorted->flags |= C3Object::sortedPass;
    World().AddChild(a);
    World().AddChild(sorted);
    World().AddChild(out);
    StepNotes notes;
    // The observer pointer is static and shared by every world, so it must be set back to null
    // before notes leaves scope.
    C3World::stepObserver = &notes;
    World().FrameMove(0.01f);
    out->distanceCulled = 1;  // still pre-rendered (every child is), not drawn
    StepLog().clear();
    World().PreRender();
    World().Render();
    EXPECT_EQ(StepLog(), (Steps{"a:begin preRender", "a:PreRender", "a:end preRender", "s:begin preRender",
                                "s:PreRender", "s:end preRender", "out:begin preRender", "out:PreRender",
                                "out:end preRender", "world:begin clear", "world:end clear", "a:begin render",
                                "a:Render", "a:end render", "s:begin render", "s:Render", "s:end render"}));
    // Clearing the log leaves only the second FrameMove to look at. Its last entry shows that a
    // child marked as distance culled still gets its update.
    StepLog().clear();
    World().FrameMove(0.01f);
    C3World::stepObserver = nullptr;
    // Calling front and back on an empty list is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(StepLog().empty());
    EXPECT_EQ(StepLog().front(), "a:begin update");
    EXPECT_EQ(StepLog().back(), "out:end update");
}

TEST_F(WorldTest, render_clears_to_the_packed_horizon_colour_even_with_no_children) {
    struct Case {
        uint32_t skyLow, skyLowAdd;  // the two settings summed channel by channel
        D3DCOLOR packed;
    };
    // In the first case green is 0x25 + 0xE6 = 0x10B and blue 0xFE + 0xF7 = 0x1F5, both clamped to
    // 0xFF, while red is 0x00 + 0x9F = 0x9F. Alpha is summed in the same way, so it stays 0 in the
    // last case.
    const Case cases[] = {
        {0xFF0025FE, 0xFF9FE6F7, 0xFF9FFFFF},  // the default sky: sums above 1 clamp to 255
        {0xFF000080, 0x00000000, 0xFF000080},  // zero channels stay 0
        {0x00113355, 0x00223344, 0x00336699},
    };
    for (const auto& c : cases) {
        fakes::SetHorizonSettings(c.skyLow, c.skyLowAdd);
        device.calls.clear();
        World().Render();
        EXPECT_EQ(device.lastClearColor, c.packed);
        EXPECT_EQ(device.lastClearFlags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
        EXPECT_EQ(device.lastClearZ, 1.0f);
        EXPECT_EQ(device.calls, (Steps{"Clear", "BeginScene", "EndScene"}));
    }
}

// EndScene may only follow a BeginScene that succeeded. The clear comes before BeginScene, so it
// still takes place.
TEST_F(WorldTest, failing_begin_scene_skips_drawing_and_end_scene) {
    Probe* p = new Probe("p");
    p->flags = C3Object::alwaysVisible;
    World().AddChild(p);
    device.beginSceneResult = D3DERR_INVALIDCALL;
    World().Render();
    EXPECT_EQ(device.calls, (Steps{"Clear", "BeginScene"}));
    EXPECT_TRUE(Only("Render").empty());
}

// The teardown steps run in the same forward order as the setup steps, not in reverse.
TEST_F(WorldTest, device_steps_fan_out_to_children_then_caches_in_order) {
    UseRecordingCaches();
    World().AddChild(new Probe("a"));
    World().AddChild(new Probe("b"));
    World().InitDeviceObjects();
    World().RestoreDeviceObjects();
    World().InvalidateDeviceObjects();
    World().DeleteDeviceObjects();
    EXPECT_EQ(StepLog(), (Steps{"a:Init", "b:Init", "VS:Init", "VB:Init", "SB:Init",                          //
                                "a:Restore", "b:Restore", "VS:Restore", "VB:Restore", "SB:Restore",           //
                                "a:Invalidate", "b:Invalidate", "VS:Invalidate", "VB:Invalidate", "SB:Invalidate",  //
                                "a:Delete", "b:Delete", "VS:Delete", "VB:Delete", "SB:Delete"}));
}

TEST_F(WorldTest, restore_stops_at_the_first_failure_and_returns_it) {
    UseRecordingCaches();
    World().AddChild(new Probe("a"));
    World().AddChild(new Probe("b", static_cast<int>(D3DERR_OUTOFVIDEOMEMORY)));
    World().AddChild(new Probe("c"));
    EXPECT_EQ(World().RestoreDeviceObjects(), static_cast<int>(D3DERR_OUTOFVIDEOMEMORY));
    EXPECT_EQ(StepLog(), (Steps{"a:Restore", "b:Restore"}));

    StepLog().clear();
    // Hiding b and c lets the pass get beyond the children, so that the failure can come from a
    // cache this time. VB returns 7 and SB is never reached.
    World().children.count = 1;  // only "a" remains in the pass; the others are freed below
    UseRecordingCaches(7);
    EXPECT_EQ(World().RestoreDeviceObjects(), 7);
    EXPECT_EQ(StepLog(), (Steps{"a:Restore", "VS:Restore", "VB:Restore"}));
    // The count goes back to three so that b and c are within the world's reach again when it is
    // freed.
    World().children.count = 3;
}

// An object that adds another while the world initialises.
class Spawner : public Probe {
public:
    Spawner() : Probe("spawner") {}
    // AddChild appends to the list that the world is walking at this moment, and may move its
    // storage. The pass must therefore read the count and items afresh for each child.
    int InitDeviceObjects() override {
        Probe::InitDeviceObjects();
        CurrentApp->world->AddChild(new Probe("spawned"));
        return 0;
    }
};

TEST_F(WorldTest, objects_added_during_init_get_their_own_init_in_the_same_pass) {
    UseRecordingCaches();
    World().AddChild(new Spawner);
    World().AddChild(new Probe("after"));
    World().InitDeviceObjects();
    // The spawned probe comes after "after" because it was appended at the end, yet still before
    // the caches.
    EXPECT_EQ(Only("Init"), (Steps{"spawner:Init", "after:Init", "spawned:Init", "VS:Init", "VB:Init", "SB:Init"}));
}

TEST_F(WorldTest, final_cleanup_frees_the_caches_then_cleans_up_children_in_order) {
    World().AddChild(new Probe("a"));
    World().AddChild(new Probe("b"));
    World().FinalCleanup();
    EXPECT_EQ(World().vsServer, nullptr);
    EXPECT_EQ(World().vbServer, nullptr);
    EXPECT_EQ(World().sbServer, nullptr);
    EXPECT_EQ(StepLog(), (Steps{"a:FinalCleanup", "b:FinalCleanup"}));
    // FinalCleanup leaves the world object itself alive, so it is deleted here and the pointer
    // cleared to keep it from dangling.
    delete app->world;
    app->world = nullptr;
}

TEST_F(WorldTest, fork_repeats_only_the_masked_steps_flagged_as_forwarded) {
    Probe* target = new Probe("sea");
    target->flags = C3Object::alwaysVisible;
    World().AddChild(target);
    Probe* surfer = new Probe("surfer");
    surfer->flags = C3Object::alwaysVisible;
    World().AddChild(surfer);
    // The mask holds only forwardRender, so sea is rendered a second time through the fork but
    // initialised just once. Surfer has no fork and is drawn once.
    Z9Fork* fork = new Z9Fork(target, Z9Fork::forwardRender);
    EXPECT_STREQ(fork->name, "Z9Fork");
    EXPECT_TRUE(fork->flags & C3Object::alwaysVisible);
    World().AddChild(fork);
    World().InitDeviceObjects();
    World().Render();
    EXPECT_EQ(Only("Init"), (Steps{"sea:Init", "surfer:Init"}));
    EXPECT_EQ(Only("Render"), (Steps{"sea:Render", "surfer:Render"}));
    EXPECT_EQ(Only("Render(forwarded)"), (Steps{"sea:Render(forwarded)"}));
    // The flag marks a call made through the fork. It must be gone afterwards, or the next
    // ordinary render would count as a forwarded one.
    EXPECT_FALSE(target->flags & C3Object::forwarded);
}

// Starting with two slots and growing by three, the third Add brings the capacity to 5. The
// objects live on the stack, so the collection must not delete what it holds.
TEST(C4Collection, clear_keeps_the_storage_and_delete_frees_it) {
    C4Collection list(2, 3);
    C3Object a, b, c;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.items[2], &c);
    EXPECT_EQ(list.items[3], nullptr);  // new slots are zeroed
    C3Object** storage = list.items;
    list.Clear();
    EXPECT_EQ(list.count, 0);
    list.Add(&a);
    EXPECT_EQ(list.items, storage);
    EXPECT_EQ(list.DeleteDeviceObjects(), 0);
    EXPECT_EQ(list.items, nullptr);
    // The capacity keeps its value after the storage is freed, so it does not tell whether items
    // can be used.
    EXPECT_EQ(list.capacity, 5);
}

}  // namespace
