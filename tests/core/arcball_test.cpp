// The free camera's arc ball: ball units, first move, clamps and the matrix order.
#include <gtest/gtest.h>

#include "ArcBall.h"

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST(ArcBall, buttons_set_and_clear_their_fields) {
    ArcBall ball;
    ball.SetTriple(800, 600, 0.2f);
    EXPECT_EQ(ball.HandleMouse(nullptr, WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(ball.isDragging, 1);
    EXPECT_EQ(ball.HandleMouse(nullptr, WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(ball.isDragging, 0);
    ball.HandleMouse(nullptr, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(ball.rightButtonDown, 1);
    ball.HandleMouse(nullptr, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(ball.rightButtonDown, 0);
    EXPECT_EQ(ball.HandleMouse(nullptr, WM_MBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(ball.HandleMouse(nullptr, WM_LBUTTONDBLCLK, 0, 0), 0);
    EXPECT_EQ(ball.HandleMouse(nullptr, WM_KEYDOWN, 0, 0), 0);
    // A move with the left button held drags even when the press came from elsewhere.
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, MK_LBUTTON, At(1, 1));
    EXPECT_EQ(ball.isDragging, 1);
}

TEST(ArcBall, first_move_only_records_then_moves_turn_yaw_and_pitch) {
    ArcBall ball;
    ball.SetTriple(800, 600, 0.2f);
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(400, 300));
    EXPECT_EQ(ball.yaw, 0);
    EXPECT_EQ(ball.pitch, 0);
    // Right by 40 pixels: u grows by 40 / (800 * 0.2 * 0.5) = 0.5; down by 15: v by 0.25.
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(440, 315));
    EXPECT_FLOAT_EQ(ball.yaw, 0.5f);
    EXPECT_FLOAT_EQ(ball.pitch, 0.25f);
    // Negative client coordinates are signed.
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(-40, 315));
    EXPECT_FLOAT_EQ(ball.yaw, 0.5f - 6.0f);
}

TEST(ArcBall, pitch_past_a_quarter_turn_snaps_to_089_and_the_matrix_clamps_it) {
    ArcBall ball;
    ball.SetTriple(800, 600, 0.2f);
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(400, 0));
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(400, 599));  // v grows by about 10
    EXPECT_FLOAT_EQ(ball.pitch, 1.5550884f);
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(400, 0));
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, 0, At(400, 0));
    EXPECT_FLOAT_EQ(ball.pitch, -1.5550884f);

    ball.pitch = 3.0f;  // as read back from the registry
    ball.GetYawPitchMatrix();
    EXPECT_FLOAT_EQ(ball.pitch, 1.5707964f);
}

TEST(ArcBall, matrix_applies_pitch_then_yaw) {
    ArcBall ball;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(*ball.GetYawPitchMatrix(), identity);
    ball.yaw = 0.4f;
    ball.pitch = -0.3f;
    D3DXMATRIX rx, ry;
    D3DXMatrixRotationX(&rx, -0.3f);
    D3DXMatrixRotationY(&ry, 0.4f);
    D3DXMATRIX expected = rx * ry;
    const D3DXMATRIX& got = *ball.GetYawPitchMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-6f);
}

}  // namespace
