// The scene camera's placement rules: where each of the thirteen types puts the eye and the
// target, the rotation through three types, the minimum eye height, the orbit carrier, the menu's
// camera row, and the free camera's pose kept in the registry.
#include <string>
#include <vector>

#include "camera_fixture.h"

namespace {

using TypesTest = CameraTest;

// The surfer stands at (10, 0, 20); its eye frame 1.5 above it faces +x. Distance factor 2.2.
TEST_F(TypesTest, each_type_places_eye_and_target_for_the_followed_surfer) {
    // One expected placement: followed names the object that GetFollowedObject must return, with
    // none standing for a null pointer.
    struct Case {
        int type;
        D3DXVECTOR3 eye;
        D3DXVECTOR3 target;
        enum { none, surferFollowed, carrierFollowed } followed;
    };
    // Types 0 to 10 share this target, half a unit above the surfer's position of (10, 0, 20).
    const D3DXVECTOR3 above(10, 0.5f, 20);
    // The follow offsets are multiples of the distance factor 2.2. Type 8 stands two factors along
    // x and one along z from the surfer: 10 + 4.4 = 14.4 and 20 + 2.2 = 22.2. Type 10 starts from
    // the carrier at x = 12.2 and adds 20 factors of height (44) and 10 along z (20 + 22 = 42).
    const Case cases[] = {
        {0, {-45.76f, 2.2f, 31.4f}, above, Case::none},
        {1, {0, 1, -2}, above, Case::none},
        {2, {3.74f, -2.79f, 4.64f}, above, Case::none},
        {3, {-77.65f, 22.55f, -19.51f}, above, Case::none},
        {4, {-8.63f, 1.11f, 52.43f}, above, Case::none},
        // The carrier starts a quarter turn before +z: at the clock's 0 it stands on +x.
        {5, {12.2f, 0, 20}, above, Case::carrierFollowed},
        {6, {10, 0, 22.2f}, above, Case::surferFollowed},
        {7, {10, 0, 17.8f}, above, Case::surferFollowed},
        {8, {14.4f, 0, 22.2f}, above, Case::surferFollowed},
        {9, {5.6f, 0, 22.2f}, above, Case::surferFollowed},
        // 44 above and 22 along +z of the carrier.
        {10, {12.2f, 44, 42}, above, Case::carrierFollowed},
        // From the eye frame's origin, one unit along its own z axis.
        {11, {10, 1.5f, 20}, {11, 1.5f, 20}, Case::none},
    };
    // Restoring the device applies the type from the settings, so this has to come before the
    // cases choose their own.
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " " + CameraTypeCaption(c.type));
        cam->SetCameraType(c.type);
        // The carrier gets its place on the circle from its own update. At clock 0 the cosine is 1
        // and the sine 0, which puts it at x = 10 + 2.2, where types 5 and 10 expect it.
        cam->orbitCarrier->Update(0, 0);
        EXPECT_EQ(cam->cameraType, c.type);
        ExpectNear(IdealEye(), c.eye, 1e-4f, "eye");
        ExpectNear(IdealTarget(), c.target, 1e-4f, "target");
        // The casts give both branches the common base type, as pointers to two unrelated classes
        // can't meet in one conditional expression.
        C3Object* want = c.followed == Case::surferFollowed  ? static_cast<C3Object*>(surfer)
                         : c.followed == Case::carrierFollowed ? static_cast<C3Object*>(cam->orbitCarrier)
                                                               : nullptr;
        EXPECT_EQ(cam->GetFollowedObject(), want);
    }
}

// The CameraDistance setting counts hundredths: 100 gives an offset of 1 unit, 220 gives 2.2 and
// 1000 gives 10.
TEST_F(TypesTest, follow_offsets_and_the_orbit_radius_scale_with_the_camera_distance) {
    struct Case {
        uint32_t distance;
        D3DXVECTOR3 inside;   // type 6
        D3DXVECTOR3 carrier;  // type 5 at half a turn of the clock (theta = pi / 2): on -z
    };
    const Case cases[] = {
        {100, {10, 0, 21}, {10, 0, 19}},
        {1000, {10, 0, 30}, {10, 0, 10}},
        {220, {10, 0, 22.2f}, {10, 0, 17.8f}},
    };
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Set("CameraDistance", c.distance);
        cam->SetCameraType(6);
        ExpectNear(IdealEye(), c.inside, 1e-4f, "Inside");
        cam->SetCameraType(5);
        // The orbit angle is half the clock, so a clock of pi gives a quarter turn: cosine 0, sine
        // 1. The carrier is then on the surfer's x and one radius toward -z, for example 20 - 10 =
        // 10 at a distance of 1000.
        cam->orbitCarrier->Update(D3DX_PI, 0);
        ExpectNear(IdealEye(), c.carrier, 1e-4f, "Satellite");
    }
}

TEST_F(TypesTest, the_carrier_circles_its_target_at_its_height_and_waits_without_one) {
    C8Satelitte carrier;
    EXPECT_STREQ(carrier.name, "C8Satelitte");
    EXPECT_TRUE(carrier.flags & C3Object::useSteadyClock);
    carrier.position = D3DXVECTOR3(7, 7, 7);
    carrier.Update(1, 0);
    // A tolerance of 0 demands the exact old position: without a target the update must not move
    // the carrier at all.
    ExpectNear(carrier.position, D3DXVECTOR3(7, 7, 7), 0, "no target");
    surfer->position = D3DXVECTOR3(-3, 2, 5);
    carrier.target = surfer;
    // At half a radian per second a full circle takes about 12.6 s. The last sample, 4.75 radians,
    // lies just past three quarters of the turn, so both signs of sine and cosine are met.
    for (float now : {0.0f, 1.0f, 4.0f, 9.5f}) {
        carrier.Update(now, 0);
        const float theta = 0.5f * now;
        ExpectNear(carrier.position, D3DXVECTOR3(-3 + 2.2f * std::cos(theta), 2, 5 - 2.2f * std::sin(theta)), 1e-4f,
                   "on the circle");
    }
}

TEST_F(TypesTest, rotation_runs_peak_then_beach2_after_about_29_s_then_palm_then_peak) {
    // The expected switches hold just for rotation mode, so the test stops here if the default
    // setting is another one.
    ASSERT_EQ(GetSetting(SettingId::CameraMode), 12u);
    Bring();
    // Seeded with the type that the restore chose, because the loop records changes and would miss
    // the starting type.
    std::vector<std::pair<float, int>> switches = {{0.0f, cam->cameraType}};
    for (float now = 0; now <= 100; now += 0.5f) {
        cam->Update(now, now - 0.5f);
        if (cam->cameraType != switches.back().second) switches.emplace_back(now, cam->cameraType);
    }
    // After the first switch the gaps are 30.5 s: at 59.5 exactly 30 s have passed since 29.5 and
    // the type still stands, so the change falls on the next half-second step. The first switch
    // comes one second sooner, at 29.5.
    const std::vector<std::pair<float, int>> want = {{0.0f, 8}, {29.5f, 4}, {60.0f, 3}, {90.5f, 8}};
    EXPECT_EQ(switches, want);

    // A device change starts the rotation at its first type again but keeps its place and clock.
    app->world->InvalidateDeviceObjects();
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(cam->cameraType, 8);
    EXPECT_EQ(cam->rotationIndex, 0);
    // This is the time of the last switch, not the 100 s that the loop reached, so a lost device
    // doesn't lengthen the current turn.
    EXPECT_FLOAT_EQ(cam->lastRotationTime, 90.5f);
}

// The settings go in before the restore, which applies the first mode at once. With a cycle of 10
// the second switch comes at 20.0, which is 10.5 s after the one at 9.5.
TEST_F(TypesTest, rotation_uses_the_cycle_and_modes_of_the_settings_and_only_in_rotation_mode) {
    Set("CameraRotationCycle", 10);
    Set("CameraRotationMode1", 0);
    Set("CameraRotationMode2", 11);
    Set("CameraRotationMode3", 5);
    Bring();
    EXPECT_EQ(cam->cameraType, 0);
    cam->Update(9.5f, 9.0f);
    EXPECT_EQ(cam->cameraType, 11);
    cam->Update(20.0f, 19.5f);
    EXPECT_EQ(cam->cameraType, 5);

    Set("CameraMode", 2);
    // The restore makes the new CameraMode take effect; the updates after it are spaced far beyond
    // the 10 s cycle, so a rotation still running would show.
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(cam->cameraType, 2);
    for (float now : {40.0f, 80.0f, 120.0f}) cam->Update(now, now - 0.5f);
    EXPECT_EQ(cam->cameraType, 2) << "no rotation outside CameraMode 12";
}

// CameraMinHeight counts tenths of a unit: 7 means 0.7 and 30 means 3.0. A follow type gets the
// larger of its own height and that minimum, while the fixed types, the eye type and the mouse
// camera get their height back unchanged.
TEST_F(TypesTest, minimum_height_raises_only_the_follow_types_and_never_the_mouse_camera) {
    struct Case {
        int type;
        uint32_t mouse;
        uint32_t minHeight;
        float y;
        float want;
    };
    const Case cases[] = {
        {6, 0, 7, 0.2f, 0.7f},   // Inside: raised
        {5, 0, 7, 0.2f, 0.7f},   // Satellite: raised
        {8, 0, 7, 1.5f, 1.5f},   // above the minimum already
        {8, 0, 30, 1.5f, 3.0f},  // the highest minimum
        {8, 0, 0, -0.4f, 0.0f},  // a minimum of 0 still keeps it off the sea level
        {1, 0, 7, 0.2f, 0.2f},   // Center, fixed
        {2, 0, 7, -2.79f, -2.79f},  // UnderWater stays below the surface
        {11, 0, 7, 0.2f, 0.2f},  // Eye
        {6, 1, 7, 0.2f, 0.2f},   // mouse camera
    };
    Bring();
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " mouse " + std::to_string(c.mouse));
        // Both settings outlive a pass of the loop, so each case writes both and doesn't inherit
        // the previous one's.
        Set("QuakeCamera", c.mouse);
        Set("CameraMinHeight", c.minHeight);
        cam->SetCameraType(c.type);
        EXPECT_FLOAT_EQ(cam->ApplyMinimumHeight(c.y), c.want);
    }
}

TEST_F(TypesTest, a_type_above_eleven_records_itself_and_places_nothing) {
    Bring();
    cam->SetCameraType(8);
    // A marker that differs from every expected eye, so the checks can tell a kept position from
    // the eye computed from the followed object.
    cam->position = D3DXVECTOR3(1, 2, 3);
    C7Surfer other(1);
    other.position = D3DXVECTOR3(-5, 0, -5);
    // Swapping the list entry separates the two pointers: followedObject was taken by type 8 and
    // stays, while followedSurfer is looked up anew and must give the other surfer.
    Surfers[0] = &other;
    cam->SetCameraType(13);
    EXPECT_EQ(cam->cameraType, 13);
    EXPECT_EQ(cam->placement, C8Camera::placementFollow);
    EXPECT_EQ(cam->followedObject, surfer) << "the follow object stays";
    EXPECT_EQ(cam->followedSurfer, &other) << "the surfer list is read again";
    ExpectNear(cam->eyeOffset, D3DXVECTOR3(0, 0, 0), 0, "offset reset");
    ExpectNear(cam->position, D3DXVECTOR3(1, 2, 3), 0, "position kept");
    ExpectNear(IdealEye(), surfer->position, 0, "the eye rides the old object without offset");
    ExpectNear(IdealTarget(), D3DXVECTOR3(-5, 0.5f, -5), 1e-6f, "looks at the surfer read again");
    // The list must not keep pointing at the local surfer once it goes out of scope.
    Surfers[0] = surfer;
}

TEST_F(TypesTest, without_a_surfer_a_type_changes_nothing) {
    // The count alone is cleared and the list entry stays set, so the count must decide. It
    // happens before the restore, which would otherwise apply the rotation's first type.
    SurferTotal = 0;
    Bring();
    cam->position = D3DXVECTOR3(0, -2, 0);
    cam->SetCameraType(6);
    EXPECT_EQ(cam->cameraType, 0);
    EXPECT_EQ(cam->placement, C8Camera::placementFixed);
    EXPECT_EQ(cam->followedSurfer, nullptr);
    ExpectNear(IdealEye(), D3DXVECTOR3(0, -2, 0), 0, "the assembly's place");
    ExpectNear(IdealTarget(), D3DXVECTOR3(0, 0.5f, 0), 0, "the fixed target");
    EXPECT_EQ(cam->GetFollowedObject(), nullptr);
}

TEST_F(TypesTest, a_follow_type_that_loses_its_object_keeps_its_last_eye) {
    Bring();
    cam->SetCameraType(7);
    ExpectNear(IdealEye(), D3DXVECTOR3(10, 0, 17.8f), 1e-4f, "Outside");
    // With the object gone the eye can't be computed again, so the value of the read above, 20 -
    // 2.2 = 17.8, must come back.
    cam->followedObject = nullptr;
    ExpectNear(IdealEye(), D3DXVECTOR3(10, 0, 17.8f), 1e-4f, "remembered");
}

TEST_F(TypesTest, the_camera_row_applies_its_type_and_rotation_starts_at_its_first_mode) {
    Bring();
    MenuItem* row = Item("CameraMode");
    ASSERT_NE(row, nullptr);
    struct Case {
        uint32_t value;
        int32_t changed;
        int want;
    };
    // The order matters: the third case passes changed as 0 and expects the 8 left by the second,
    // not its own 9.
    for (const Case c : {Case{3, 1, 3}, Case{12, 1, 8}, Case{9, 0, 8}, Case{0, 1, 0}}) {
        row->value = c.value;
        CameraModeChanged(nullptr, row, c.changed, 0);
        EXPECT_EQ(cam->cameraType, c.want) << c.value << " changed " << c.changed;
    }
    // A camera that is not the scene camera is left alone.
    CurrentCamera = camera;
    // The row asks for type 4, but the scene camera must keep the 0 from the last case. The
    // teardown resets CurrentCamera, so it needs no restoring here.
    row->value = 4;
    CameraModeChanged(nullptr, row, 1, 0);
    EXPECT_EQ(cam->cameraType, 0);
}

class PoseTest : public CameraTest {
protected:
    // Acts as a new start: it overwrites the pose with known values and then lets the camera load
    // it. Whatever the registry doesn't supply still shows these values.
    void Restart() {
        cam->freePosition = D3DXVECTOR3(0, 0.5f, 0);
        app->arcBall.yaw = 0.25f;
        app->arcBall.pitch = 0.125f;
        ASSERT_EQ(cam->RestoreDeviceObjects(), 0);
    }
    // Opens the key without creating it, so a check can't bring about the key it looks for. A
    // missing key and a missing or non-text value give different markers.
    static std::string StoredText(const char* name) {
        HKEY key;
        if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return "<no key>";
        char text[64] = {};
        // One byte less than the zeroed buffer, so the text ends in a zero even if the stored
        // value has none.
        DWORD size = sizeof text - 1, type = 0;
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS && type == REG_SZ ? text : "<none>";
    }
};

TEST_F(PoseTest, the_free_pose_survives_the_registry_exactly) {
    CreateKey();
    Bring();
    cam->freePosition = D3DXVECTOR3(1.5f, 2, -3.25f);
    app->arcBall.yaw = 0.1f;
    app->arcBall.pitch = -0.2f;
    ASSERT_EQ(app->world->InvalidateDeviceObjects(), 0);
    EXPECT_EQ(StoredText("QuakeCamPosX"), "1.500000");
    EXPECT_EQ(StoredText("QuakeCamPosZ"), "-3.250000");
    EXPECT_EQ(StoredText("QuakeCamPitch"), "-0.200000");
    Restart();
    EXPECT_EQ(cam->freePosition, D3DXVECTOR3(1.5f, 2, -3.25f));
    // Exact equality works although the text has six decimals: 0.100000 read back rounds to the
    // same float as 0.1f.
    EXPECT_EQ(app->arcBall.yaw, 0.1f);
    EXPECT_EQ(app->arcBall.pitch, -0.2f);
}

TEST_F(PoseTest, missing_values_keep_the_defaults_and_a_missing_key_is_not_written) {
    Bring();
    ASSERT_EQ(cam->InvalidateDeviceObjects(), 0);
    EXPECT_EQ(StoredText("QuakeCamPosX"), "<no key>") << "the key is not created for the pose";
    Restart();
    EXPECT_EQ(cam->freePosition, D3DXVECTOR3(0, 0.5f, 0));
    EXPECT_EQ(app->arcBall.yaw, 0.25f);
    // The key now exists but is empty, which tests missing values apart from the missing key
    // above.
    CreateKey();
    Restart();
    EXPECT_EQ(cam->freePosition, D3DXVECTOR3(0, 0.5f, 0));
    EXPECT_EQ(app->arcBall.pitch, 0.125f);
}

TEST_F(PoseTest, a_value_that_is_no_text_or_no_number_keeps_its_part_of_the_pose) {
    // A full buffer of digits with no zero after them, stored as binary data.
    const std::string digits(256, '7');
    // The values are stored before the restore that reads them, and storing creates the key, so
    // CreateKey isn't needed.
    StoreValue("QuakeCamPosX", REG_BINARY, digits.data(), static_cast<DWORD>(digits.size()));
    const DWORD word = 0x40400000;  // 3.0f as a word
    StoreValue("QuakeCamPosY", REG_DWORD, &word, sizeof word);
    // Longer than the buffer.
    StoreText("QuakeCamPosZ", std::string(300, '5').c_str());
    StoreText("QuakeCamYaw", "nan");
    StoreText("QuakeCamPitch", "0.5");
    Bring();
    EXPECT_EQ(cam->freePosition, D3DXVECTOR3(0, 0.5f, 0));
    // Had the text nan been accepted, this would fail, because a NaN equals nothing.
    EXPECT_EQ(app->arcBall.yaw, 0.0f);
    EXPECT_EQ(app->arcBall.pitch, 0.5f) << "a good value beside damaged ones is read";
}

}  // namespace
