// The surfer's AI at long frame steps: a viewer who speeds the scene clock up on a slow machine
// hands every object steps of a second or more. The whole cycle, the take-off's turn, the ride
// and the give-up must then play out as they do at short steps.
#include <string>
#include <vector>

#include "BailOutAI.h"
#include "TakeOffAI.h"
#include "ai_fixture.h"

namespace {

// Scene seconds a frame: 60 and 15 frames a second, and what a few Z presses make of those.
constexpr float kFrameSteps[] = {1.0f / 60, 1.0f / 15, 0.5f, 1.0f, 2.0f};

class FrameStepTest : public AiTest {
   protected:
    // A new run's clips: a queue left by the last one holds clips timed on its clock.
    void FreshClips() {
        if (ClipSequencer* old = surfer->clipSequencer) {
            old->DestroyClips();
            delete old;
            surfer->clipSequencer = nullptr;
        }
    }
    // The kinds the surfer's state ran through, one entry for each change seen after a frame.
    struct Run {
        std::vector<int32_t> kinds;
        float takeOffAt = -1, rideAt = -1, paddleAgainAt = -1;
        float waveAgeAtRideEnd = 0;
        bool finite = true, onWaveWhileRiding = true;
    };

    // From paddling out at world (3, 8): the line-up, the referee's wave once he waits, the
    // take-off and the ride until the wave grows old, and paddling again.
    Run Cycle(float dt) {
        now = 10;
        moveWave = true;
        wave.active = 0;
        FreshClips();
        Paddle(3, 8);
        Run run;
        run.kinds.push_back(SurferAI::kPaddle);
        const float end = now + 120;
        while (now < end && run.paddleAgainAt < 0) {
            // The wave comes at the same moment in every run; the referee's rule gives it to a
            // waiting surfer while it is younger than -10.
            if (!wave.active && run.takeOffAt < 0 && now >= 30) {
                wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
                wave.rideSide = 1;
            }
            if (wave.active && surfer->IsWaitingForWave() && surfer->CanCatchWave(&wave)) {
                EXPECT_EQ(surfer->AssignWave(&wave), 1);
            }
            Frame(dt);
            const int32_t kind = surfer->aiState->kind;
            run.finite = run.finite && Finite(surfer->world) && std::isfinite(surfer->position.x) &&
                         std::isfinite(surfer->position.y) && std::isfinite(surfer->position.z);
            if (kind == SurferAI::kRiding) {
                const auto* r = static_cast<const BasicAI*>(surfer->aiState);
                run.onWaveWhileRiding = run.onWaveWhileRiding && r->v <= 5 && std::fabs(r->u) <= 50;
            }
            if (kind == run.kinds.back()) continue;
            run.kinds.push_back(kind);
            if (kind == SurferAI::kTakeOff) run.takeOffAt = now;
            if (kind == SurferAI::kRiding) run.rideAt = now;
            if (kind == SurferAI::kPaddle) {
                run.paddleAgainAt = now;
                run.waveAgeAtRideEnd = wave.age;
            }
        }
        return run;
    }
};

std::string Kinds(const std::vector<int32_t>& kinds) {
    std::string text;
    for (int32_t k : kinds) text += std::to_string(k) + " ";
    return text;
}

TEST_F(FrameStepTest, at_every_frame_step_he_paddles_takes_off_rides_and_paddles_again_at_the_same_moments) {
    const Run reference = Cycle(kFrameSteps[0]);
    for (const float dt : kFrameSteps) {
        SCOPED_TRACE(dt);
        const Run run = Cycle(dt);
        EXPECT_EQ(run.kinds, (std::vector<int32_t>{SurferAI::kPaddle, SurferAI::kTakeOff, SurferAI::kRiding,
                                                   SurferAI::kPaddle}))
            << Kinds(run.kinds);
        EXPECT_TRUE(run.finite);
        EXPECT_TRUE(run.onWaveWhileRiding);
        // Each change shows within a frame (and a little) of where the short steps put it.
        const float slack = dt + 0.35f;
        EXPECT_NEAR(run.takeOffAt, reference.takeOffAt, slack);
        EXPECT_NEAR(run.rideAt, reference.rideAt, slack);
        // The ride ends on the first frame past age 20.
        EXPECT_GT(run.waveAgeAtRideEnd, BasicAI::kRideEndAge);
        EXPECT_LE(run.waveAgeAtRideEnd, BasicAI::kRideEndAge + dt + 1e-3f);
    }
}

// A long frame on the face used to run the turn at 0.7 plus a whole frame of the face's pull:
// beyond about 0.45 s a frame that outran the wave's own travel, so he hung below the crest, the
// travel clip was queued again and again, and the stand-up's two conditions never held.
TEST_F(FrameStepTest, a_long_frame_turns_him_onto_the_face_as_short_frames_do_and_he_stands_up) {
    struct Sample {
        float v, heading;
        int32_t phase;
    };
    // The take-off's place after 1, 2 and 3 s, from world (-5, -19) in front of the crest.
    auto Turn = [&](float dt, float seconds, std::vector<Sample>* samples, float* rideAfter) {
        now = 10;
        wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        wave.age = -9.5f;
        wave.rideSide = 1;
        FreshClips();
        PaddleAI paddle;
        paddle.wave = &wave;
        paddle.worldX = -5, paddle.worldZ = -19;
        TakeOffAI* t = Install(new TakeOffAI);
        t->Init(&paddle);
        const float start = now;
        float nextSample = start + 1;
        samples->clear();
        *rideAfter = -1;
        while (now < start + seconds) {
            Frame(dt);
            if (surfer->aiState != t) {
                if (*rideAfter < 0) *rideAfter = now - start;
                continue;
            }
            if (now >= nextSample - 1e-4f) {
                samples->push_back({t->v, t->heading, t->phase});
                nextSample += 1;
            }
        }
    };
    std::vector<Sample> reference;
    float referenceRide = 0;
    Turn(1.0f / 60, 3.0f, &reference, &referenceRide);
    ASSERT_EQ(reference.size(), 3u);
    for (const float dt : {0.5f, 1.0f}) {
        SCOPED_TRACE(dt);
        std::vector<Sample> samples;
        float rideAfter = 0;
        Turn(dt, 3.0f, &samples, &rideAfter);
        ASSERT_EQ(samples.size(), reference.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].v, reference[i].v, 0.1f) << "after " << i + 1 << " s";
            EXPECT_NEAR(samples[i].heading, reference[i].heading, 0.05f) << "after " << i + 1 << " s";
        }
        // By 3 s he has fallen back behind v -0.5, where the stand-up may begin.
        EXPECT_LT(samples.back().v, -0.5f);
        Turn(dt, 20.0f, &samples, &rideAfter);
        Turn(1.0f / 60, 20.0f, &reference, &referenceRide);
        ASSERT_GT(rideAfter, 0) << "still taking off after 20 s";
        EXPECT_NEAR(rideAfter, referenceRide, 2 * dt + 0.1f);
        EXPECT_EQ(surfer->aiState->kind, SurferAI::kRiding);
    }
}

TEST_F(FrameStepTest, a_stand_up_that_ends_within_a_long_frame_holds_there_and_the_ride_moves_on_from_that_moment) {
    wave.age = -5;
    wave.rideSide = 1;
    PaddleAI paddle;
    paddle.wave = &wave;
    paddle.worldX = -5, paddle.worldZ = -21;
    TakeOffAI* t = Install(new TakeOffAI);
    t->Init(&paddle);
    t->phase = TakeOffAI::kStandingUp;
    t->heading = -kPi / 4;
    t->speed = 1;
    surfer->poseBlend = new PoseBlend;
    // 0.18 s after this frame's start the 0.7 s are over: the sub-step that ends past it
    // completes the stand-up, and the motion stops at that sub-step's start.
    const float from = now, to = now + 1;
    t->phaseTime = from - 0.52f;
    EXPECT_EQ(t->Update(to, from, surfer), nullptr) << "the take-off is seen at this frame's end";
    const float stoppedAt = t->stoppedAt;
    EXPECT_LT(stoppedAt, from + 0.18f);
    EXPECT_GE(stoppedAt, from + 0.18f - (to - from) / float(TakeOffAI::SubSteps(to - from)) - 1e-4f);
    EXPECT_GT(t->speed, 1.0f) << "the take-off moved down the face until then";
    EXPECT_EQ(surfer->poseBlend->frameA, 750.0f) << "standing";
    const float u = t->u, v = t->v;

    // The next frame hands over at once, in the same place, and the ride's first update moves on
    // from the moment the take-off stopped: as a ride handed (that frame's end, stoppedAt) does.
    SurferAI* next = t->Update(to + 1, to, surfer);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->kind, SurferAI::kRiding);
    EXPECT_EQ(t->u, u);
    EXPECT_EQ(t->v, v);
    auto* ride = static_cast<BasicAI*>(next);
    EXPECT_EQ(ride->rideFrom, stoppedAt);
    EXPECT_EQ(ride->u, u);
    EXPECT_EQ(ride->v, v);
    BasicAI same;
    same.Init(t);
    srand(3);
    EXPECT_EQ(ride->Update(to + 1, to, surfer), nullptr);
    srand(3);
    EXPECT_EQ(same.Update(to + 1, stoppedAt, surfer), nullptr);
    EXPECT_TRUE(std::isnan(ride->rideFrom)) << "only the first update";
    EXPECT_FLOAT_EQ(ride->u, same.u);
    EXPECT_FLOAT_EQ(ride->v, same.v);
    EXPECT_FLOAT_EQ(ride->speed, same.speed);
    delete next;
}

TEST_F(FrameStepTest, steps_of_one_and_two_seconds_neither_skip_the_ride_or_the_give_up_nor_lose_him_off_the_wave) {
    struct Case {
        float dt;
        bool abort;  // the referee gives the wave to another: the ride ends in giving up
    } cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dt) + (c.abort ? " abort" : ""));
        now = 10;
        moveWave = true;
        wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        wave.rideSide = 1;
        wave.age = 0;
        FreshClips();
        delete surfer->poseBlend;
        surfer->poseBlend = new PoseBlend;
        BasicAI* r = Rider(5, -1, -kPi / 2);
        std::vector<int32_t> kinds{SurferAI::kRiding};
        const float start = now;
        while (now < start + 80 && !(kinds.size() > 1 && kinds.back() == SurferAI::kPaddle)) {
            if (c.abort && now >= start + 5 && surfer->aiState == r) (void)surfer->YieldWave();
            Frame(c.dt);
            ASSERT_TRUE(Finite(surfer->world));
            const int32_t kind = surfer->aiState->kind;
            if (kind == SurferAI::kRiding) {
                const auto* ride = static_cast<const BasicAI*>(surfer->aiState);
                EXPECT_LE(ride->v, 5.0f);
                EXPECT_LE(std::fabs(ride->u), 50.0f);
            }
            if (kind == SurferAI::kGiveUp) {
                const auto* b = static_cast<const BailOutAI*>(surfer->aiState);
                EXPECT_EQ(surfer->position, wave.GetWavePoint(b->u, b->v, now)) << "on the wave while giving up";
            }
            if (kind != kinds.back()) kinds.push_back(kind);
        }
        const std::vector<int32_t> expected =
            c.abort ? std::vector<int32_t>{SurferAI::kRiding, SurferAI::kGiveUp, SurferAI::kPaddle}
                    : std::vector<int32_t>{SurferAI::kRiding, SurferAI::kPaddle};
        EXPECT_EQ(kinds, expected) << Kinds(kinds);
        if (c.abort) {
            // Six clips and then the time or the drift: over within 6 s and six frames.
            EXPECT_LE(now - start, 5 + c.dt + 6 + 7 * c.dt);
        } else {
            EXPECT_LE(wave.age, BasicAI::kRideEndAge + c.dt + 1e-3f);
        }
    }
}

}  // namespace
