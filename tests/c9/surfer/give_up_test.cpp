// The give-up state: the drift back over the wave, the six clips, and paddling again from there.
#include "BailOutAI.h"
#include "ai_fixture.h"

namespace {

class GiveUpTest : public AiTest {};

TEST_F(GiveUpTest, it_never_ends_before_its_six_clips_are_queued_even_after_six_seconds) {
    BailOutAI* b = Install(new BailOutAI);
    EXPECT_EQ(b->kind, SurferAI::kGiveUp);
    EXPECT_EQ(b->Init(2, -1, -1.0f, -0.4f, now, &wave), 1);
    // One long frame: the 6 s are over, but only the first clip is queued.
    Frame(7);
    ASSERT_EQ(surfer->aiState, b);
    EXPECT_EQ(b->clipsQueued, 1);
    ASSERT_NE(surfer->clipSequencer, nullptr);
    EXPECT_EQ(surfer->clipSequencer->playbackRate, 2.0f);
    EXPECT_EQ(surfer->clipSequencer->headClip->startFrame, 250u);
    // The state's own steps, with the clip queue moved on as the surfer does after them.
    SurferAI* next = nullptr;
    for (int frames = 0; !next && frames < 10000; ++frames) {
        EXPECT_LT(b->clipsQueued, 6) << "still giving up with every clip queued and the time over";
        const float prev = now;
        now += 1.0f / 30;
        next = b->Update(now, prev, surfer);
        surfer->clipSequencer->AdvanceClips(now);
    }
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(b->clipsQueued, 6);
    ASSERT_EQ(next->kind, SurferAI::kPaddle);
    auto* p = static_cast<PaddleAI*>(next);
    EXPECT_FLOAT_EQ(p->heading, kPi + 1.0f) << "back into the world frame";
    EXPECT_EQ(p->phase, PaddleAI::kPaddlingOut);
    EXPECT_EQ(p->worldX, surfer->position.x);
    EXPECT_EQ(p->worldZ, surfer->position.z);
    delete next;
}

TEST_F(GiveUpTest, it_paddles_again_from_where_the_drift_left_him_after_the_clips_and_the_time_or_the_drift) {
    struct Case {
        const char* name;
        bool onWave;
        float endsAfter;  // seconds from the start: the drift to -1.8 pi, or the 6 s
    } cases[] = {
        {"drifted behind the crest", true, -1 - BailOutAI::kBehindCrest},
        {"no wave: the time", false, BailOutAI::kGiveUpSeconds},
    };
    for (const Case& c : cases) {
        now = 10;
        moveWave = false;
        BailOutAI* b = Install(new BailOutAI);
        b->Init(2, -1, -kPi / 2, -0.4f, now, c.onWave ? &wave : nullptr);
        // A fresh queue: what an earlier case left would hold the clips back.
        if (surfer->clipSequencer) surfer->clipSequencer->DestroyClips();
        surfer->position = D3DXVECTOR3(7, 0, 3);
        const float start = now;
        uint32_t lastStart = 0;
        int clipsSeen = 0;
        while (surfer->aiState == b && now < start + 20) {
            Frame(1.0f / 30);
            if (surfer->aiState == b && surfer->clipSequencer->headClip &&
                surfer->clipSequencer->headClip->startFrame != lastStart) {
                lastStart = surfer->clipSequencer->headClip->startFrame;
                ++clipsSeen;
            }
        }
        ASSERT_EQ(surfer->aiState->kind, SurferAI::kPaddle) << c.name;
        EXPECT_NEAR(now - start, c.endsAfter, 0.05f) << c.name;
        EXPECT_GE(clipsSeen, 3) << c.name;
        auto* p = static_cast<PaddleAI*>(surfer->aiState);
        // The paddle state took the last place and moved on from there for one frame at speed 1.
        const D3DXVECTOR3 from =
            c.onWave ? wave.GetWavePoint(2, -1 - (now - start), now) : D3DXVECTOR3(7, 0, 3);
        EXPECT_NEAR(p->worldX, from.x, 0.1f) << c.name;
        EXPECT_NEAR(p->worldZ, from.z, 0.1f) << c.name;
    }
}

}  // namespace
