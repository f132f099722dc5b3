// The clip queue: queueing, the states and their traces in order, the pose of each state, the
// playback rate, which dropped clips are freed, the one-clip hold and the empty queue's pose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C7TexturePanel.h"
#include "MotionTrack.h"
#include "SceneGlobals.h"
#include "saver_fixture.h"
#include "track_node.h"

namespace {

using tracks::TrackNode;

// The traces show on text line 17 at the full display-information level.
class ClipSequencerTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        CreateSettingsTree();
        MenuRoot->items[7]->value = 2;  // Display Information: everything
        TextLines[17] = &traceLine;
        // A track whose sample at frame f has every element f (times e + 1), so the sampled
        // matrix shows the pose's frame or blend.
        track.SetValueTrack({0, 2000}, {0.0f, 2000.0f});
    }
    void TearDown() override {
        TextLines[17] = nullptr;
        SaverTest::TearDown();
    }

    // Advances and returns the trace it wrote ("" when none).
    std::string Advance(ClipSequencer& s, float now, int32_t* state) {
        traceLine.StoreText("");
        *state = s.AdvanceClips(now);
        return traceLine.text;
    }

    C7TexturePanel traceLine{0.1f, 0.3f - 0.035f * 17, 0.025f, 0.2f};
    TrackNode track;
};

TEST_F(ClipSequencerTest, a_new_sequencer_is_empty_and_shows_frame_500) {
    ClipSequencer s;
    EXPECT_EQ(s.clipState, 3);
    EXPECT_EQ(s.CountClips(), 0);
    EXPECT_EQ(s.playbackRate, 1.0f);
    ASSERT_NE(s.currentPose, nullptr);
    EXPECT_EQ(s.currentPose->frameA, 0.0f);
    int32_t state = -1;
    EXPECT_EQ(Advance(s, 5.0f, &state), "") << "an empty queue writes no trace";
    EXPECT_EQ(state, 3);
    D3DXMATRIX out;
    EXPECT_EQ(s.GetClipPose(&out, 5.0f, &track.node), &out);
    EXPECT_EQ(s.currentPose->frameA, 500.0f);
    EXPECT_EQ(s.currentPose->weight, 0.0f);
    tracks::ExpectValueMatrix(out, 500.0);
}

TEST_F(ClipSequencerTest, queued_clips_are_appended_in_order_with_the_start_time) {
    ClipSequencer s;
    AnimClip first[2] = {{10, 20, 0.1f, 0, nullptr, 0}, {30, 40, 0.2f, 0, nullptr, 0}};
    AnimClip stale{50, 60, 0.3f, 0, nullptr, 0};
    AnimClip second[1] = {{70, 80, 0.4f, 0, &stale, 0}};  // a stale link is cut
    s.QueueClips(1.5f, first, 2);
    s.QueueClips(4.0f, second, 1);
    s.QueueClips(9.0f, &stale, 0);
    s.QueueClips(9.0f, &stale, -1);
    ASSERT_EQ(s.CountClips(), 3);
    EXPECT_EQ(s.headClip, &first[0]);
    EXPECT_EQ(first[0].nextClip, &first[1]);
    EXPECT_EQ(first[1].nextClip, &second[0]);
    EXPECT_EQ(second[0].nextClip, nullptr);
    EXPECT_EQ(first[0].startTime, 1.5f);
    EXPECT_EQ(first[1].startTime, 1.5f);
    EXPECT_EQ(second[0].startTime, 4.0f);
    EXPECT_EQ(stale.startTime, 0.0f);
}

// The head clip plays for 2 s (frames 0 to 60 at rate 1), the next one blends in over 0.5 s and
// plays for 1 s (frames 100 to 130). At rate 2 every time halves and the frames come out the same.
TEST_F(ClipSequencerTest, the_states_events_and_poses_follow_the_clock_at_either_rate) {
    struct Step {
        float now;  // at rate 1
        int32_t state;
        const char* trace;
        float frameA, frameB, weight;
        float nextStart;  // the second clip's start time after the step, at rate 1
    };
    const Step steps[] = {
        {0.0f, 0, "Event in First", 0.0f, 0.0f, 0.0f, 0.0f},
        {1.9f, 0, "Event in First", 57.0f, 0.0f, 0.0f, 0.0f},
        {2.0f, 0, "Event in First", 60.0f, 0.0f, 0.0f, 0.0f},
        {2.2f, 1, "Event Next Interval", 60.0f, 100.0f, 0.4f, 0.0f},
        {2.5f, 1, "Event Next Interval", 60.0f, 100.0f, 1.0f, 0.0f},
        {2.6f, 0, "Event Drop First Event", 103.0f, 0.0f, 0.0f, 2.5f},
        {3.4f, 0, "Event in First", 127.0f, 0.0f, 0.0f, 2.5f},
        {3.6f, 2, "Event End Up", 130.0f, 0.0f, 0.0f, 2.5f},
        {50.0f, 2, "Event End Up", 130.0f, 0.0f, 0.0f, 2.5f},
    };
    for (float rate : {1.0f, 2.0f}) {
        SCOPED_TRACE(rate);
        ClipSequencer s;
        s.playbackRate = rate;
        AnimClip* head = new AnimClip{0, 60, 0.3f, 1, nullptr, 0};
        AnimClip next[1] = {{100, 130, 0.5f, 0, nullptr, 0}};
        s.QueueClips(0.0f, head, 1);
        s.QueueClips(0.0f, next, 1);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.now);
            const float now = step.now / rate;
            int32_t state = -1;
            EXPECT_EQ(Advance(s, now, &state), step.trace);
            EXPECT_EQ(state, step.state);
            EXPECT_EQ(s.clipState, step.state);
            D3DXMATRIX out;
            s.GetClipPose(&out, now, &track.node);
            EXPECT_NEAR(s.currentPose->frameA, step.frameA, 1e-3f);
            EXPECT_EQ(s.currentPose->frameB, step.frameB);
            EXPECT_NEAR(s.currentPose->weight, step.weight, 1e-5f);
            tracks::ExpectValueMatrix(
                out, (1.0 - step.weight) * step.frameA + step.weight * step.frameB, 1e-4);
            EXPECT_NEAR(next[0].startTime, step.nextStart / rate, 1e-6f);
        }
        EXPECT_EQ(s.headClip, &next[0]);
        EXPECT_EQ(s.CountClips(), 1);
        s.DestroyClips();
    }
}

// The skinned object samples before it advances, so the pose may see a time the state has not:
// the blend weight stays within 0..1.
TEST_F(ClipSequencerTest, the_blend_weight_is_limited_to_0_and_1) {
    ClipSequencer s;
    AnimClip clips[2] = {{0, 60, 0.0f, 0, nullptr, 0}, {100, 130, 0.5f, 0, nullptr, 0}};
    s.QueueClips(0.0f, clips, 2);
    ASSERT_EQ(s.AdvanceClips(2.2f), 1);
    const std::pair<float, float> cases[] = {{1.0f, 0.0f}, {2.25f, 0.5f}, {2.9f, 1.0f}};
    for (auto [now, weight] : cases) {
        D3DXMATRIX out;
        s.GetClipPose(&out, now, &track.node);
        EXPECT_NEAR(s.currentPose->weight, weight, 1e-5f) << now;
    }
}

TEST_F(ClipSequencerTest, a_dropped_clip_is_freed_only_when_owned) {
    ClipSequencer s;
    AnimClip kept{0, 30, 0.0f, 0, nullptr, 0};
    s.QueueClips(0.0f, &kept, 1);
    AnimClip* owned = new AnimClip{40, 70, 0.25f, 1, nullptr, 0};
    s.QueueClips(0.0f, owned, 1);
    AnimClip last{80, 90, 0.5f, 0, nullptr, 0};
    s.QueueClips(0.0f, &last, 1);

    EXPECT_EQ(s.AdvanceClips(1.5f), 0) << "kept dropped";
    EXPECT_EQ(s.headClip, owned);
    EXPECT_EQ(s.CountClips(), 2);
    // The record it does not own is unlinked from the queue's view but left as it was.
    EXPECT_EQ(kept.startFrame, 0u);
    EXPECT_EQ(kept.endFrame, 30u);
    EXPECT_EQ(owned->startTime, 1.25f);

    // Dropping the owned clip frees it (the sanitizer build checks that it is not leaked and
    // not touched again).
    EXPECT_EQ(s.AdvanceClips(3.0f), 0);
    EXPECT_EQ(s.headClip, &last);
    EXPECT_FLOAT_EQ(last.startTime, 1.25f + 1.0f + 0.5f);
    s.DestroyClips();
    EXPECT_EQ(last.endFrame, 90u) << "a clip it does not own survives DestroyClips";
}

TEST_F(ClipSequencerTest, destroying_frees_the_owned_clips_and_the_pose_once) {
    {
        ClipSequencer s;
        AnimClip kept{0, 30, 0.0f, 0, nullptr, 0};
        s.QueueClips(0.0f, new AnimClip{10, 20, 0.0f, 1, nullptr, 0}, 1);
        s.QueueClips(0.0f, &kept, 1);
        s.QueueClips(0.0f, new AnimClip{10, 20, 0.0f, 1, nullptr, 0}, 1);
        s.DestroyClips();
        EXPECT_EQ(s.currentPose, nullptr);
        EXPECT_EQ(s.headClip, nullptr);
        EXPECT_EQ(s.CountClips(), 0);
        EXPECT_EQ(s.AdvanceClips(1.0f), 3);
        D3DXMATRIX out;
        s.GetClipPose(&out, 1.0f, &track.node);  // no pose left: sampled without one
        tracks::ExpectValueMatrix(out, 500.0);
        EXPECT_EQ(kept.endFrame, 30u);
    }  // the destructor finds nothing left to free
    {
        ClipSequencer* s = new ClipSequencer;
        s->QueueClips(0.0f, new AnimClip{10, 20, 0.0f, 1, nullptr, 0}, 1);
        delete s;  // freed without DestroyClips: the clip and the pose go with it
    }
}

TEST_F(ClipSequencerTest, a_one_clip_queue_holds_its_end_frame_until_a_clip_is_appended) {
    ClipSequencer s;
    AnimClip only{10, 40, 0.2f, 0, nullptr, 0};
    s.QueueClips(1.0f, &only, 1);
    EXPECT_EQ(s.CountClips(), 1);
    int32_t state = -1;
    EXPECT_EQ(Advance(s, 1.5f, &state), "Event in First");
    EXPECT_EQ(state, 0);
    for (float now : {2.1f, 10.0f, 100.0f}) {
        SCOPED_TRACE(now);
        EXPECT_EQ(Advance(s, now, &state), "Event End Up");
        EXPECT_EQ(state, 2);
        D3DXMATRIX out;
        s.GetClipPose(&out, now, &track.node);
        EXPECT_EQ(s.currentPose->frameA, 40.0f);
        tracks::ExpectValueMatrix(out, 40.0);
    }
    EXPECT_EQ(s.headClip, &only);

    // An appended clip ends the hold: blending when it comes within the blend time of the end,
    // else the held clip is dropped at once.
    AnimClip soon{100, 130, 0.5f, 0, nullptr, 0};
    s.QueueClips(2.1f, &soon, 1);
    EXPECT_EQ(Advance(s, 2.2f, &state), "Event Next Interval");
    EXPECT_EQ(state, 1);
    AnimClip late{200, 230, 0.1f, 0, nullptr, 0};
    ClipSequencer held;
    AnimClip heldClip{10, 40, 0.2f, 0, nullptr, 0};
    held.QueueClips(1.0f, &heldClip, 1);
    EXPECT_EQ(held.AdvanceClips(100.0f), 2);
    held.QueueClips(100.0f, &late, 1);
    EXPECT_EQ(held.AdvanceClips(100.0f), 0);
    EXPECT_EQ(held.headClip, &late);
    EXPECT_FLOAT_EQ(late.startTime, 1.0f + 1.0f + 0.1f);
}

TEST_F(ClipSequencerTest, traces_are_skipped_without_the_text_line) {
    TextLines[17] = nullptr;
    ClipSequencer s;
    AnimClip clips[2] = {{0, 30, 0.0f, 0, nullptr, 0}, {40, 50, 0.5f, 0, nullptr, 0}};
    s.QueueClips(0.0f, clips, 2);
    for (auto [now, state] : std::vector<std::pair<float, int32_t>>{{0.5f, 0}, {1.2f, 1}, {1.6f, 0}, {2.5f, 2}})
        EXPECT_EQ(s.AdvanceClips(now), state) << now;
}

TEST_F(ClipSequencerTest, traces_show_only_at_the_full_display_information_level) {
    ClipSequencer s;
    AnimClip clip{0, 30, 0.0f, 0, nullptr, 0};
    s.QueueClips(0.0f, &clip, 1);
    MenuRoot->items[7]->value = 1;
    int32_t state = -1;
    EXPECT_EQ(Advance(s, 0.5f, &state), "");
    EXPECT_EQ(state, 0);
}

}  // namespace
