// The steering every state shares: turning towards a target by a share of the difference, the
// arrival radius, the wrap at pi, and a push that cancels the direction.
#include "ai_fixture.h"

namespace {

struct Steer {
    const char* name;
    float heading;
    float tx, tz, x, z, radius, bx, bz;
    float dt;
    int32_t answer;
    float headingAfter;
    float turn;
};

TEST(SteerToward, turns_by_six_times_the_frame_of_the_difference_and_arrives_within_the_radius) {
    const Steer cases[] = {
        // Within the radius nothing changes.
        {"arrived", 0.3f, 1, 1, 0.9f, 1.1f, 0.5f, 0, 0, 0.1f, 1, 0.3f, 0},
        // Straight towards +z is -pi/2; 6 x 0.1 of the way there.
        {"towards +z", 0, 0, 10, 0, 0, 1, 0, 0, 0.1f, 0, -0.6f * kPi / 2, -kPi / 2},
        // A long frame turns all the way, never past the target.
        {"long frame", 0, 0, 10, 0, 0, 1, 0, 0, 0.5f, 0, -kPi / 2, -kPi / 2},
        // Towards -z is +pi/2.
        {"towards -z", 0, 0, -10, 0, 0, 1, 0, 0, 1, 0, kPi / 2, kPi / 2},
        // From just below pi to just above -pi the short way round, and back into [-pi, pi].
        {"across pi", 3.0f, -10, 1.4f, 0, 0, 1, 0, 0, 1, 0, -3.0025f, 0.2807f},
        // A push sideways bends the direction: (0, 1) + (1, 0) is a quarter turn down to -pi/4.
        {"pushed", 0, 0, 10, 0, 0, 1, 1, 0, 1, 0, -kPi / 4, -kPi / 4},
        // A push that cancels the direction leaves the heading alone instead of turning to NaN.
        {"cancelled", 0.7f, 0, 10, 0, 0, 1, 0, -1, 1, 0, 0.7f, 0},
    };
    for (const Steer& c : cases) {
        PaddleAI state;
        state.heading = c.heading;
        const int32_t answer = state.SteerToward(1 + c.dt, 1, c.tx, c.tz, c.x, c.z, c.radius, c.bx, c.bz);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_NEAR(state.heading, c.headingAfter, 2e-3f) << c.name;
        EXPECT_NEAR(state.turn, c.turn, 2e-3f) << c.name;
        EXPECT_LE(std::fabs(state.heading), kPi) << c.name;
    }
}

TEST(SteerToward, a_push_that_cancels_the_direction_never_freezes_the_heading_for_good) {
    PaddleAI state;
    state.heading = 0.2f;
    // First the cancelling push, then a plain target: the heading still turns.
    EXPECT_EQ(state.SteerToward(1.1f, 1, 10, 0, 0, 0, 1, -1, 0), 0);
    ASSERT_TRUE(std::isfinite(state.heading));
    EXPECT_EQ(state.SteerToward(1.2f, 1.1f, 0, 10, 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(std::isfinite(state.heading));
    EXPECT_LT(state.heading, 0.2f);
}

}  // namespace
