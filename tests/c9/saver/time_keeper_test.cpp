// The frame-rate statistics: the quiet start, single-frame minimum and maximum, the average over
// the window and the restart after 60 seconds.
#include <gtest/gtest.h>

#include <cstring>

#include "C7TexturePanel.h"
#include "C8TimeKeeper.h"
#include "SceneGlobals.h"
#include "saver_fixture.h"

namespace {

class TimeKeeperTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        FrameRateLine[0] = '\0';
    }
};

TEST_F(TimeKeeperTest, runs_on_the_steady_clock_and_stays_quiet_for_three_seconds) {
    C8TimeKeeper keeper;
    EXPECT_STREQ(keeper.name, "C8TimeKeeper");
    EXPECT_TRUE(keeper.flags & C3Object::useSteadyClock);
    EXPECT_TRUE(keeper.flags & C3Object::alwaysVisible);
    for (float t = 0.5f; t < 3.0f; t += 0.5f) keeper.Update(t, t - 0.5f);
    EXPECT_EQ(keeper.windowStart, 0.5f);
    EXPECT_EQ(keeper.frameCount, 0.0f);
    EXPECT_STREQ(FrameRateLine, "");
    EXPECT_EQ(keeper.lastHint, -1.0f);
}

TEST_F(TimeKeeperTest, statistics_count_single_frames_and_restart_each_minute) {
    C8TimeKeeper keeper;
    keeper.Update(0.0f, 0.0f);  // the window starts here
    struct Step {
        float now, prev;
        const char* line;
    };
    const Step steps[] = {
        {3.0f, 2.9f, "10.0FPS (10.0-0.3-10.0)3Sec"},
        {3.002f, 3.0f, "500.0FPS (10.0-0.7-10.0)3Sec"},  // 400 and more: no new maximum
        {3.5f, 3.002f, "2.0FPS (2.0-0.9-10.0)4Sec"},     // a slow frame lowers the minimum
        {3.52f, 3.5f, "50.0FPS (2.0-1.1-50.0)4Sec"},
        {61.0f, 60.0f, "1.0FPS (1.0-0.1-50.0)61Sec"},    // the last line of the old window
        {61.5f, 61.0f, "2.0FPS (2.0-0.7-2.0)2Sec"},      // window from 60: one frame in 1.5 s
    };
    for (const Step& s : steps) {
        keeper.Update(s.now, s.prev);
        EXPECT_STREQ(FrameRateLine, s.line) << s.now;
    }
    EXPECT_EQ(keeper.windowStart, 60.0f);
    EXPECT_EQ(keeper.frameCount, 1.0f);
}

// The hint time starts at -1, so the first hint comes once 14 seconds have passed.
TEST_F(TimeKeeperTest, the_hint_time_advances_every_fifteen_seconds) {
    C8TimeKeeper keeper;
    float hints[4];
    int n = 0;
    float last = -1;
    for (float t = 0; t < 50.0f; t += 0.25f) {
        keeper.Update(t, t - 0.25f);
        if (keeper.lastHint != last && n < 4) hints[n++] = last = keeper.lastHint;
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(hints[0], 14.25f);
    EXPECT_EQ(hints[1], 29.5f);
    EXPECT_EQ(hints[2], 44.75f);
}

TEST_F(TimeKeeperTest, lines_29_and_30_show_the_rate_and_the_hint_unless_display_information_is_off) {
    C7TexturePanel rate(0.1f, 0.3f - 0.035f * 29, 0.025f, 0.2f), hint(0.1f, 0.3f - 0.035f * 30, 0.025f, 0.2f);
    TextLines[29] = &rate;
    TextLines[30] = &hint;
    CreateSettingsTree();
    for (uint32_t level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        MenuRoot->items[7]->value = level;  // Display Information
        rate.StoreText("");
        hint.StoreText("");
        C8TimeKeeper keeper;
        keeper.Update(0.0f, 0.0f);
        keeper.Update(15.0f, 14.9f);
        EXPECT_EQ(keeper.lastHint, 15.0f) << "measured whatever the level";
        if (level == 0) {
            EXPECT_EQ(rate.textLength, 0u);
            EXPECT_EQ(hint.textLength, 0u);
        } else {
            EXPECT_STREQ(rate.text, FrameRateLine);
            EXPECT_STREQ(rate.text, "10.0FPS (10.0-0.1-10.0)15Sec");
            EXPECT_STREQ(hint.text, "'M' Key to Setup MENU...");
        }
    }
    TextLines[29] = TextLines[30] = nullptr;
}

TEST_F(TimeKeeperTest, the_rate_line_is_set_at_full_opacity_and_the_hint_as_a_fade_in_of_0_7) {
    // Steady lines (no fading), so each line keeps exactly the opacity it was given.
    C7TexturePanel rate(0.1f, 0.3f - 0.035f * 29, 0.025f, 0), hint(0.1f, 0.3f - 0.035f * 30, 0.025f, 0);
    TextLines[29] = &rate;
    TextLines[30] = &hint;
    CreateSettingsTree();
    MenuRoot->items[7]->value = 1;  // Display Information "FPS"
    rate.alpha = hint.alpha = 0.25f;
    C8TimeKeeper keeper;
    keeper.Update(0.0f, 0.0f);
    keeper.Update(3.0f, 2.9f);
    EXPECT_EQ(rate.alpha, 1.0f);
    EXPECT_EQ(hint.alpha, 0.25f) << "the first hint comes after 14 seconds";
    keeper.Update(14.5f, 14.4f);
    EXPECT_EQ(hint.alpha, -0.7f);
    // Every frame sets the rate line again; the hint waits for its next turn.
    rate.alpha = hint.alpha = 0.25f;
    keeper.Update(14.6f, 14.5f);
    EXPECT_EQ(rate.alpha, 1.0f);
    EXPECT_EQ(hint.alpha, 0.25f);
    keeper.Update(29.6f, 29.5f);
    EXPECT_EQ(hint.alpha, -0.7f);
    EXPECT_STREQ(hint.text, "'M' Key to Setup MENU...");
    TextLines[29] = TextLines[30] = nullptr;
}

}  // namespace
