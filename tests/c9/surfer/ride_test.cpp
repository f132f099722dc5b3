// The riding state: the start on each side, the manoeuvre draw, waypoints and shots, the pose
// between waypoints, speed on the face, the rainbow's window, the reset off the wave, and the
// ride's end.
#include <set>
#include <string>

#include "BailOutAI.h"
#include "TakeOffAI.h"
#include "ai_fixture.h"

namespace {

// Drives a riding state by hand and checks what it leaves in its own fields, on the debug lines
// and in the shot's request fields. Tests of a single rule call the method behind it, such as
// DecideManeuver, FollowSteps, BlendStepPose or RideDynamics, on a rider whose fields they set
// first; tests of a whole frame go through Step. Time is the fixture's now, which Step moves on,
// and a next state that Step hands back belongs to the test, which deletes it.
class RideTest : public AiTest {
   protected:
    void SetUp() override {
        AiTest::SetUp();
        // The ride reaches the shot through this global, so the fixture's own shot records the
        // start and stop requests. It is set after the base set-up so that nothing done there can
        // replace it.
        CurrentThrashShot = &shot;
    }
    // The state's own Update, so the next state is seen before it runs.
    SurferAI* Step(BasicAI* r, float dt) {
        // Update takes the new time and the one before it, so the old value has to be saved before
        // now moves. With now at 2 and dt at 0.5 the state sees 2.5 and 2.
        const float prev = now;
        now += dt;
        return r->Update(now, prev, surfer);
    }
    C8ThrashShot shot;
};

TEST_F(RideTest, the_ride_starts_on_the_second_waypoint_of_the_sides_bottom_turn) {
    struct Case {
        int32_t rideSide;
        // The second value is du, an offset along the wave from startU, and the two sides mirror
        // it. From startU = 4 the target lies at u = 6 on side 1 and at u = 2 on side 0.
        ManeuverStep target;
        float prevFrame;
    } cases[] = {{1, {0, 2, 1, 875, 0}, 800}, {0, {0, -2, 1, 1275, 0}, 1220}};
    for (const Case& c : cases) {
        wave.rideSide = c.rideSide;
        TakeOffAI t;
        t.wave = &wave;
        t.u = 4, t.v = -0.6f, t.heading = -0.8f, t.speed = 1.7f;
        BasicAI r;
        EXPECT_EQ(r.kind, SurferAI::kRiding);
        // These defaults differ from the take-off's 1.7 and 4, so the checks after Init prove that
        // the values were taken over and not merely left alone.
        EXPECT_EQ(r.speed, 3.0f);
        EXPECT_EQ(r.u, 5.0f);
        EXPECT_EQ(r.v, -1.0f);
        r.Init(&t);
        ASSERT_NE(r.steps, nullptr);
        EXPECT_EQ(r.stepIndex, 1);
        const ManeuverStep& s = r.steps[r.stepIndex];
        EXPECT_EQ(s.du, c.target.du) << c.rideSide;
        EXPECT_EQ(s.vn, c.target.vn);
        EXPECT_EQ(s.frame, c.target.frame);
        EXPECT_EQ(r.prevFrame, c.prevFrame);
        EXPECT_EQ(r.u, 4.0f);
        EXPECT_EQ(r.startU, 4.0f);
        EXPECT_EQ(r.prevU, 4.0f);
        EXPECT_EQ(r.prevV, -0.6f);
        EXPECT_EQ(r.heading, -0.8f);
        EXPECT_EQ(r.moveDirection, -0.8f);
        EXPECT_EQ(r.speed, 1.7f);
        EXPECT_EQ(r.wave, &wave);
    }
}

TEST_F(RideTest, the_rows_that_may_be_drawn_follow_side_local_age_and_heading) {
    struct Case {
        int32_t rideSide;
        // Keeping u at 0 makes this one number serve as both ages; a rider elsewhere on the wave
        // could not be tested against the row limits this simply.
        float age;      // the wave's age; the surfer rides at u = 0, so it is the local age too
        float heading;  // + pi/2 is what the rows test
        std::set<int> rows;
    } cases[] = {
        {1, 0, -kPi / 2, {0, 1, 2}},   // above -3: bottom turn and ups-and-downs
        {1, 0, -kPi / 2 + 1, {1, 2}},  // past pi/8 the bottom turn is out
        {1, -8, -kPi / 2 + 0.1f, {0, 1, 2, 3, 4}},
        {1, -15, -kPi / 2 + 0.1f, {0, 3, 4}},  // below -13 the ups-and-downs are out
        {1, -15, -kPi / 2 - 1, {}},            // heading the wrong way: nothing suits
        {0, 0, -kPi / 2 - 0.1f, {5, 6, 7}},
        {0, 0, -kPi / 2 + 1, {9}},  // side 0 heading towards +u: only the off-the-top
        {0, -15, -kPi / 2 - 0.1f, {5, 8}},
        {0, -15, -kPi / 2 - 1, {8}},
    };
    for (const Case& c : cases) {
        // ManeuverMatches reads side and age from the shared wave, so both are set before the rows
        // are tested.
        wave.rideSide = c.rideSide;
        wave.age = c.age;
        BasicAI* r = Rider(0, -1, c.heading);
        std::set<int> rows;
        for (int i = 0; i < kManeuverRowsDrawn; ++i)
            if (r->ManeuverMatches(ManeuverTable[i])) rows.insert(i);
        EXPECT_EQ(rows, c.rows) << c.rideSide << " " << c.age << " " << c.heading;

        // The draw gives only those rows, each of them at times; none at all gives the default.
        std::set<int> drawn;
        // The draw is random, so one call proves little. Were five rows equally likely, the chance
        // of missing one of them in 400 draws would be about 5 * 0.8^400, far below 1e-37.
        for (int k = 0; k < 400; ++k) {
            // The draw stores u as startU, from which the waypoints are measured. Putting u back
            // to 0 also keeps the local age the same for each draw.
            r->u = 0;
            const ManeuverStep* steps = r->DecideManeuver();
            EXPECT_EQ(r->stepIndex, 0);
            EXPECT_EQ(r->startU, 0.0f);
            // A row is recognised by the address of its step list, since DecideManeuver returns
            // the list and not the row's index.
            int row = -1;
            for (int i = 0; i < 10; ++i)
                if (ManeuverTable[i].steps == steps) row = i;
            // With no row to choose from there is nothing random left, so a single draw settles
            // the case.
            if (c.rows.empty()) {
                EXPECT_EQ(steps, DefaultManeuver);
                EXPECT_STREQ(Line(6), "MANEU:DEFAULT");
                break;
            }
            drawn.insert(row);
            EXPECT_EQ(std::string(Line(6)), std::string("MANEU:") + ManeuverTable[row].name);
        }
        if (!c.rows.empty()) {
            EXPECT_EQ(drawn, c.rows) << c.rideSide << " " << c.age << " " << c.heading;
        }
    }
}

// Three lists that differ in one value, the shot level at the end of the second step, so the first
// index is also the level under test. Each has a waypoint at startU and one a unit further along,
// and kEnd closes it.
constexpr ManeuverStep kShotSteps[3][3] = {
    {{0, 0, 0, 900, 0}, {0, 1, 0, 960, 0}, maneuver::kEnd},
    {{0, 0, 0, 900, 0}, {0, 1, 0, 960, 1}, maneuver::kEnd},
    {{0, 0, 0, 900, 0}, {0, 1, 0, 960, 2}, maneuver::kEnd},
};

// A shot is asked for when its level is at least 1 and no higher than ThrashLevel: level 2 stays
// silent at setting 1 and fires at setting 2. Level 0 marks a waypoint without a shot, and a
// surfer numbered 1 gets none even where the level would allow it.
TEST_F(RideTest, reaching_a_waypoint_asks_for_the_shot_of_the_next_by_its_level_against_thrash_level) {
    struct Case {
        uint32_t thrashLevel;
        int shotLevel;
        int32_t surferNumber;
        bool fires;
    } cases[] = {
        {0, 0, 0, false}, {0, 1, 0, false}, {0, 2, 0, false},  // Off
        {1, 0, 0, false}, {1, 1, 0, true},  {1, 2, 0, false},  // "A"
        {2, 0, 0, false}, {2, 1, 0, true},  {2, 2, 0, true},   // "A/B"
        {2, 1, 1, false},                                      // not the surfer the camera follows
    };
    for (const Case& c : cases) {
        seatest::SetSetting("ThrashLevel", c.thrashLevel);
        surfer->userValue = c.surferNumber;
        // The shot outlives the cases, so a request left by one would look like a request made by
        // the next.
        shot.startRequest = 0;
        // The rider stands exactly on the first waypoint, so FollowSteps counts it as reached at
        // once and moves on to the second, whose shot level then decides.
        const float tv = wave.GetProfileOffsetZ(0, 0);
        BasicAI* r = Rider(0, tv, -kPi / 2);
        r->steps = kShotSteps[c.shotLevel];
        r->stepIndex = 0;
        // 930 is unlike the first waypoint's 900, so the check on prevFrame shows that the frame
        // being shown is kept as the start of the next stretch, not the frame in the list.
        r->frame = 930;
        EXPECT_EQ(r->FollowSteps(now + 0.01f, now, surfer), 0) << "the second waypoint is still ahead";
        EXPECT_EQ(r->stepIndex, 1);
        EXPECT_EQ(r->prevFrame, 930.0f);
        EXPECT_EQ(r->prevU, 0.0f);
        // rfind with position 0 can match at the start alone, so it tests for a prefix. X 1.00 is
        // startU 0 plus the second waypoint's du of 1; the rest of the line is left open.
        EXPECT_EQ(std::string(Line(13)).rfind("TGT:X 1.00 - Z", 0), 0u) << Line(13);
        EXPECT_EQ(shot.startRequest, c.fires ? 1 : 0)
            << c.thrashLevel << " " << c.shotLevel << " " << c.surferNumber;
    }
}

TEST_F(RideTest, a_waypoint_counts_as_reached_once_passed_and_the_last_one_ends_the_manoeuvre) {
    const float tv0 = wave.GetProfileOffsetZ(0, 0), tv1 = wave.GetProfileOffsetZ(0, 1);
    struct Case {
        // At 0.5 the waypoint is still 0.5 away, outside the 0.3 radius. At 1.5 the distance is
        // again 0.5, so distance alone cannot tell the two apart and the passing has to be
        // noticed.
        float u;
        int32_t answer;
        int32_t stepIndex;
    } cases[] = {
        {0.5f, 0, 1},  // short of the waypoint at u = 1
        {1.5f, 1, 2},  // past it, by more than the arrival radius: reached, and the list ends
        {1.2f, 1, 2},  // within 0.3: arrived
    };
    for (const Case& c : cases) {
        BasicAI* r = Rider(c.u, tv1, -kPi / 2);
        r->steps = kShotSteps[0];
        r->stepIndex = 1;
        r->startU = 0;
        // The last waypoint left behind. Together with the target it gives the stretch being
        // ridden, which is what tells a rider beyond the target from one short of it.
        r->prevU = 0, r->prevV = tv0;
        EXPECT_EQ(r->FollowSteps(now + 0.01f, now, surfer), c.answer) << c.u;
        if (c.answer == 1) {
            // A finished manoeuvre is marked by a null list, which FollowSteps itself answers with
            // 1 when called again, as the end of this test shows.
            EXPECT_EQ(r->steps, nullptr) << c.u;
        } else {
            EXPECT_EQ(r->stepIndex, c.stepIndex) << c.u;
        }
    }
    BasicAI* r = Rider(0, 0, -kPi / 2);
    r->steps = nullptr;
    EXPECT_EQ(r->FollowSteps(now + 0.01f, now, surfer), 1) << "no manoeuvre is a finished one";
}

TEST_F(RideTest, the_first_waypoint_blends_two_frames_by_weight_later_ones_show_the_interpolated_frame) {
    const float tv = wave.GetProfileOffsetZ(0, 1);
    surfer->poseBlend = new PoseBlend;
    BasicAI* r = Rider(0, tv, -kPi / 2);
    r->steps = kShotSteps[0];
    r->startU = 1;  // the first waypoint at u = 1, the second at u = 2
    r->prevU = -1, r->prevV = tv;
    r->prevFrame = 800;
    // a = 1 from the last waypoint, b = 1 - 0.3 to the target: f = 1 / 1.7.
    const float f = 1 / 1.7f;
    r->stepIndex = 0;
    r->BlendStepPose(surfer);
    EXPECT_EQ(surfer->poseBlend->frameA, 800.0f);
    EXPECT_EQ(surfer->poseBlend->frameB, 900.0f);
    EXPECT_NEAR(surfer->poseBlend->weight, f, 1e-4f);
    // The frame already stands at the target's 900 while the pose is still a mix, so during the
    // first stretch the blend weight carries the progress and frame does not.
    EXPECT_EQ(r->frame, 900.0f);

    r->u = 1;  // a = 2 from the last waypoint, b = 0.7 to the second one
    r->prevFrame = 900;
    r->stepIndex = 1;
    r->BlendStepPose(surfer);
    const float g = 2 / 2.7f;
    // With g = 2 / 2.7, about 0.741, the frame is 900 + 60 * 0.741, about 944.4. One interpolated
    // frame is shown, so the blend weight is 0.
    EXPECT_NEAR(r->frame, (1 - g) * 900 + g * 960, 0.01f);
    EXPECT_EQ(surfer->poseBlend->frameA, r->frame);
    EXPECT_EQ(surfer->poseBlend->weight, 0.0f);
    EXPECT_EQ(std::string(Line(10)).rfind("Anim: 0.000 [", 0), 0u);
}

TEST_F(RideTest, speed_grows_going_down_the_face_falls_at_nine_tenths_climbing_and_stays_within_two_and_six) {
    struct Case {
        float heading, slope, dt, speed, expected;
    } cases[] = {
        {-kPi / 2, -0.5f, 0.1f, 3, 3 + 0.1f * 10 * std::sin(0.5f) * std::cos(0.5f)},
        {kPi / 2, -0.5f, 0.1f, 3, 3 - 0.1f * 0.9f * 10 * std::sin(0.5f) * std::cos(0.5f)},
        {-kPi / 2, -0.5f, 1, 5.9f, 6},
        {kPi / 2, -0.5f, 1, 2.1f, 2},
        {-kPi / 2, 0, 0.1f, 0, 2},  // flat water still rides at the least speed
    };
    for (const Case& c : cases) {
        BasicAI* r = Rider(0, -1, c.heading, c.speed);
        r->RideDynamics(now + c.dt, now, c.slope);
        EXPECT_NEAR(r->speed, c.expected, 1e-4f) << c.heading << " " << c.slope << " " << c.speed;
    }
    // With heading and motion both down the face it moves along +v by its speed and the wave's pull.
    BasicAI* r = Rider(0, -1, -kPi / 2, 3);
    r->RideDynamics(now + 0.1f, now, -0.5f);
    EXPECT_NEAR(r->moveDirection, -kPi / 2, 1e-5f);
    EXPECT_NEAR(r->u, 0, 1e-5f);
    // The move uses the speed after this frame's gain: 3.421 * 0.1 forward less 0.1 of pull takes
    // v from -1 to about -0.758.
    EXPECT_NEAR(r->v, -1 + r->speed * 0.1f - 0.1f, 1e-5f);
}

TEST_F(RideTest, the_rainbow_fires_only_heading_within_a_tenth_of_pi_down_the_face_above_v_minus_point_nine) {
    Z9Rainbow rainbow;
    CurrentRainbow = &rainbow;
    struct Case {
        // A tenth of pi is about 0.314, so the window around -pi/2 runs from about -1.885 to
        // -1.257, and the headings lie just either side of its edges. The limit on v is strict:
        // -0.9 itself does not fire.
        float heading, v;
        bool fires;
    } cases[] = {
        {-kPi / 2, -1, true}, {-1.27f, -1, true},       {-1.88f, -1, true},       {-1.25f, -1, false},
        {-1.89f, -1, false},  {-kPi / 2, -0.9f, false}, {-kPi / 2, -0.5f, false},
    };
    wave.age = 0;
    for (const Case& c : cases) {
        // Long enough ago that the two-second wait cannot hold back a trigger, and a value that
        // shows plainly when none came.
        rainbow.start = -10;
        BasicAI* r = Rider(0, c.v, c.heading);
        // A frame of no time: nothing steers or moves, the test sees the heading and v as given.
        ASSERT_EQ(Step(r, 0), nullptr);
        ASSERT_EQ(r->heading, c.heading);
        if (c.fires) {
            EXPECT_EQ(rainbow.start, now) << c.heading << " " << c.v;
            const D3DXVECTOR3 p = wave.GetWavePoint(0, c.v, now);
            EXPECT_NEAR(rainbow.position.y, p.y + 2.5f, 1e-5f);
            EXPECT_NEAR(rainbow.position.z, p.z, 1e-5f);
        } else {
            EXPECT_EQ(rainbow.start, -10.0f) << c.heading << " " << c.v;
        }
    }
    // No rainbow in the scene: the trigger is skipped.
    CurrentRainbow = nullptr;
    // This heading and v would fire, so the frame does reach the point where the missing rainbow
    // matters.
    BasicAI* r = Rider(0, -1, -kPi / 2);
    EXPECT_EQ(Step(r, 0), nullptr);
}

TEST_F(RideTest, the_rainbow_takes_a_trigger_two_seconds_after_the_last_and_ignores_one_sooner) {
    Z9Rainbow rainbow;
    EXPECT_STREQ(rainbow.name, "Z9Rainbow");
    EXPECT_EQ(rainbow.start, -10.0f);
    rainbow.Trigger(0, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(rainbow.start, 0.0f);
    EXPECT_EQ(rainbow.position, D3DXVECTOR3(1, 2, 3));
    rainbow.Trigger(1.9f, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(rainbow.start, 0.0f);
    EXPECT_EQ(rainbow.position, D3DXVECTOR3(1, 2, 3));
    // The wait runs from the last accepted trigger at 0 and includes the two seconds themselves.
    // Had the refused one at 1.9 restarted it, this call would come 0.1 seconds later and be
    // refused too.
    rainbow.Trigger(2.0f, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(rainbow.start, 2.0f);
    EXPECT_EQ(rainbow.position, D3DXVECTOR3(4, 5, 6));
}

TEST_F(RideTest, a_surfer_off_the_front_or_far_along_either_way_is_put_back_on_the_face) {
    struct Case {
        float u, v;
        bool reset;
    } cases[] = {{51, -1, true}, {-51, -1, true}, {0, 5.5f, true}, {49, -1, false}, {-49, -1, false}};
    wave.age = 0;
    for (const Case& c : cases) {
        BasicAI* r = Rider(c.u, c.v, -kPi / 2);
        ASSERT_EQ(Step(r, 0), nullptr);
        if (c.reset) {
            EXPECT_EQ(r->u, 5.0f) << c.u << " " << c.v;
            EXPECT_EQ(r->v, -1.0f);
            // Zero lies below the riding range, but RideDynamics lifts it to 2 on the next frame
            // with time in it. The null list likewise makes the next frame start without an old
            // manoeuvre.
            EXPECT_EQ(r->speed, 0.0f);
            EXPECT_EQ(r->heading, -kPi / 2);
            EXPECT_EQ(r->steps, nullptr);
        } else {
            EXPECT_EQ(r->u, c.u) << c.u;
            EXPECT_NE(r->steps, nullptr);
        }
    }
}

TEST_F(RideTest, the_ride_ends_on_the_first_frame_past_age_twenty_however_far_along_the_manoeuvre) {
    wave.age = 6;
    wave.rideSide = 1;
    TakeOffAI t;
    t.wave = &wave;
    t.u = 5, t.v = -0.6f, t.heading = -kPi / 4, t.speed = 1;
    BasicAI* r = Install(new BasicAI);
    r->Init(&t);
    SurferAI* next = nullptr;
    const float dt = 1.0f / 30;
    int frames = 0;
    while (!next) {
        // The wave is aged and moved by hand before each Step, so the state sees where the wave is
        // in that frame.
        wave.age += dt;
        wave.position += wave.direction * dt;
        next = Step(r, dt);
        ++frames;
        if (next) break;
        // The age is a sum of many thirtieths, so the limit gets a little slack for rounding.
        EXPECT_LE(wave.age, BasicAI::kRideEndAge + 1e-4f);
        ASSERT_TRUE(Finite(surfer->world));
        ASSERT_TRUE(Finite(surfer->boardMatrix));
        EXPECT_GE(r->speed, 2.0f);
        EXPECT_LE(r->speed, 6.0f);
        EXPECT_EQ(std::string(Line(12)).rfind("POSL[", 0), 0u);
        EXPECT_EQ(std::string(Line(8)).rfind("WAVE ", 0), 0u);
        // From age 6 to 20 takes 14 seconds, about 420 frames; the cap of 900 stops a ride that
        // would not end.
        ASSERT_LT(frames, 30 * 30);
    }
    EXPECT_GT(wave.age, BasicAI::kRideEndAge);
    ASSERT_EQ(next->kind, SurferAI::kPaddle);
    // Step does not replace the rider, so r can still be read here and gives the spot where the
    // paddling has to begin.
    const D3DXVECTOR3 p = wave.GetWavePoint(r->u, r->v, now);
    EXPECT_EQ(static_cast<PaddleAI*>(next)->worldX, p.x);
    EXPECT_EQ(static_cast<PaddleAI*>(next)->worldZ, p.z);
    EXPECT_EQ(surfer->poseBlend, nullptr);
    EXPECT_STREQ(Line(5), "AI:IDLE");
    EXPECT_EQ(shot.stopRequest, 1) << "ThrashLevel 1 stops a running shot with the ride";
    delete next;
}

TEST_F(RideTest, an_abort_gives_up_and_thrash_level_off_sends_no_stop) {
    seatest::SetSetting("ThrashLevel", 0);
    wave.age = 0;
    BasicAI* r = Rider(3, -1, -1.0f);
    // The answer 1 means the rider took the request; the change of state itself comes with the
    // next Update.
    EXPECT_EQ(surfer->YieldWave(), 1);
    SurferAI* next = Step(r, 1.0f / 30);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->kind, SurferAI::kGiveUp);
    auto* b = static_cast<BailOutAI*>(next);
    // Position and heading are the very ones the rider was given although the frame had a length,
    // so the abort is answered before anything moves.
    EXPECT_EQ(b->u, 3.0f);
    EXPECT_EQ(b->v, -1.0f);
    EXPECT_EQ(b->heading, -1.0f);
    EXPECT_EQ(b->roll, r->slope);
    EXPECT_EQ(shot.stopRequest, 0);
    delete next;
}

}  // namespace
