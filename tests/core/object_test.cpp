// Scene-object base classes: construction values, matrix orders, motion and the culling steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"

namespace {

// Drives scene objects through Move and Update and compares matrices, positions, flags and
// recorded steps with values worked out by hand. Computed matrices are compared element by element
// within 1e-5, restored ones exactly. The visibility cases rely on the fixture's camera standing
// 10 units from the origin, so limits on either side of 10 decide the result. Probes write to one
// shared step log, which must be cleared before each new check, and the captured debug text tells
// which fallback ran.
void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Adds nothing to the base fixture; it gives these cases their own suite name.
class C3ObjectTest : public EngineTest {};

TEST_F(C3ObjectTest, new_objects_carry_the_construction_values_and_their_class_name) {
    C3Object object;
    C3Move move;
    C3Visible visible;
    C3Camera cam;
    EXPECT_STREQ(object.name, "C3Object");
    EXPECT_STREQ(move.name, "C3Move");
    EXPECT_STREQ(visible.name, "C3Visible");
    EXPECT_STREQ(cam.name, "C3Camera");
    EXPECT_EQ(object.flags, C3Object::culled);
    EXPECT_EQ(cam.flags, C3Object::culled | C3Object::hidden | C3Object::useSteadyClock);
    EXPECT_EQ(object.cullDistance, 100.0f);
    EXPECT_EQ(object.scale, 1.0f);
    EXPECT_EQ(object.forward, D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(object.world, Identity());
    EXPECT_EQ(visible.stateBlock, -1);
    EXPECT_EQ(visible.lodDistance, 2.0f);
    D3DXVECTOR3 p;
    object.position = D3DXVECTOR3(1, 2, 3);
    // The position is written into p and also returned by pointer, so the result can be
    // dereferenced at once.
    EXPECT_EQ(*object.GetPosition(&p), D3DXVECTOR3(1, 2, 3));
}

TEST_F(C3ObjectTest, update_builds_scale_then_x_z_y_rotations_then_translation) {
    C3Object object;
    object.scale = 2;
    object.rotX = 0.3f;
    object.rotZ = -0.7f;
    object.rotY = 1.1f;
    object.position = D3DXVECTOR3(5, 6, 7);
    object.Update(0, 0);
    D3DXMATRIX s, rx, rz, ry, t;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixRotationX(&rx, 0.3f);
    D3DXMatrixRotationZ(&rz, -0.7f);
    D3DXMatrixRotationY(&ry, 1.1f);
    D3DXMatrixTranslation(&t, 5, 6, 7);
    // Row vectors meet the leftmost matrix first, so scaling comes first and translation last. All
    // three angles differ from zero, so swapping two rotations would change the product.
    ExpectNear(object.world, s * rx * rz * ry * t);

    // Move gives the same world matrix for a uniform scale.
    C3Move move;
    move.scale = 2;
    move.rotX = 0.3f;
    move.rotZ = -0.7f;
    move.rotY = 1.1f;
    move.position = D3DXVECTOR3(5, 6, 7);
    // Equal times make the step zero, which keeps the position at (5, 6, 7) for the comparison.
    // The return value 1 means success; Update treats 0 as a failed move.
    EXPECT_EQ(move.Move(1, 1), 1);
    ExpectNear(move.world, object.world);
    // The rotation matrix is kept without scale or translation.
    ExpectNear(move.rotation, rx * rz * ry);
}

TEST_F(C3ObjectTest, move_steps_along_forward_by_elapsed_time_and_speed) {
    struct Case {
        const char* name;
        float rotY, speed, now, prev;
        D3DXVECTOR3 expected;
    };
    // The step is forward times elapsed time times speed. In the first case (-1, 0, 0) * (3 - 1) *
    // 2 gives x = -4; a quarter turn about y takes -x to +z.
    const Case cases[] = {
        {"ahead is -x", 0, 2, 3, 1, {-4, 0, 0}},
        {"turned a quarter about y", 1.5707964f, 1, 1, 0, {0, 0, 1}},
        {"speed 0 stays", 0, 0, 5, 1, {0, 0, 0}},
        {"now equal prev stays", 0, 3, 2, 2, {0, 0, 0}},
        {"time running back moves backwards", 0, 1, 1, 2, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C3Move move;
        move.rotY = c.rotY;
        move.speed = c.speed;
        move.Move(c.now, c.prev);
        EXPECT_NEAR(move.position.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(move.position.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(move.position.z, c.expected.z, 1e-5f);
    }
}

TEST_F(C3ObjectTest, nan_step_leaves_the_position_and_says_mdf) {
    app->DebugLogLevel = 1;
    C3Move move;
    move.position = D3DXVECTOR3(1, 2, 3);
    // With one second elapsed, the NaN speed makes the whole step NaN. Adding it would spoil the
    // position for good, so the step has to be dropped.
    move.speed = std::numeric_limits<float>::quiet_NaN();
    move.Move(1, 0);
    EXPECT_EQ(move.position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(debugText, "!MDF");
    EXPECT_EQ(sleeps, std::vector<DWORD>{100});
}

// Replaces Move so that Update's two fallbacks can be triggered separately: fail reports an
// unsuccessful move, while poison reports success but leaves a NaN in the world matrix.
class FailingMove : public C3Move {
public:
    int Move(float, float) override {
        if (poison) world._22 = std::numeric_limits<float>::quiet_NaN();
        return fail ? 0 : 1;
    }
    bool fail = false;
    bool poison = false;
};

TEST_F(C3ObjectTest, failed_move_or_nan_world_restores_the_last_good_matrix) {
    app->DebugLogLevel = 1;
    FailingMove object;
    // A failing first move restores the identity.
    object.fail = true;
    // Marks the matrix so that a restore is visible; without this it would already be the
    // identity.
    object.world._41 = 9;
    object.Update(0, 0);
    EXPECT_EQ(object.world, Identity());
    EXPECT_EQ(debugText, "!MMX");

    // This Move leaves the matrix alone, so the translation set by hand passes through Update and
    // becomes the last good one.
    D3DXMatrixTranslation(&object.world, 1, 2, 3);
    object.fail = false;
    object.Update(0, 0);
    D3DXMATRIX good = object.world;
    EXPECT_EQ(object.lastGoodWorld, good);

    // The captured text only grows, so the earlier "!MMX" must go before the second message is
    // compared.
    debugText.clear();
    object.poison = true;
    object.Update(0, 0);
    EXPECT_EQ(object.world, good);
    EXPECT_EQ(debugText, "!MMX2");
}

TEST_F(C3ObjectTest, update_measures_the_camera_distance) {
    C3Move move;
    // Seen from the camera at (0, 0, -10) the offset is (0, 3, 4), which has length 5.
    move.position = D3DXVECTOR3(0, 3, -6);
    move.Update(0, 0);
    EXPECT_FLOAT_EQ(move.cameraDistance, 5.0f);
}

TEST_F(C3ObjectTest, visible_update_culls_draws_and_animates_by_the_rules) {
    struct Case {
        const char* name;
        uint32_t flags;
        D3DXVECTOR3 at;
        float cullDistance;
        bool neverCull;
        bool culled, distanceCulled;
        std::vector<std::string> steps;
    };
    // The point behind is 20 units from the camera, well inside the limit of 100, so those cases
    // are decided by the view and not by distance.
    const D3DXVECTOR3 inView(0, 0, 0), behind(0, 0, -30);
    // Hidden wins over always visible. Distance culling has its own field and leaves the culled
    // flag clear, and it needs a distance greater than the limit: 10 against 10 still draws, 10
    // against 9.9 does not.
    const Case cases[] = {
        {"in view", 0, inView, 100, false, false, false, {"p:SetMatrices", "p:Animate"}},
        {"behind the eye", 0, behind, 100, false, true, false, {}},
        {"behind but always visible", C3Object::alwaysVisible, behind, 100, false, false, false,
         {"p:SetMatrices", "p:Animate"}},
        {"hidden and always visible", C3Object::hidden | C3Object::alwaysVisible, inView, 100, false, true, false,
         {}},
        {"distance equal to the cull distance", 0, inView, 10, false, false, false, {"p:SetMatrices", "p:Animate"}},
        {"beyond the cull distance", 0, inView, 9.9f, false, false, true, {}},
        {"beyond but never distance-culled", 0, inView, 9.9f, true, false, false, {"p:SetMatrices", "p:Animate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepLog().clear();
        Probe* p = VisibleProbe("p", c.at);
        // The case's flags are added to those set at construction, not put in their place.
        p->flags |= c.flags;
        p->cullDistance = c.cullDistance;
        p->neverDistanceCull = c.neverCull;
        p->Update(1, 0.5f);
        EXPECT_EQ((p->flags & C3Object::culled) != 0, c.culled);
        EXPECT_EQ(p->distanceCulled != 0, c.distanceCulled);
        // An object culled either way must record no step at all, so an empty list is as strict as
        // a full one.
        EXPECT_EQ(StepLog(), c.steps);
        delete p;
    }
}

TEST_F(C3ObjectTest, lod_objects_skip_animation_beyond_the_lod_distance) {
    Probe* p = VisibleProbe("p");
    p->hasLOD = 1;
    p->lodDistance = 10;  // the camera distance is exactly 10
    p->Update(2, 1);
    EXPECT_EQ(p->lodActive, 0);
    EXPECT_EQ(StepLog(), (std::vector<std::string>{"p:SetMatrices", "p:Animate"}));
    // Both times must reach Animate unchanged and in this order.
    EXPECT_EQ(p->lastNow, 2);
    EXPECT_EQ(p->lastPrev, 1);
    StepLog().clear();
    // Now 10 exceeds 9.5, so the object still gets its matrices but is no longer animated.
    p->lodDistance = 9.5f;
    p->Update(2, 1);
    EXPECT_EQ(p->lodActive, 1);
    EXPECT_EQ(StepLog(), (std::vector<std::string>{"p:SetMatrices"}));
    delete p;
}

}  // namespace
