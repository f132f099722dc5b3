// The camera's side planes, point and box tests, and the rotation between two directions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"

namespace {

constexpr float kDeg = 0.017453292f;

class CameraTest : public EngineTest {
protected:
    // The camera sits at (0, 0, -10) and looks along +z; a point at `degrees` from the view
    // direction, above (vertical) or to the right.
    int Visible(float degrees, bool vertical) {
        C3Object o;
        float a = degrees * kDeg;
        o.position = vertical ? D3DXVECTOR3(0, 10 * std::sin(a), -10 + 10 * std::cos(a))
                              : D3DXVECTOR3(10 * std::sin(a), 0, -10 + 10 * std::cos(a));
        return camera->IsPointVisible(&o);
    }
    void UseBackBuffer(UINT width, UINT height) {
        app->backBufferDesc.Width = width;
        app->backBufferDesc.Height = height;
        camera->InitDeviceObjects();
        camera->Update(0, 0);
    }
};

TEST_F(CameraTest, plain_camera_looks_at_the_origin) {
    D3DXVECTOR3 target, direction;
    camera->GetTarget(&target);
    camera->GetDirection(&direction);
    EXPECT_EQ(target, D3DXVECTOR3(0, 0, 0));
    EXPECT_NEAR(direction.z, 1.0f, 1e-6f);
    EXPECT_EQ(camera->GetFollowedObject(), nullptr);
    EXPECT_FLOAT_EQ(camera->GetFOV(), 1.0471976f);
    // The view matrix puts the origin 10 ahead.
    D3DXVECTOR3 origin(0, 0, 0), inView;
    D3DXVec3TransformCoord(&inView, &origin, &camera->view);
    EXPECT_NEAR(inView.z, 10.0f, 1e-5f);
}

TEST_F(CameraTest, vertical_margin_is_065_of_the_field_of_view) {
    struct Case {
        float degrees;
        bool vertical;
        int visible;
    };
    const Case cases[] = {
        {35, true, 1}, {45, true, 0}, {-35, true, 1}, {-45, true, 0},
        // 4:3: the horizontal field of view is about 75 degrees, its margin about 49.
        {45, false, 1}, {-45, false, 1}, {52, false, 0}, {-52, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.degrees << (c.vertical ? " up" : " right"));
        EXPECT_EQ(Visible(c.degrees, c.vertical), c.visible);
    }
}

TEST_F(CameraTest, wide_screens_keep_objects_near_the_left_and_right_edges) {
    UseBackBuffer(1920, 1080);
    // At 16:9 the screen edge lies about 45.7 degrees to the side: a point at 50 degrees is just
    // outside the picture but inside the margin, one at 65 degrees is culled.
    EXPECT_EQ(Visible(50, false), 1);
    EXPECT_EQ(Visible(65, false), 0);
    EXPECT_EQ(Visible(45, true), 0);
}

TEST_F(CameraTest, point_on_a_plane_is_inside_but_a_box_corner_on_it_is_not) {
    // A plane through the eye: its normal n, and a point p with (p - eye) . n == 0.
    camera->sidePlanes[0] = D3DXVECTOR3(0, 1, 0);
    camera->sidePlanes[1] = D3DXVECTOR3(0, -1, 0);
    camera->sidePlanes[2] = D3DXVECTOR3(1, 0, -1);
    camera->sidePlanes[3] = D3DXVECTOR3(-1, 0, -1);
    C3Object onPlane;
    onPlane.position = D3DXVECTOR3(0, 0, 0);  // on planes 0 and 1
    EXPECT_EQ(camera->IsPointVisible(&onPlane), 1);
    onPlane.boundsMin = onPlane.boundsMax = D3DXVECTOR3(0, 0, 0);
    EXPECT_EQ(camera->IsBoxVisible(&onPlane), 0);
}

TEST_F(CameraTest, box_visibility_tests_corners_only) {
    struct Case {
        const char* name;
        D3DXVECTOR3 lo, hi, at;
        int visible;
    };
    const Case cases[] = {
        {"in front", {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, 1},
        {"wholly behind the eye", {-1, -1, -1}, {1, 1, 1}, {0, 0, -20}, 0},
        {"straddling the right edge", {-10, -1, -1}, {30, 1, 1}, {14, 0, 0}, 1},
        {"right of the edge", {-1, -1, -1}, {30, 1, 1}, {14, 0, 0}, 0},
        {"huge box around the eye", {-500, -500, -500}, {500, 500, 500}, {0, 0, -10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C3Object o;
        o.boundsMin = c.lo;
        o.boundsMax = c.hi;
        D3DXMatrixTranslation(&o.world, c.at.x, c.at.y, c.at.z);
        EXPECT_EQ(camera->IsBoxVisible(&o), c.visible);
    }
}

TEST_F(CameraTest, looking_straight_up_or_down_gives_no_nan) {
    for (float y : {-10.0f, 10.0f}) {
        camera->position = D3DXVECTOR3(0, y, 0);
        camera->Update(0, 0);
        for (const auto& n : camera->sidePlanes) {
            EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
            EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-4f);
        }
        for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(camera->view.m[i / 4][i % 4]));
        // The origin is straight ahead.
        C3Object origin;
        EXPECT_EQ(camera->IsPointVisible(&origin), 1);
    }
}

TEST_F(CameraTest, a_resize_and_reset_rebuild_the_projection_so_culling_and_the_picture_agree) {
    UseBackBuffer(1920, 1080);
    ASSERT_EQ(camera->RestoreDeviceObjects(), 0);
    // The window is made tall and the device reset: the shell reads the new back buffer, then
    // invalidates and restores the objects.
    app->backBufferDesc.Width = 600;
    app->backBufferDesc.Height = 800;
    ASSERT_EQ(camera->InvalidateDeviceObjects(), 0);
    ASSERT_EQ(camera->RestoreDeviceObjects(), 0);
    camera->Update(0, 0);

    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 1.0471976f, 600.0f / 800.0f, 0.1f, 600.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera->projection.m[i / 4][i % 4], expected.m[i / 4][i % 4]) << i;

    // Points that the picture shows near its left and right edges (10 ahead of the eye) stay
    // inside the side planes; with the wide projection left over they would be culled.
    for (float clipX : {-0.95f, 0.95f}) {
        SCOPED_TRACE(clipX);
        C3Object o;
        o.position = D3DXVECTOR3(clipX * 10.0f / camera->projection._11, 0, 0);
        D3DXVECTOR3 onScreen;
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &camera->view, &camera->projection);
        D3DXVec3TransformCoord(&onScreen, &o.position, &viewProjection);
        EXPECT_NEAR(onScreen.x, clipX, 1e-4f);
        EXPECT_EQ(camera->IsPointVisible(&o), 1);
    }
}

TEST(RotationFromTo, turns_from_onto_to_including_parallel_and_opposite) {
    struct Case {
        D3DXVECTOR3 from, to;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 3}, {1, 1, 0}},   {{1, 2, 3}, {2, 4, 6}},
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -5, 0}},  {{1, 1, 1}, {-1, -1, -1.0000001f}},
    };
    for (const auto& c : cases) {
        D3DXMATRIX m;
        RotationFromTo(&m, c.from, c.to);
        D3DXVECTOR3 f, t, turned;
        D3DXVec3Normalize(&f, &c.from);
        D3DXVec3Normalize(&t, &c.to);
        D3DXVec3TransformCoord(&turned, &f, &m);
        EXPECT_NEAR(turned.x, t.x, 1e-5f);
        EXPECT_NEAR(turned.y, t.y, 1e-5f);
        EXPECT_NEAR(turned.z, t.z, 1e-5f);
    }
}

}  // namespace
