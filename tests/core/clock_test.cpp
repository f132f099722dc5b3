// The smoothed clocks: the first-frame values, the steady-state step and the steady clock's pace.
#include <gtest/gtest.h>

#include "SmoothedClock.h"

namespace {

TEST(SmoothedClock, first_frame_reads_065_and_055_of_elapsed_times_rate) {
    for (float rate : {1.0f, 2.0f, 0.25f}) {
        SmoothedClock clock;
        clock.rate = rate;
        float e = 1.0f / 60.0f;
        EXPECT_FLOAT_EQ(clock.Advance(e), 0.65f * e * rate);
        EXPECT_FLOAT_EQ(clock.GetNow(), 0.65f * e * rate);
        EXPECT_FLOAT_EQ(clock.GetPrev(), 0.55f * e * rate);
    }
}

TEST(SmoothedClock, after_ten_frames_it_advances_nine_tenths_of_each_frame) {
    SmoothedClock clock;
    const float e = 1.0f / 60.0f;
    for (int i = 0; i < 10; ++i) clock.Advance(e);
    EXPECT_NEAR(clock.GetNow() - clock.GetPrev(), 0.015f, 1e-6f);
    float before = clock.GetNow();
    clock.Advance(e);
    EXPECT_NEAR(clock.GetNow() - before, 0.015f, 1e-6f);
    // It reads nine tenths of the accumulated time, plus a constant lead of 1.35 frames.
    for (int i = 0; i < 89; ++i) clock.Advance(e);
    EXPECT_NEAR(clock.GetNow(), 0.9f * 100 * e + 1.35f * e, 1e-4f);
}

TEST(SmoothedClock, never_runs_backwards) {
    SmoothedClock clock;
    for (int i = 0; i < 12; ++i) clock.Advance(0.1f);
    clock.Advance(-5.0f);
    EXPECT_NEAR(clock.GetNow(), clock.GetPrev() + 0.001f, 1e-6f);
}

}  // namespace
