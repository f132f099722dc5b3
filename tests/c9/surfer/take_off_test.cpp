// The take-off state: the turn onto the wave while the paddling clip plays, the 0.7 s stand-up on
// the scene clock, and the referee's abort.
#include <string>

#include "BailOutAI.h"
#include "TakeOffAI.h"
#include "ai_fixture.h"

namespace {

class TakeOffTest : public AiTest {
   protected:
    // A take-off handed over by a paddle state at world (x, z), heading out to sea.
    TakeOffAI* TakeOff(float x, float z) {
        // The paddle state is gone when this returns, so Init has to copy the wave pointer, place
        // and heading out of it.
        PaddleAI paddle;
        paddle.wave = &wave;
        paddle.worldX = x, paddle.worldZ = z;
        TakeOffAI* t = Install(new TakeOffAI);
        t->Init(&paddle);
        return t;
    }
};

TEST_F(TakeOffTest, init_turns_the_paddle_heading_into_the_wave_frame_and_places_him_on_the_wave) {
    PaddleAI paddle;
    paddle.wave = &wave;
    paddle.worldX = 3, paddle.worldZ = -18;
    paddle.heading = 0.3f;
    TakeOffAI t;
    EXPECT_EQ(t.kind, SurferAI::kTakeOff);
    // These are the constructor's values; Init replaces the heading below.
    EXPECT_FLOAT_EQ(t.heading, -kPi / 2);
    EXPECT_EQ(t.phase, 1);
    t.Init(&paddle);
    EXPECT_FLOAT_EQ(t.heading, kPi - 0.3f);
    // The expected place fits u = -worldX and v = worldZ + 20, so (3, -18) becomes (-3, 2).
    EXPECT_FLOAT_EQ(t.u, -3);
    EXPECT_FLOAT_EQ(t.v, 2);
    EXPECT_EQ(t.phase, TakeOffAI::kTurning);
    EXPECT_STREQ(Line(5), "Take Off AI. TURN HEAD.");
}

TEST_F(TakeOffTest, it_turns_to_the_side_of_the_ride_then_stands_up_in_point_seven_seconds_of_scene_time) {
    for (const int32_t side : {1, 0}) {
        now = 10;
        // The wave is started anew for each side, since the previous ride moved the clock on.
        wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        wave.age = -12;
        wave.rideSide = side;
        TakeOffAI* t = TakeOff(side ? -5.0f : 5.0f, -19);
        // The targets lie a quarter pi to either side of -pi / 2, so the two rides mirror each
        // other.
        const float target = side ? -kPi / 4 : -3 * kPi / 4;
        float travelRate = 0;
        // The clock limit allows 20 seconds of scene time, so a turn that never finishes fails
        // instead of hanging.
        while (t->phase == TakeOffAI::kTurning && now < 30) {
            Frame(1.0f / 30);
            // Must stop the case at once: if the state had been replaced, t would be freed and the
            // loop condition would read it.
            ASSERT_EQ(surfer->aiState, t) << "still taking off";
            if (surfer->clipSequencer) {
                // Kept in a variable because the sequencer is gone by the time the turn ends.
                travelRate = surfer->clipSequencer->playbackRate;
                if (surfer->clipSequencer->headClip) {
                    EXPECT_EQ(surfer->clipSequencer->headClip->startFrame, 500u) << "the travel clip";
                }
            }
            EXPECT_FLOAT_EQ(surfer->rotY, t->heading);
        }
        ASSERT_EQ(t->phase, TakeOffAI::kStandingUp) << side;
        EXPECT_EQ(std::string(Line(11)).rfind("SPD:", 0), 0u) << Line(11);
        EXPECT_EQ(std::string(Line(12)).rfind("[", 0), 0u) << Line(12);
        EXPECT_EQ(std::string(Line(8)).rfind("WAVE -", 0), 0u) << Line(8);
        EXPECT_EQ(travelRate, 3.0f);
        EXPECT_NEAR(t->heading, target, 0.05f) << side;
        // He starts at v = 1, from z = -19, so he has slipped well back through the wave's origin
        // before standing up.
        EXPECT_LT(t->v, -0.5f);
        EXPECT_EQ(surfer->clipSequencer, nullptr);
        ASSERT_NE(surfer->poseBlend, nullptr);
        EXPECT_EQ(surfer->poseBlend->frameA, 580.0f);
        EXPECT_STREQ(Line(5), "Take Off AI. ACCEL.");

        // A slowed scene clock: small steps, the same 0.7 s of scene time.
        const float began = t->phaseTime;
        const float dt = 1.0f / 240;
        int frames = 0;
        // Asks the surfer for the current state, as t is freed at the handover.
        while (surfer->aiState->kind == SurferAI::kTakeOff) {
            Frame(dt);
            ++frames;
            if (surfer->aiState->kind == SurferAI::kTakeOff) {
                EXPECT_LT(now - began, TakeOffAI::kStandUpSeconds + 1e-4f);
                // The pose runs from frame 580 to 750 over the stand-up; halfway, at 0.35 s, it
                // shows 665.
                EXPECT_NEAR(surfer->poseBlend->frameA, 580 + 170 * (now - began) / 0.7f, 0.2f);
            }
            ASSERT_LT(frames, 1000);
        }
        EXPECT_GE(now - began, TakeOffAI::kStandUpSeconds - 1e-4f);
        // At 240 steps a second, 0.7 s takes 168 frames, with two spare for rounding.
        EXPECT_NEAR(frames, 0.7f / dt, 2);
        EXPECT_EQ(surfer->aiState->kind, SurferAI::kRiding) << side;
    }
}

TEST_F(TakeOffTest, the_referees_abort_hands_over_to_giving_up_at_the_same_place) {
    TakeOffAI* t = TakeOff(-5, -19);
    Frame(1.0f / 30);
    // A pose is put in by hand so that its release at the abort can be seen.
    surfer->poseBlend = new PoseBlend;
    // Copied now, because the next frame frees the take-off state.
    const float u = t->u, v = t->v, h = t->heading;
    // The answer is 0 although the abort flag is set; the state acts on the flag only in its next
    // update.
    EXPECT_EQ(surfer->YieldWave(), 0);
    EXPECT_EQ(t->abort, 1);
    Frame(1.0f / 30);
    ASSERT_EQ(surfer->aiState->kind, SurferAI::kGiveUp);
    auto* b = static_cast<BailOutAI*>(surfer->aiState);
    EXPECT_EQ(b->u, u);
    EXPECT_EQ(b->heading, h);
    EXPECT_EQ(b->wave, &wave);
    EXPECT_EQ(b->startTime, now);
    // The give-up state ran once at once: it drifts back and eases the roll.
    EXPECT_NEAR(b->v, v - 1.0f / 30, 1e-4f);
    EXPECT_NEAR(b->roll, 0.9f * wave.GetFaceSlope(u, v), 1e-4f);
    EXPECT_EQ(surfer->poseBlend, nullptr);
}

TEST_F(TakeOffTest, a_turn_whose_clip_queue_was_freed_by_a_reset_still_stands_up) {
    TakeOffAI* t = TakeOff(-5, -19);
    // Far enough back for the turn to end in this very step.
    t->v = -1;
    ASSERT_EQ(surfer->clipSequencer, nullptr);
    // Called directly, with no clip queue present, so the step must cope with the null pointer and
    // still change phase.
    EXPECT_EQ(t->TakeOffStep(now + 0.03f, now, surfer), 0);
    EXPECT_EQ(t->phase, TakeOffAI::kStandingUp);
}

}  // namespace
