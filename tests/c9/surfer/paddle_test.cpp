// The paddle state: out to the line-up, waiting and drifting, the referee's wave, and the
// paddle for it up to the take-off on either side.
#include "C4Collection.h"
#include "TakeOffAI.h"
#include "ai_fixture.h"

namespace {

class PaddleTest : public AiTest {};

TEST_F(PaddleTest, a_surfer_paddles_out_to_the_line_up_arrives_and_waits_facing_out_to_sea) {
    moveWave = false;
    wave.active = 0;
    PaddleAI* p = Paddle(12, 9);
    EXPECT_EQ(p->kind, SurferAI::kPaddle);
    EXPECT_FLOAT_EQ(p->heading, kPi / 2);
    EXPECT_EQ(p->speed, 1.0f);
    for (int i = 0; i < 30 * 30 && p->phase != PaddleAI::kWaiting; ++i) Frame(1.0f / 30);
    ASSERT_EQ(p->phase, PaddleAI::kWaiting) << "it arrives within 30 s";
    EXPECT_EQ(p->speed, 0.0f);
    // It stops 4.5 from its spot, world (surfer number 0, 0), having come straight in.
    EXPECT_NEAR(std::hypot(p->worldX, p->worldZ), 4.5f, 0.1f);
    EXPECT_NEAR(std::atan2(p->worldZ, p->worldX), std::atan2(9.0f, 12.0f), 0.05f);
    EXPECT_EQ(surfer->position, D3DXVECTOR3(p->worldX, 0, p->worldZ));
    EXPECT_FLOAT_EQ(surfer->rotY, kPi - p->heading);
    ASSERT_NE(surfer->clipSequencer, nullptr);
    EXPECT_EQ(surfer->clipSequencer->playbackRate, 1.5f);
    EXPECT_STREQ(Line(10), "Add sequence.");
    EXPECT_TRUE(surfer->IsWaitingForWave());

    // Without the referee's waiting list the waiting surfer holds still.
    const float x = p->worldX, z = p->worldZ;
    Frame(1.0f / 30);
    EXPECT_EQ(p->worldX, x);
    EXPECT_EQ(p->worldZ, z);

    // On the list it drifts back towards (0, 0) at a tenth of its offset a second, and turns at
    // most pi/2 a second until it faces out to sea (pi/2).
    C4Collection list(10, 10);
    list.Add(surfer);
    surfer->judgeWaitingList = &list;
    p->heading = -kPi / 2;
    const float before = std::hypot(p->worldX, p->worldZ);
    const float dt = 1.0f / 30;
    for (int i = 0; i < 30; ++i) {
        const float h = p->heading;
        Frame(dt);
        EXPECT_LE(std::fabs(p->heading - h), dt * kPi / 2 + 1e-5f);
    }
    EXPECT_NEAR(std::hypot(p->worldX, p->worldZ), before * std::pow(1 - 0.1f * dt, 30.0f), 0.01f);
    for (int i = 0; i < 90; ++i) Frame(dt);
    EXPECT_NEAR(p->heading, kPi / 2, 1e-4f);
    surfer->judgeWaitingList = nullptr;
}

TEST_F(PaddleTest, waiting_surfers_drift_apart_the_x_part_counting_double) {
    moveWave = false;
    wave.active = 0;
    PaddleAI* p = Paddle(0, 0);
    p->phase = PaddleAI::kWaiting;
    C7Surfer other(1);
    other.position = D3DXVECTOR3(-1, 0, -1);
    surfer->position = D3DXVECTOR3(0, 0, 0);
    C4Collection list(10, 10);
    list.Add(surfer);
    list.Add(&other);
    surfer->judgeWaitingList = &list;
    p->SeparateWaiting(1.1f, 1.0f, surfer);
    // d = sqrt 2: push (1, 1) / d x 2 / (d + 1), x doubled, over 0.1 s.
    const float d = std::sqrt(2.0f), k = 2 / (d + 1) / d;
    EXPECT_NEAR(p->worldX, 0.1f * 2 * k, 1e-5f);
    EXPECT_NEAR(p->worldZ, 0.1f * k, 1e-5f);
    EXPECT_EQ(p->speed, 0.0f);
    surfer->judgeWaitingList = nullptr;
}

TEST_F(PaddleTest, the_clips_follow_the_phases_with_the_near_wave_clip_when_a_wave_comes_close) {
    moveWave = false;
    PaddleAI* p = Paddle(0, 0);
    surfer->clipSequencer = new ClipSequencer;
    struct Case {
        int32_t phase;
        int32_t clipFlag;
        float waveZ;  // the wave's line; the surfer sits at z = 0, 20 from his spot
        uint32_t startFrame;
        int32_t phaseAfter;
    } cases[] = {
        {PaddleAI::kPaddlingOut, 0, -20, 500, PaddleAI::kPaddlingOut},  // travel
        {PaddleAI::kPaddlingOut, 0, -5, 50, PaddleAI::kPaddlingOut},    // near-wave within 6
        {PaddleAI::kPaddlingOut, 1, -5, 500, PaddleAI::kPaddlingOut},   // never twice in a row
        {PaddleAI::kArrived, 0, -20, 250, PaddleAI::kWaiting},          // arrival
        {PaddleAI::kWaiting, 0, -20, 320, PaddleAI::kWaiting},          // waiting
        {PaddleAI::kWaiting, 0, -1.5f, 50, PaddleAI::kWaiting},         // near-wave within 2
        {PaddleAI::kWaiting, 0, -3, 320, PaddleAI::kWaiting},           // not within 2
        {PaddleAI::kPaddlingForWave, 0, -20, 500, PaddleAI::kPaddlingForWave},
    };
    Z9WaveFace sea;
    sea.waves[0] = &wave;
    surfer->sea = &sea;
    for (const Case& c : cases) {
        surfer->clipSequencer->DestroyClips();
        p->phase = c.phase;
        p->clipFlag = c.clipFlag;
        p->committed = c.phase == PaddleAI::kPaddlingForWave;
        p->wave = nullptr;
        wave.position = D3DXVECTOR3(0, 0, c.waveZ);
        p->worldX = 20, p->worldZ = 0;
        p->Update(now + 0.001f, now, surfer);
        ASSERT_EQ(surfer->clipSequencer->CountClips(), 1) << c.phase;
        EXPECT_EQ(surfer->clipSequencer->headClip->startFrame, c.startFrame) << c.phase << " " << c.waveZ;
        EXPECT_EQ(surfer->clipSequencer->headClip->owned, 1);
        EXPECT_EQ(p->phase, c.phaseAfter) << c.phase;
    }
    surfer->sea = nullptr;
    sea.waves[0] = nullptr;
}

TEST_F(PaddleTest, a_given_wave_makes_it_commit_play_the_go_clip_and_paddle_for_it) {
    moveWave = false;
    PaddleAI* p = Paddle(0, 0);
    p->phase = PaddleAI::kWaiting;
    surfer->clipSequencer = new ClipSequencer;
    ASSERT_EQ(surfer->CanCatchWave(&wave), 1);
    ASSERT_EQ(surfer->AssignWave(&wave), 1);
    Frame(1.0f / 30);
    EXPECT_EQ(p->committed, 1);
    EXPECT_EQ(p->go, 0);
    EXPECT_STREQ(Line(5), "GET WAVE.");
    EXPECT_FALSE(surfer->IsWaitingForWave());
    // Once the queue has room the go clip comes, and the phase moves on to paddling for the wave.
    for (int i = 0; i < 300 && p->phase != PaddleAI::kPaddlingForWave; ++i) Frame(1.0f / 30);
    EXPECT_EQ(p->phase, PaddleAI::kPaddlingForWave);
    EXPECT_EQ(p->speed, 1.0f);
}

struct Side {
    int32_t rideSide;
    float takeOffU;  // where along the crest the take-off lies
};

TEST_F(PaddleTest, it_takes_off_five_from_the_centre_on_the_side_the_wave_is_ridden_towards) {
    for (const Side side : {Side{1, 5}, Side{0, -5}}) {
        now = 10;
        wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        wave.rideSide = side.rideSide;
        PaddleAI* p = Paddle(0, 0);
        p->phase = PaddleAI::kWaiting;
        surfer->AssignWave(&wave);
        ASSERT_TRUE(RunUntilKind(SurferAI::kTakeOff, 30)) << side.rideSide;
        auto* t = static_cast<TakeOffAI*>(surfer->aiState);
        EXPECT_EQ(t->wave, &wave);
        EXPECT_NEAR(t->u, side.takeOffU, 2.1f) << side.rideSide;
        EXPECT_GT(t->u * side.takeOffU, 0) << "on the ridden side";
        EXPECT_LE(std::fabs(t->v), 2.1f);
        EXPECT_TRUE(surfer->IsOnWave());
    }
}

TEST_F(PaddleTest, a_wave_that_reaches_the_surfer_starts_the_take_off_wherever_he_is) {
    moveWave = false;
    wave.position = D3DXVECTOR3(0, 0, 1.2f);  // 1.2 behind him along its travel, far from the point
    PaddleAI* p = Paddle(30, 2.4f);
    p->phase = PaddleAI::kPaddlingForWave;
    p->committed = 1;
    p->wave = &wave;
    p->heading = 0.4f;
    Frame(1.0f / 30);
    ASSERT_EQ(surfer->aiState->kind, SurferAI::kTakeOff);
    auto* t = static_cast<TakeOffAI*>(surfer->aiState);
    // u = (w - P) . c with c = (-1, 0, 0), v = (w - P) . d; the take-off has run one frame since.
    EXPECT_NEAR(t->u, -30, 0.05f);
    EXPECT_NEAR(t->v, 1.2f, 0.05f);
    EXPECT_EQ(t->phase, TakeOffAI::kTurning);
}

TEST_F(PaddleTest, a_wave_whose_line_passes_him_within_one_long_frame_starts_the_take_off_too) {
    struct Case {
        const char* name;
        float waveZ;  // where the wave's line starts, 2 behind or 2 ahead of him
        float travel;
    } cases[] = {
        {"overtaken by the wave", -2, 1},
        {"through the wave's line from behind it", 2, -1},
    };
    for (const Case& c : cases) {
        now = 10;
        moveWave = true;
        wave.StartWave(D3DXVECTOR3(0, 0, c.waveZ), D3DXVECTOR3(0, 0, c.travel));
        wave.rideSide = 1;
        // Out of reach along its travel and far from the take-off point.
        PaddleAI* p = Paddle(8, 0);
        p->phase = PaddleAI::kPaddlingForWave;
        p->committed = 1;
        p->wave = &wave;
        Frame(1.0f / 30);
        ASSERT_EQ(surfer->aiState, p) << c.name;
        // One frame of 4 s carries the line 4 on, from 2 on one side of him to 2 on the other.
        Frame(4.0f);
        EXPECT_EQ(surfer->aiState->kind, SurferAI::kTakeOff) << c.name;
    }
    // A wave given anew starts without a last line: behind him already, it is not a crossing.
    now = 10;
    wave.StartWave(D3DXVECTOR3(0, 0, 3), D3DXVECTOR3(0, 0, 1));
    PaddleAI* p = Paddle(8, 0);
    p->aheadOf = &wave;
    p->lastAhead = 2.5f;
    p->wave = nullptr;
    Frame(1.0f / 30);
    p->phase = PaddleAI::kPaddlingForWave;
    p->committed = 1;
    p->wave = &wave;
    Frame(1.0f / 30);
    EXPECT_EQ(surfer->aiState, p);
}

TEST_F(PaddleTest, a_surfer_paddling_for_a_wave_that_is_taken_from_him_paddles_out_again) {
    moveWave = false;
    PaddleAI* p = Paddle(0, 0);
    p->phase = PaddleAI::kPaddlingForWave;
    p->committed = 1;
    p->wave = &wave;
    EXPECT_EQ(surfer->YieldWave(), 0);
    EXPECT_EQ(p->wave, nullptr);
    EXPECT_EQ(p->committed, 0);
    EXPECT_EQ(p->phase, PaddleAI::kPaddlingOut);
}

}  // namespace
