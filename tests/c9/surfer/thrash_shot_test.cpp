// The slow-motion shot: the default settings, requests while running and while idle, the
// camera switch and its restoring, and the rate table's index.
#include "C3World.h"
#include "C8ThrashShot.h"
#include "SceneCameraLink.h"
#include "sea_settings.h"

namespace {

class ThrashShotTest : public SeaTest {
   protected:
    void SetUp() override {
        SeaTest::SetUp();
        CreateSettingsTree();
        SetSceneCameraType(2);
    }
    void TearDown() override {
        SetSceneCameraType(0);
        SeaTest::TearDown();
    }
    float& Rate() { return app->world->sceneClock.rate; }
    C8ThrashShot shot;
};

TEST_F(ThrashShotTest,
       the_default_shot_runs_the_scene_at_an_eighth_for_half_a_second_of_scene_time_on_the_orbit) {
    EXPECT_STREQ(shot.name, "C8ThrashShot");
    EXPECT_EQ(shot.startTime, -10.0f);
    EXPECT_EQ(shot.running, 0);
    Rate() = 2.0f;  // the speed keys' rate comes back after the shot
    shot.RequestStart();
    shot.Update(10, 9.98f);
    ASSERT_EQ(shot.running, 1);
    EXPECT_EQ(shot.startRequest, 0);
    EXPECT_EQ(shot.startTime, 10.0f);
    EXPECT_EQ(Rate(), 0.125f);
    EXPECT_EQ(shot.savedRate, 2.0f);
    EXPECT_EQ(SceneCameraType(), C8ThrashShot::kOrbitCamera);
    EXPECT_EQ(shot.savedCamera, 2);
    // ThrashDuration 4 at 1/8: 0.5 s of scene time.
    shot.Update(10.5f, 10.49f);
    EXPECT_EQ(shot.running, 1);
    shot.Update(10.51f, 10.5f);
    EXPECT_EQ(shot.running, 0);
    EXPECT_EQ(Rate(), 2.0f);
    EXPECT_EQ(SceneCameraType(), 2);
}

TEST_F(ThrashShotTest,
       a_start_while_running_is_dropped_a_stop_while_idle_changes_nothing_and_a_stop_ends_a_shot) {
    shot.RequestStop();
    shot.Update(1, 0.98f);
    EXPECT_EQ(shot.running, 0);
    EXPECT_EQ(shot.stopRequest, 0);
    EXPECT_EQ(Rate(), 1.0f);
    // Start and stop in one frame while idle: the stop wins, nothing starts.
    shot.RequestStart();
    shot.RequestStop();
    shot.Update(2, 1.98f);
    EXPECT_EQ(shot.running, 0);
    EXPECT_EQ(shot.startRequest, 0);

    shot.RequestStart();
    shot.Update(3, 2.98f);
    ASSERT_EQ(shot.running, 1);
    shot.RequestStart();
    shot.Update(3.1f, 3);
    EXPECT_EQ(shot.startTime, 3.0f) << "the running shot is not restarted";
    EXPECT_EQ(shot.startRequest, 0);
    shot.RequestStop();
    shot.Update(3.2f, 3.1f);
    EXPECT_EQ(shot.running, 0);
    EXPECT_EQ(Rate(), 1.0f);
}

TEST_F(ThrashShotTest, with_the_camera_switch_off_the_camera_stays_yet_the_stop_applies_the_saved_type) {
    seatest::SetSetting("ThrashCamera", 0);
    shot.RequestStart();
    shot.Update(1, 0.98f);
    EXPECT_EQ(SceneCameraType(), 2);
    // Someone else changes the camera during the shot; the stop puts back the type saved at start.
    SetSceneCameraType(7);
    shot.RequestStop();
    shot.Update(1.1f, 1);
    EXPECT_EQ(SceneCameraType(), 2);
}

TEST_F(ThrashShotTest, the_rate_follows_thrash_speed_and_a_stored_value_past_the_table_takes_its_last_entry) {
    struct Case {
        uint32_t speed;
        float rate;
    } cases[] = {{0, 0.5f},  {1, 0.25f}, {2, 0.125f},        {3, 0.0625f},
                 {4, 0.03f}, {5, 0.03f}, {0xFFFFFFFF, 0.03f}};
    for (const Case& c : cases) {
        EXPECT_EQ(SlowRateFor(c.speed), c.rate) << c.speed;
        seatest::SetSetting("ThrashSpeed", c.speed);
        shot.RequestStart();
        shot.Update(float(c.speed % 100), -1);
        EXPECT_EQ(Rate(), c.rate) << c.speed;
        shot.RequestStop();
        shot.Update(float(c.speed % 100) + 0.001f, 0);
        EXPECT_EQ(Rate(), 1.0f);
    }
}


// The scene clock at 16 times its rate drops to an eighth when a shot starts: its smoothing then
// runs the clock back by most of the last frames' steps before it moves on at the slowed rate.
// However long the frames, the shot still ends and puts back the rate and the camera.
TEST_F(ThrashShotTest, at_long_frame_steps_on_a_fast_scene_clock_the_shot_still_ends_and_restores_rate_and_camera) {
    for (const float step : {1.0f / 60, 1.0f / 15, 0.25f, 1.0f}) {
        SCOPED_TRACE(step);
        SmoothedClock& clock = app->world->sceneClock;
        clock = SmoothedClock{};
        clock.rate = 16;
        for (int i = 0; i < 20; ++i) clock.Advance(step);
        SetSceneCameraType(2);
        shot.RequestStart();
        shot.Update(clock.now, clock.prev);
        ASSERT_EQ(shot.running, 1);
        ASSERT_EQ(Rate(), 0.125f);
        int frames = 0;
        while (shot.running && frames < 100000) {
            clock.Advance(step);
            shot.Update(clock.now, clock.prev);
            ++frames;
        }
        EXPECT_EQ(shot.running, 0);
        // Well within a minute of real time.
        EXPECT_LT(float(frames) * step, 60.0f) << frames << " frames";
        EXPECT_EQ(Rate(), 16.0f);
        EXPECT_EQ(SceneCameraType(), 2);
        // Restored for good: the next frames run at the saved rate with nothing running.
        clock.Advance(step);
        shot.Update(clock.now, clock.prev);
        EXPECT_EQ(Rate(), 16.0f);
        EXPECT_EQ(shot.running, 0);
    }
}

}  // namespace
