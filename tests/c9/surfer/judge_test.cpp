// The referee: waves handed in slot order to the first waiting surfers, never a wave of age -10
// or more, the others of a wave made to give up once one rides it, the waiting list, and its
// collections across a device change while a surfer waits.
#include "C4Collection.h"
#include "C8Judge.h"
#include "TakeOffAI.h"
#include "ai_fixture.h"

namespace {

class JudgeTest : public AiTest {
   protected:
    void SetUp() override {
        AiTest::SetUp();
        for (int i = 0; i < C8Judge::kSlots; ++i) sea.waves[i] = &waves[i];
        judge.sea = &sea;
        ASSERT_EQ(judge.InitDeviceObjects(), 0);
    }
    void TearDown() override {
        for (C7Surfer* s : extra) {
            s->FinalCleanup();
            delete s;
        }
        judge.FinalCleanup();
        for (Z9WaveForm*& w : sea.waves) w = nullptr;
        AiTest::TearDown();
    }
    // Surfer n of the scene's list, waiting at the line-up.
    C7Surfer* Waiting(int n) {
        C7Surfer* s = n == 0 ? surfer : Surfers[n] ? Surfers[n] : extra.emplace_back(new C7Surfer(n));
        Surfers[n] = s;
        SurferTotal = std::max(SurferTotal, n + 1);
        delete s->aiState;
        PaddleAI* p = new PaddleAI;
        p->phase = PaddleAI::kWaiting;
        s->aiState = p;
        return s;
    }
    void Start(int slot, float age) {
        waves[slot].StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        waves[slot].age = age;
    }

    Z9WaveFace sea;
    Z9WaveForm waves[C8Judge::kSlots];
    C8Judge judge;
    std::vector<C7Surfer*> extra;
};

TEST_F(JudgeTest, waves_go_in_slot_order_to_the_first_waiting_surfers_and_never_at_age_minus_ten_or_more) {
    EXPECT_STREQ(judge.name, "C8Judge");
    EXPECT_NE(judge.flags & C3Object::alwaysVisible, 0u);
    C7Surfer* a = Waiting(0);
    C7Surfer* b = Waiting(1);
    C7Surfer* c = Waiting(2);
    Start(2, -10);  // too old to catch
    Start(4, -15);
    Start(6, -10.5f);
    judge.Update(1, 0.98f);
    EXPECT_EQ(a->aiState->wave, &waves[4]);
    EXPECT_EQ(a->aiState->go, 1);
    EXPECT_EQ(a->judgeWaveGroup, judge.riders[4]);
    EXPECT_EQ(b->aiState->wave, &waves[6]);
    EXPECT_EQ(b->judgeWaveGroup, judge.riders[6]);
    EXPECT_EQ(c->aiState->wave, nullptr) << "one wave a surfer, and the wave at -10 is never given";
    EXPECT_EQ(judge.riders[2]->count, 0);
    EXPECT_EQ(judge.riders[4]->count, 1);
    // Every surfer still waits this frame (phase 2, not committed), so all three are listed.
    EXPECT_EQ(judge.waitingLists[0]->count, 3);
    EXPECT_EQ(c->judgeWaitingList, judge.waitingLists[0]);
}

TEST_F(JudgeTest, once_a_surfer_rides_the_wave_the_others_yield_and_it_is_not_given_again_until_it_fades) {
    C7Surfer* a = Waiting(0);
    C7Surfer* b = Waiting(1);
    Start(0, -15);
    judge.Update(1, 0.98f);
    ASSERT_EQ(a->aiState->wave, &waves[0]);
    // A second surfer on the same wave, as more surfers a wave would put there, paddling for it.
    judge.riders[0]->Add(b);
    b->judgeWaveGroup = judge.riders[0];
    b->aiState->wave = &waves[0];
    b->aiState->committed = 1;
    b->aiState->phase = PaddleAI::kPaddlingForWave;
    // a rides.
    BasicAI* r = new BasicAI;
    r->wave = &waves[0];
    delete a->aiState;
    a->aiState = r;
    judge.Update(2, 1.98f);
    EXPECT_EQ(judge.handled[0], 1);
    EXPECT_EQ(judge.riders[0]->count, 0);
    EXPECT_EQ(a->judgeWaveGroup, nullptr);
    EXPECT_EQ(b->judgeWaveGroup, nullptr);
    EXPECT_EQ(r->abort, 0) << "the rider keeps the wave";
    EXPECT_EQ(b->aiState->wave, nullptr) << "the other paddles out again";
    EXPECT_EQ(b->aiState->phase, PaddleAI::kPaddlingOut);

    // The ridden wave is not given again while it lives, even to a surfer waiting for one.
    Waiting(1);
    judge.Update(3, 2.98f);
    EXPECT_EQ(b->aiState->wave, nullptr);
    // It fades; reborn in the same slot it is a new wave to give.
    waves[0].active = 0;
    judge.Update(4, 3.98f);
    EXPECT_EQ(judge.handled[0], 0);
    Start(0, -15);
    judge.Update(5, 4.98f);
    EXPECT_EQ(b->aiState->wave, &waves[0]);
}

TEST_F(JudgeTest, a_wave_whose_surfers_all_still_paddle_stays_with_them) {
    C7Surfer* a = Waiting(0);
    Start(3, -15);
    judge.Update(1, 0.98f);
    ASSERT_EQ(judge.riders[3]->count, 1);
    judge.Update(2, 1.98f);
    EXPECT_EQ(judge.riders[3]->count, 1);
    EXPECT_EQ(judge.handled[3], 0);
    EXPECT_EQ(a->judgeWaveGroup, judge.riders[3]);
    EXPECT_EQ(judge.waitingLists[0]->count, 1) << "still phase 2 until its own update commits";
}

TEST_F(JudgeTest, no_surfer_waiting_gives_no_wave_and_an_empty_list) {
    Start(0, -15);
    C7Surfer* a = Waiting(0);
    a->aiState->phase = PaddleAI::kPaddlingOut;
    judge.Update(1, 0.98f);
    EXPECT_EQ(a->aiState->wave, nullptr);
    EXPECT_EQ(judge.waitingLists[0]->count, 0);
    EXPECT_EQ(a->judgeWaitingList, nullptr);
}

TEST_F(JudgeTest, a_device_change_keeps_the_collections_a_waiting_surfer_points_at) {
    C7Surfer* a = Waiting(0);
    C7Surfer* b = Waiting(1);
    a->position = D3DXVECTOR3(0.5f, 0, 0);
    b->position = D3DXVECTOR3(-0.5f, 0, 0);
    Start(0, -15);
    judge.Update(1, 0.98f);
    ASSERT_NE(a->judgeWaitingList, nullptr);
    ASSERT_NE(a->judgeWaveGroup, nullptr);
    C4Collection* list = a->judgeWaitingList;
    C4Collection* group = a->judgeWaveGroup;
    EXPECT_EQ(judge.DeleteDeviceObjects(), 0);
    EXPECT_EQ(judge.InitDeviceObjects(), 0);
    EXPECT_EQ(judge.waitingLists[0], list);
    EXPECT_EQ(judge.riders[0], group);
    // The surfers run before the referee in the next frame: they read what they point at.
    Frame(1.0f / 30);
    for (C7Surfer* s : {b}) {
        const float prev = now;
        now += 1.0f / 30;
        s->Update(now, prev);
    }
    judge.Update(now, now - 1.0f / 30);
    EXPECT_EQ(judge.waitingLists[0], list);
    // b waits on and is pushed away from a along x.
    EXPECT_LT(static_cast<PaddleAI*>(b->aiState)->worldX, 0.0f);
}

}  // namespace
