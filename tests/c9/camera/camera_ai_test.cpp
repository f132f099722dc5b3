// The camera AI: the Direct and Human placements with their smoothing, take-over, sway and zoom,
// the free mouse camera through the arc ball, the side planes, view and projection it builds,
// its text lines, and its device steps.
#include <string>

#include "camera_fixture.h"

namespace {

class AiTest : public CameraTest {
protected:
    // The eye and target of the last frame settled where the rules place them.
    void Settle() {
        cam->C8Camera::GetPosition(&cam->smoothedEye);
        cam->C8Camera::GetTarget(&cam->smoothedLook);
        OperatorCamera::stickyTarget = cam->smoothedLook;
    }
};

TEST_F(AiTest, direct_ai_jumps_to_the_placement_with_the_minimum_height) {
    Set("CameraAI", 0);
    Bring();
    cam->SetCameraType(6);
    cam->Update(1, 0.9f);
    ExpectNear(cam->smoothedEye, D3DXVECTOR3(10, 0.7f, 22.2f), 1e-4f, "Inside, raised to 0.7");
    ExpectNear(cam->smoothedLook, D3DXVECTOR3(10, 0.5f, 20), 1e-5f, "surfer + 0.5 up");
    D3DXVECTOR3 eye;
    EXPECT_EQ(*cam->GetPosition(&eye), cam->smoothedEye);
    EXPECT_FLOAT_EQ(cam->GetFOV(), 1.0471976f);
    EXPECT_FLOAT_EQ(cam->nearPlane, 0.1f);
    EXPECT_EQ(cam->up, D3DXVECTOR3(0, 1, 0));
}

TEST_F(AiTest, human_ai_takes_over_the_target_at_its_first_frame_and_travels_a_tenth_a_frame) {
    Bring();
    cam->SetCameraType(1);  // Center (0, 1, -2), no minimum height
    cam->Update(0, 0);
    EXPECT_FLOAT_EQ(OperatorCamera::lastRetargetTime, 0.0f) << "the chance is 5.2 at the first frame";
    ExpectNear(OperatorCamera::stickyTarget, D3DXVECTOR3(10, 0.5f, 20), 1e-6f, "taken over");
    ExpectNear(cam->smoothedEye, D3DXVECTOR3(0, 0.1f, -0.2f), 1e-6f, "a tenth of the way from the origin");
    // Twice nine tenths towards the sticky target, then the ideal one.
    ExpectNear(cam->smoothedLook, D3DXVECTOR3(1.9f, 0.095f, 3.8f), 1e-5f, "look");

    // Two seconds later a take-over is certain (chance 1.04); the surfer has moved.
    PlaceSurfer(D3DXVECTOR3(-4, 0, 8));
    cam->Update(2, 1.9f);
    EXPECT_FLOAT_EQ(OperatorCamera::lastRetargetTime, 2.0f);
    ExpectNear(OperatorCamera::stickyTarget, D3DXVECTOR3(-4, 0.5f, 8), 1e-6f, "the new target");

    // A new type is reached gradually, not in one jump.
    cam->SetCameraType(6);
    const D3DXVECTOR3 before = cam->smoothedEye;
    cam->Update(2.1f, 2.0f);
    const D3DXVECTOR3 want = 0.9f * before + 0.1f * D3DXVECTOR3(-4, 0, 10.2f);
    ExpectNear(cam->smoothedEye, D3DXVECTOR3(want.x, std::max(want.y, 0.7f), want.z), 1e-5f, "towards Inside");
}

TEST_F(AiTest, human_zoom_follows_the_distance_up_to_the_cap) {
    struct Case {
        uint32_t maxZoom;
        float distance;
        float z;
    };
    const Case cases[] = {
        {1, 30, 1}, {50, 30, 10}, {50, 9.99f, 1}, {50, 10, 3.3333334f}, {2, 30, 2},
    };
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE("max " + std::to_string(c.maxZoom) + " at " + std::to_string(c.distance));
        Set("CameraMaxZoom", c.maxZoom);
        // Center's eye (0, 1, -2) and the target straight ahead along +z at the distance.
        PlaceSurfer(D3DXVECTOR3(0, 0.5f, -2 + c.distance));
        cam->SetCameraType(1);
        cam->zoom = 1.0f;
        float now = 100;
        for (int frame = 0; frame < 300; ++frame, now += 0.01f) {
            Settle();
            cam->Update(now, now - 0.01f);
        }
        EXPECT_NEAR(cam->zoom, c.z, 1e-3f);
        EXPECT_NEAR(cam->GetFOV(), 1.0471976f / c.z, 1e-4f);
        EXPECT_NEAR(cam->nearPlane, 0.1f * c.z, 1e-4f);
        EXPECT_FLOAT_EQ(cam->farPlane, 600.0f);
    }
    // One frame moves the zoom a tenth of the way.
    cam->zoom = 1.0f;
    Settle();
    cam->Update(200, 199.99f);
    EXPECT_NEAR(cam->zoom, 0.1f * 2 + 0.9f, 1e-5f);
}

TEST_F(AiTest, human_sway_tilts_up_less_with_more_stability) {
    Bring();
    cam->SetCameraType(1);
    const float now = 1.0f;
    for (uint32_t stability : {5u, 20u}) {
        Set("CameraStability", stability);
        cam->Update(now, now - 0.01f);
        const float s = static_cast<float>(stability) * 0.1f;
        const float g = 0.05f * std::cos(0.2f * now) * std::cos(3.0f * now) / s + 0.05f * std::sin(0.3f * now + 0.5f);
        D3DXVECTOR3 want(g * std::sin(now), 1, g * std::cos(0.5f * now));
        D3DXVec3Normalize(&want, &want);
        ExpectNear(cam->up, want, 1e-6f, "up");
    }
}

TEST_F(AiTest, eye_type_uses_the_eye_frame_unsmoothed_whatever_the_ai) {
    for (uint32_t ai : {0u, 1u}) {
        Set("CameraAI", ai);
        Set("CameraMaxZoom", 50);
        Bring();
        cam->SetCameraType(11);
        cam->Update(3, 2.9f);
        ExpectNear(cam->smoothedEye, D3DXVECTOR3(10, 1.5f, 20), 1e-5f, "eye frame origin");
        ExpectNear(cam->smoothedLook, D3DXVECTOR3(11, 1.5f, 20), 1e-5f, "along the frame's z");
        EXPECT_FLOAT_EQ(cam->nearPlane, 0.3f);
        EXPECT_FLOAT_EQ(cam->GetFOV(), 1.0471976f);
        EXPECT_EQ(cam->GetFollowedObject(), nullptr);
    }
}

TEST_F(AiTest, mouse_camera_moves_with_the_buttons_and_turns_with_a_drag) {
    Set("QuakeCamera", 1);
    Set("CameraMinHeight", 30);
    Bring();
    cam->SetCameraType(6);  // a follow type: its minimum height must not touch the free camera
    ArcBall& ball = app->arcBall;
    ball.SetTriple(800, 600, 0.2f);

    struct Case {
        bool left, right;
        D3DXVECTOR3 eye;
    };
    // Two seconds each, looking along +z: 3 units a second.
    const Case cases[] = {
        {true, false, {0, 0.5f, 6}},
        {true, true, {0, 0.5f, 6}},
        {false, true, {0, 0.5f, 0}},
        {false, false, {0, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        ball.HandleMouse(nullptr, c.left ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, 0);
        ball.HandleMouse(nullptr, c.right ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, 0);
        cam->Update(2, 0);
        ExpectNear(cam->freePosition, c.eye, 1e-5f, c.left ? (c.right ? "both" : "left") : (c.right ? "right" : "none"));
        ExpectNear(cam->smoothedEye, c.eye, 1e-5f, "the eye used is the free one, not raised");
        EXPECT_EQ(cam->GetFollowedObject(), surfer) << "the type's own follow object stays";
    }

    // A drag 80 pixels to the right turns the yaw by one radian (10 units across the window).
    const auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELONG(x, y)); };
    ball.HandleMouse(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at(400, 300));
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, MK_LBUTTON, at(400, 300));
    ball.HandleMouse(nullptr, WM_MOUSEMOVE, MK_LBUTTON, at(480, 300));
    ball.HandleMouse(nullptr, WM_LBUTTONUP, 0, at(480, 300));
    EXPECT_NEAR(ball.yaw, 1.0f, 1e-5f);
    cam->Update(2, 2);
    const D3DXVECTOR3 turned(std::sin(1.0f), 0, std::cos(1.0f));
    D3DXVECTOR3 direction;
    ExpectNear(*cam->GetDirection(&direction), turned, 1e-5f, "direction");
    ExpectNear(cam->smoothedLook, cam->freePosition + turned, 1e-5f, "looks one unit ahead");
    // The view's third column is the direction it looks along.
    ExpectNear(D3DXVECTOR3(cam->view._13, cam->view._23, cam->view._33), turned, 1e-5f, "view z axis");

    // Now the left button moves it along the turned direction.
    ball.HandleMouse(nullptr, WM_LBUTTONDOWN, 0, 0);
    cam->Update(1, 0);
    ExpectNear(cam->freePosition, D3DXVECTOR3(0, 0.5f, 0) + 3.0f * turned, 1e-5f, "moved along the turn");
}

TEST_F(AiTest, text_lines_show_eye_look_free_position_and_zoom_by_display_level) {
    MakeTextLines();
    Set("DispInfo", 2);
    Set("QuakeCamera", 1);
    Bring();
    cam->SetCameraType(1);  // Center sets the position field to (0, 1, -2)
    cam->freePosition = D3DXVECTOR3(4.25f, 1.5f, -7);
    cam->Update(0, 0);
    EXPECT_STREQ(TextLines[15]->text, "Pos[4.25 1.50 -7.00]") << "the free camera's own eye";
    EXPECT_STREQ(TextLines[0]->text, "CAMERA:.4.25 1.50 -7.00");
    EXPECT_STREQ(TextLines[1]->text, "LOOK:.0.00 0.00 1.00");

    struct Case {
        uint32_t dispInfo, maxZoom;
        float distance, rate;
        const char* line28;
    };
    const Case cases[] = {
        {1, 50, 10, 1.0f, "X3.3 "},
        {1, 1, 10, 0.5f, ">50.0"},
        {2, 50, 10, 0.5f, "X3.3 >50.0"},
        {1, 1, 10, 1.0f, ""},
        {0, 50, 10, 0.5f, "untouched"},
    };
    Set("QuakeCamera", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line28);
        Set("DispInfo", c.dispInfo);
        Set("CameraMaxZoom", c.maxZoom);
        app->world->sceneClock.rate = c.rate;
        PlaceSurfer(D3DXVECTOR3(0, 0.5f, -2 + c.distance));
        TextLines[28]->StoreText("untouched");
        TextLines[0]->StoreText("untouched");
        Settle();
        cam->Update(1, 0.99f);
        EXPECT_STREQ(TextLines[28]->text, c.line28);
        EXPECT_STREQ(TextLines[0]->text, c.dispInfo == 2 ? "CAMERA:.0.00 1.00 -2.00" : "untouched");
    }
    // The Direct AI leaves the zoom line as it was.
    Set("DispInfo", 1);
    Set("CameraAI", 0);
    TextLines[28]->StoreText("untouched");
    cam->Update(1, 0.99f);
    EXPECT_STREQ(TextLines[28]->text, "untouched");
    app->world->sceneClock.rate = 1.0f;
}

TEST_F(AiTest, side_planes_view_and_projection_follow_the_smoothed_eye_and_the_back_buffer) {
    Set("CameraAI", 0);
    Bring();
    cam->SetCameraType(1);  // eye (0, 1, -2), looking at (10, 0.5, 20)
    cam->Update(1, 0.99f);
    D3DXVECTOR3 eye(0, 1, -2), at(10, 0.5f, 20), up(0, 1, 0);
    D3DXMATRIX want;
    D3DXMatrixLookAtLH(&want, &eye, &at, &up);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->view.m[i / 4][i % 4], want.m[i / 4][i % 4], 1e-5f) << i;
    D3DXMatrixPerspectiveFovLH(&want, 1.0471976f, 800.0f / 600.0f, 0.1f, 600.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->projection.m[i / 4][i % 4], want.m[i / 4][i % 4], 1e-5f) << i;

    // Points at an angle from the view direction: 39 degrees of margin up and down, 0.65 of the
    // 4:3 buffer's horizontal field (about 49 degrees) left and right.
    D3DXVECTOR3 d = at - eye;
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR3 right, viewUp;
    D3DXVec3Cross(&right, &up, &d);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&viewUp, &d, &right);
    struct Case {
        float degrees;
        bool sideways;
        int visible;
    };
    const Case cases[] = {{0, false, 1},   {35, false, 1},  {-35, false, 1}, {45, false, 0}, {-45, false, 0},
                          {45, true, 1},   {-45, true, 1},  {55, true, 0},   {-55, true, 0}, {180, false, 0}};
    C3Object probe;
    for (const Case& c : cases) {
        const float a = D3DXToRadian(c.degrees);
        const D3DXVECTOR3 toward = d * std::cos(a) + (c.sideways ? right : viewUp) * std::sin(a);
        probe.position = eye + toward * 20.0f;
        EXPECT_EQ(cam->IsPointVisible(&probe), c.visible) << c.degrees << (c.sideways ? " sideways" : " up");
    }
}

TEST_F(AiTest, straight_up_without_a_surfer_still_gives_a_view_and_planes) {
    // The assembly's place with no surfer to look at: the eye under the target point.
    SurferTotal = 0;
    Set("CameraAI", 0);
    Bring();
    cam->position = D3DXVECTOR3(0, -2, 0);
    cam->Update(1, 0.99f);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(cam->view.m[i / 4][i % 4])) << i;
    for (const D3DXVECTOR3& n : cam->sidePlanes) EXPECT_TRUE(std::isfinite(n.x + n.y + n.z));
    C3Object above;
    above.position = D3DXVECTOR3(0, 30, 0);
    EXPECT_EQ(cam->IsPointVisible(&above), 1);
    above.position = D3DXVECTOR3(0, -30, 0);
    EXPECT_EQ(cam->IsPointVisible(&above), 0);
}

TEST_F(AiTest, projection_takes_the_new_back_buffer_aspect_after_a_reset_or_resize) {
    Bring();
    cam->SetCameraType(6);
    struct Case {
        UINT width, height;
    };
    for (const Case c : {Case{1280, 720}, Case{640, 960}, Case{800, 600}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(app->world->InvalidateDeviceObjects(), 0);
        app->backBufferDesc.Width = c.width;
        app->backBufferDesc.Height = c.height;
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
        const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
        // _22 / _11 of a perspective matrix is its aspect ratio.
        EXPECT_NEAR(cam->projection._22 / cam->projection._11, aspect, 1e-5f) << "after the restore";
        cam->Update(1, 0.99f);
        EXPECT_NEAR(cam->projection._22 / cam->projection._11, aspect, 1e-5f) << "after the frame";
    }
}

TEST_F(AiTest, device_changes_add_the_orbit_carrier_once) {
    const int before = app->world->children.count;
    Bring();
    ASSERT_EQ(app->world->children.count, before + 1);
    C3Object* carrier = app->world->children.items[before];
    EXPECT_EQ(carrier, cam->orbitCarrier);
    EXPECT_STREQ(carrier->name, "C8Satelitte");
    EXPECT_STREQ(cam->name, "C8Camera");
    EXPECT_EQ(cam->flags & (C3Object::hidden | C3Object::useSteadyClock), C3Object::hidden | C3Object::useSteadyClock);
    for (int change = 0; change < 2; ++change) {
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
        Bring();
    }
    EXPECT_EQ(app->world->children.count, before + 1);
    EXPECT_EQ(app->world->children.items[before], cam->orbitCarrier);
}

}  // namespace
