// The surfer: its construction and device steps, world matrix, legs on the board, board delta,
// eye matrix, board spray, skin colours, and the queries of the referee, the sea and the cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "C3World.h"
#include "C7Surfer.h"
#include "C8SprayGenerator.h"
#include "MotionTrack.h"
#include "SurferAI.h"
#include "Z9WaveForm.h"
#include "sea_settings.h"
#include "skin_fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A state whose Update runs what the case gives it; counts the states alive.
class ScriptedState : public SurferAI {
   public:
    // The counter belongs to the fixture and is reached by pointer, so it still counts correctly
    // when the surfer, not the case, deletes the state.
    ScriptedState(int32_t k, int* alive) : SurferAI(k), alive_(alive) { ++*alive_; }
    ~ScriptedState() override { --*alive_; }
    SurferAI* Update(float, float, C7Surfer* s) override {
        ++updates;
        // A null return keeps the current state and a returned state replaces it. With no script
        // set the state simply stays installed and does nothing.
        return script ? script(s) : nullptr;
    }
    std::function<SurferAI*(C7Surfer*)> script;
    int updates = 0;

   private:
    int* alive_;
};

// NaN and infinity both fail here. The index runs row by row, so i = 14 is m[3][2], the z of the
// translation.
bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m[i / 4][i % 4])) return false;
    return true;
}

// Matrices act on row vectors, so the translation sits in the fourth row.
D3DXVECTOR3 Origin(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

// A direction through a matrix, without its translation.
D3DXVECTOR3 Direction(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    // Equivalent to transforming with w = 0: the fourth row is left out, so scale and rotation
    // remain.
    return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                       v.x * m._13 + v.y * m._23 + v.z * m._33);
}

class SurferTest : public SkinTest {
   protected:
    void TearDown() override {
        // The base teardown must run before the count is read. Cases may end with a state still
        // installed, and it is freed only when the surfer goes.
        SkinTest::TearDown();
        EXPECT_EQ(alive, 0) << "every AI state freed";
    }
    // Adds the surfer to the world before the device objects are brought up, so that his model and
    // generators get created by the normal path. The world holds him from then on, and the cases
    // don't delete him.
    C7Surfer* Brought() {
        C7Surfer* s = new C7Surfer(0);
        app->world->AddChild(s);
        Bring();
        return s;
    }
    // Needs a loaded model, since currentModel is dereferenced unchecked. Look frames up again
    // after a device change, because the model is reloaded.
    SkinFrame* Frame(C7Surfer* s, const char* name) {
        return C7SkinObject::FindFrameByName(s->currentModel->rootFrame, name);
    }
    ScriptedState* State(int32_t kind) { return new ScriptedState(kind, &alive); }
    int alive = 0;
};

TEST_F(SurferTest, the_constructor_scales_names_and_numbers_the_surfer_and_lets_it_be_culled) {
    C7Surfer s(3);
    EXPECT_STREQ(s.name, "C7Surfer");
    EXPECT_EQ(s.scale, 0.02f);
    EXPECT_EQ(s.userValue, 3);
    // With this flag clear the view test applies to him, which the culling check on recordedCulled
    // further down depends on.
    EXPECT_EQ(s.flags & C3Object::alwaysVisible, 0u);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(s.boardDelta, identity);
    EXPECT_EQ(s.aiState, nullptr);
    EXPECT_EQ(s.shaderCount, 9);
}

TEST_F(SurferTest, init_loads_its_model_makes_forty_generators_once_and_a_device_change_keeps_them) {
    C7Surfer* s = Brought();
    ASSERT_NE(s->currentModel, nullptr);
    ASSERT_NE(s->poseBlend, nullptr) << "without a state the surfer holds a pose of its own";
    EXPECT_EQ(s->boundsMin, D3DXVECTOR3(-100, -100, -100));
    EXPECT_EQ(s->boundsMax, D3DXVECTOR3(100, 100, 100));
    C3World* world = app->world;
    // The surfer himself is child 0 and his forty generators follow in order, hence the i + 1
    // below.
    ASSERT_EQ(world->children.count, 41);
    for (int i = 0; i < C7Surfer::kBoardGenerators; ++i) {
        ASSERT_NE(s->boardGenerators[i], nullptr);
        EXPECT_EQ(world->children.items[i + 1], s->boardGenerators[i]);
        // They start silent; the spray step raises the rate only while he rides.
        EXPECT_EQ(s->boardGenerators[i]->emissionRate, 0.0f);
        EXPECT_EQ(s->boardGenerators[i]->interpolate, 1);
    }
    C8SprayGenerator* first = s->boardGenerators[0];
    PoseBlend* pose = s->poseBlend;
    // Two changes, not one, so that anything added again at each reload would show up in the
    // counts.
    for (int change = 0; change < 2; ++change) DeviceChange();
    EXPECT_EQ(world->children.count, 41);
    EXPECT_EQ(s->boardGenerators[0], first);
    EXPECT_EQ(s->poseBlend, pose);
    ASSERT_NE(s->currentModel, nullptr);
    // The reload leaves one model in the list; a second entry would mean the old one was kept
    // beside the new.
    EXPECT_EQ(s->modelList->nextModel, nullptr);
    EXPECT_EQ(SkinTextureTable.count, 3) << "the reloaded model finds its three slots again";
}

TEST_F(SurferTest, without_a_device_init_loads_nothing_and_still_makes_the_generators) {
    C7Surfer* s = new C7Surfer(0);
    app->world->AddChild(s);
    // The device is taken away only for the init call and put back at the end, because the
    // fixture's teardown still follows.
    app->device = nullptr;
    EXPECT_EQ(app->world->InitDeviceObjects(), 0);
    EXPECT_EQ(s->currentModel, nullptr);
    // The generators do not depend on the model having loaded: one surfer plus forty makes 41
    // children.
    EXPECT_EQ(app->world->children.count, 41);
    EXPECT_NE(LogFile().find("VIRU C7SkinObject::InitDeviceObjects : no device"), std::string::npos);
    app->device = recorder.real;
}

TEST_F(SurferTest, the_world_matrix_scales_to_two_percent_and_turns_by_pi_before_the_heading) {
    C7Surfer s(0);
    s.position = D3DXVECTOR3(4, 0.5f, -7);
    struct Case {
        float rotY, rotZ, rotX;
        D3DXVECTOR3 forward;  // (-1, 0, 0) through the rotation
    } cases[] = {
        {0, 0, 0, {0, 0, 1}},
        {kPi / 2, 0, 0, {-1, 0, 0}},
        {-kPi / 2, 0, 0, {1, 0, 0}},
        {0, 0.5f, 1.3f, {0, 0, 1}},  // no bank while heading along z, and rotX is not used
    };
    // The expected directions fit forward = (-sin rotY, 0, cos rotY): a heading of 0 gives (0, 0,
    // 1) and pi / 2 gives (-1, 0, 0).
    for (const Case& c : cases) {
        s.rotY = c.rotY, s.rotZ = c.rotZ, s.rotX = c.rotX;
        ASSERT_EQ(s.Move(1, 0.98f), 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.forward[k], c.forward[k], 1e-5f) << c.rotY << " " << k;
        // Model up (z) is scene up, 2 % long; the origin lands on the position.
        D3DXVECTOR3 origin;
        const D3DXVECTOR3 zero(0, 0, 0);
        const D3DXVECTOR3 up = Direction(D3DXVECTOR3(0, 1, 0), s.world);
        D3DXVec3TransformCoord(&origin, &zero, &s.world);
        // Rotation keeps length, so whatever the heading or bank the unit up vector must come out
        // as long as the scale.
        EXPECT_NEAR(D3DXVec3Length(&up), 0.02f, 1e-6f);
        // Up.y reaches the full 0.02 only when nothing leans, so the case with rotZ set checks the
        // length alone.
        if (c.rotZ == 0) {
            EXPECT_NEAR(up.y, 0.02f, 1e-6f);
        }
        EXPECT_NEAR(origin.x, 4, 1e-5f);
        EXPECT_NEAR(origin.z, -7, 1e-5f);
    }
    // Banked while heading across: the bank leans the figure about its heading.
    s.rotY = kPi / 2, s.rotZ = 0.4f;
    s.Move(1, 0.98f);
    const D3DXVECTOR3 up = Direction(D3DXVECTOR3(0, 1, 0), s.world);
    // Up.y is 0.02 times the cosine of the lean. For 0.4 radians that is about 0.0184, and the arc
    // cosine gives the angle back.
    EXPECT_NEAR(std::acos(up.y / 0.02f), 0.4f, 1e-4f);
    // Move never advances the position: the states move the surfer.
    s.speed = 5;
    // At speed 5 over a whole second, a Move that integrated the position would shift him by 5
    // units, far too much to miss.
    s.Move(2, 1);
    EXPECT_EQ(s.position, D3DXVECTOR3(4, 0.5f, -7));
}

TEST_F(SurferTest, without_a_state_it_shows_frame_1000_and_neither_rides_nor_bends_its_legs) {
    C7Surfer* s = Brought();
    s->position = D3DXVECTOR3(0, 0, 0);
    // He has to be in view, or the update would cull him and leave the pose untouched.
    aimed.Look(D3DXVECTOR3(0, 1, -5), D3DXVECTOR3(0, 1, 0));
    // A stray board matrix: if the board were followed without a riding state, this offset would
    // end up in boardDelta, which must stay the identity.
    D3DXMatrixTranslation(&s->boardMatrix, 3, 3, 3);
    s->Update(1, 0.98f);
    EXPECT_EQ(s->poseBlend->frameA, 1000.0f);
    EXPECT_EQ(s->poseBlend->frameB, 1000.0f);
    // Both ends of the blend hold the same frame and the weight is zero, so the pose is exactly
    // that frame and can be compared without a tolerance below.
    EXPECT_EQ(s->poseBlend->weight, 0.0f);
    EXPECT_EQ(s->recordedCulled, 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(s->boardDelta, identity);
    // The board and the thighs show frame 1000 of their tracks and nothing more.
    for (SkinFrame* n = s->currentModel->animationList; n; n = n->nextAnimation) {
        D3DXMATRIX expected;
        SampleTrack(&expected, 1000, n);
        ASSERT_EQ(n->targetFrame->localTransform, expected) << n->targetFrame->frameName;
    }
    EXPECT_EQ(s->IsRiding(), 0);
    EXPECT_EQ(s->IsOnWave(), 0);
    // Looking away, the surfer is culled and says so.
    aimed.Look(D3DXVECTOR3(0, 1, -5), D3DXVECTOR3(0, 1, -10));
    s->Update(1.02f, 1);
    EXPECT_EQ(s->recordedCulled, 1);
}

// The riding fixture: a state of kind 1 that puts the board where the case wants it.
class SurferRiding : public SurferTest {
   protected:
    // Makes boardInModel the expected boardDelta. The script sets boardMatrix to boardInModel
    // times world, so taking the world matrix out again gives back what the case passed in.
    C7Surfer* Rider(const D3DXMATRIX& boardInModel) {
        C7Surfer* s = Brought();
        aimed.Look(D3DXVECTOR3(0, 1, -5), D3DXVECTOR3(0, 1, 0));
        ScriptedState* riding = State(SurferAI::kRiding);
        // The matrix is captured by value because the script runs in later updates, after the
        // argument's lifetime may have ended.
        riding->script = [boardInModel](C7Surfer* surfer) {
            // The world matrix must be renewed before it is used for the board, otherwise the
            // board would be placed relative to an outdated one.
            surfer->ComputeSurferWorld(&surfer->world);
            surfer->boardMatrix = boardInModel * surfer->world;
            return nullptr;
        };
        s->aiState = riding;
        // The pose of a riding frame, with the legs as the animation has them.
        s->poseBlend->frameA = 1500;
        return s;
    }
};

TEST_F(SurferRiding, the_leg_reaches_a_target_within_reach_and_stays_finite_beyond_it) {
    C7Surfer* s = Rider(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    s->AdvanceAnimation(1);
    // The combined transforms read next are built from the local ones, so this call has to follow
    // the animation step.
    s->framemove();
    SkinFrame* foot = Frame(s, "BN_AshiKou");
    SkinFrame* hip = Frame(s, "BN_Momo");
    const D3DXVECTOR3 rest = Origin(foot->combinedTransform);
    const D3DXVECTOR3 hipJoint = Origin(hip->combinedTransform);
    const D3DXVECTOR3 toFoot = rest - hipJoint;
    // BoneLength of a frame is the distance from its parent joint, so the two add up to thigh plus
    // shin, the farthest the foot can get from the hip joint.
    const float reach = C7SkinObject::BoneLength(s->currentModel->rootFrame, "BN_Sune") +
                        C7SkinObject::BoneLength(s->currentModel->rootFrame, "BN_AshiKou");
    struct Case {
        const char* what;
        D3DXVECTOR3 move;  // of the board, in the scene's axes, model units
        bool reachable;
    } cases[] = {
        {"no move", {0, 0, 0}, true},
        {"board up", {0, 4, 0}, true},
        {"board forward and up", {3, 5, 2}, true},
        {"board sideways", {0, 1, 4}, true},
        {"board far below", {0, -3 * reach, 0}, false},
        {"board far away", {5 * reach, 0, 0}, false},
        {"target on the hip joint", {hipJoint.x - rest.x, hipJoint.z - rest.z, hipJoint.y - rest.y}, false},
    };
    (void)toFoot;
    // The first two cases of failure for a two-bone solve are a target farther than the leg is
    // long and one at zero distance. Both are in the table, and there only finite matrices are
    // demanded.
    for (const Case& c : cases) {
        // Each case starts again from the animated pose. LegIK overwrites the thigh and shin
        // transforms, so without this step the moves would build on one another.
        s->AdvanceAnimation(1);
        s->framemove();
        D3DXMATRIX delta;
        D3DXMatrixTranslation(&delta, c.move.x, c.move.y, c.move.z);
        s->LegIK(&delta, "BN_Koshi", "BN_Momo", "BN_Sune", "BN_AshiKou");
        // LegIK changes local transforms; this pass carries them down to the foot before it is
        // measured.
        s->framemove();
        EXPECT_TRUE(Finite(Frame(s, "BN_Momo")->localTransform)) << c.what;
        EXPECT_TRUE(Finite(Frame(s, "BN_Sune")->localTransform)) << c.what;
        EXPECT_TRUE(Finite(foot->combinedTransform)) << c.what;
        if (!c.reachable) continue;
        // The target: the foot moved with the board (scene axes y and z are model z and y).
        const D3DXVECTOR3 target = rest + D3DXVECTOR3(c.move.x, c.move.z, c.move.y);
        const D3DXVECTOR3 miss = Origin(foot->combinedTransform) - target;
        // The tolerance is in model units; at the 0.02 scale it is a thousandth of a scene unit.
        EXPECT_LT(D3DXVec3Length(&miss), 0.05f) << c.what;
    }
}

TEST_F(SurferRiding, riding_moves_the_board_frame_and_the_feet_by_the_board_delta) {
    D3DXMATRIX lift;
    D3DXMatrixTranslation(&lift, 0, 3, 1);  // model units, scene axes
    C7Surfer* s = Rider(lift);
    // Expected frames: the same pose without the board's move.
    s->AdvanceAnimation(1);
    s->framemove();
    // Copied by value, since the update rewrites the frame's matrix in place.
    const D3DXMATRIX board = Frame(s, "DM_Board")->combinedTransform;
    const D3DXVECTOR3 foot = Origin(Frame(s, "BN_AshiKouL")->combinedTransform);
    s->Update(1, 0.98f);
    ASSERT_EQ(s->IsRiding(), 1);
    // The delta is recovered from matrices scaled by 0.02, so rounding rules out an exact
    // comparison.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(s->boardDelta.m[r][c], lift.m[r][c], 1e-3f) << r << c;
    // Model axes: scene (0, 3, 1) is model (0, 1, 3).
    const D3DXVECTOR3 moved = Origin(Frame(s, "DM_Board")->combinedTransform) - Origin(board);
    EXPECT_NEAR(moved.x, 0, 1e-3f);
    EXPECT_NEAR(moved.y, 1, 1e-3f);
    EXPECT_NEAR(moved.z, 3, 1e-3f);
    const D3DXVECTOR3 footMoved = Origin(Frame(s, "BN_AshiKouL")->combinedTransform) - foot;
    EXPECT_NEAR(footMoved.y, 1, 1e-3f);
    EXPECT_NEAR(footMoved.z, 3, 1e-3f);
    // The shin ends where the foot now stands: the leg was bent onto it, not stretched.
    const D3DXVECTOR3 knee = Origin(Frame(s, "BN_SuneL")->combinedTransform);
    const D3DXVECTOR3 shin = Origin(Frame(s, "BN_AshiKouL")->combinedTransform) - knee;
    // Comparing the knee-to-foot distance with the bone length catches a foot that was moved while
    // the shin stayed behind.
    EXPECT_NEAR(D3DXVec3Length(&shin), C7SkinObject::BoneLength(s->currentModel->rootFrame, "BN_AshiKouL"),
                0.1f);
}

TEST_F(SurferTest, the_eye_matrix_sits_on_the_head_and_is_the_world_matrix_without_a_model) {
    C7Surfer bare(0);
    bare.position = D3DXVECTOR3(1, 2, 3);
    // Move builds the world matrix from the position; the eye matrix then has something definite
    // to fall back on.
    bare.Move(0, 0);
    D3DXMATRIX out;
    EXPECT_EQ(*bare.GetEyeMatrix(&out), bare.world);
    EXPECT_NE(LogFile().find("VIRU!! NULL pdeHead"), std::string::npos);

    C7Surfer* s = Brought();
    s->position = D3DXVECTOR3(2, 0, 5);
    // The camera faces him so that the update animates the frames the eye matrix is read from.
    aimed.Look(D3DXVECTOR3(2, 1, 0), D3DXVECTOR3(2, 1, 5));
    s->Update(1, 0.98f);
    s->GetEyeMatrix(&out);
    SkinFrame* eye = Frame(s, "LeftEye");
    D3DXMATRIX swapped = eye->combinedTransform;
    // Swapping the second and third columns turns model axes, where z is up, into scene axes,
    // where y is up. It has to come before the multiplication by the world matrix.
    for (int r = 0; r < 4; ++r) std::swap(swapped.m[r][1], swapped.m[r][2]);
    EXPECT_EQ(out, swapped * s->world);
    // The eye is high on the figure: above the hips, at the head's height.
    const D3DXVECTOR3 head = Origin(Frame(s, "BN_Atama")->combinedTransform);
    const D3DXVECTOR3 eyeAt = Origin(out);
    EXPECT_GT(eyeAt.y, 1.0f);
    // The combined transform is still in model axes, so the head's height is its z, times the
    // scale. The surfer stands at y = 0, so no offset is added.
    EXPECT_NEAR(eyeAt.y, head.z * 0.02f, 0.3f);
    // A model without the eye frame: the world matrix, and the log line again.
    eye->frameName[0] = 'X';
    EXPECT_EQ(*s->GetEyeMatrix(&out), s->world);
    eye->frameName[0] = 'L';
    // One line comes from the bare surfer and one from the hidden frame. The successful lookup in
    // between must not log.
    EXPECT_EQ(Occurrences(LogFile(), "VIRU!! NULL pdeHead"), 2u);
}

// The eye camera reads the eye matrix before the surfer's first update (the camera goes first),
// and a culled surfer is never animated: his frames must be placed by the load itself, or the eye
// sits at his feet, looks past him and keeps him culled.
TEST_F(SurferTest, the_eye_matrix_is_on_the_head_before_the_first_update_and_after_a_reload) {
    C7Surfer* s = new C7Surfer(0);
    s->position = D3DXVECTOR3(2, 0, 5);
    app->world->AddChild(s);
    Bring();
    // The second pass sees the frames of a reloaded model, again with no update in between.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "first load" : "after a device change");
        D3DXMATRIX out;
        s->GetEyeMatrix(&out);
        const D3DXVECTOR3 origin(0, 0, 0), ahead(0, 0, 1);
        D3DXVECTOR3 eyeAt, lookAt;
        D3DXVec3TransformCoord(&eyeAt, &origin, &out);
        // A point one unit ahead goes through the same matrix, so the difference of the two points
        // is the viewing direction with the model scale still in it.
        D3DXVec3TransformCoord(&lookAt, &ahead, &out);
        EXPECT_NEAR(eyeAt.x, 2.0f, 0.5f);
        EXPECT_NEAR(eyeAt.z, 5.0f, 0.5f);
        EXPECT_GT(eyeAt.y, 1.0f) << "at head height, not at his feet";
        EXPECT_LT(eyeAt.y, 2.0f);
        const D3DXVECTOR3 view = lookAt - eyeAt;
        EXPECT_GT(D3DXVec3Length(&view), 0.01f);
        // A rise below half the length means the view is less than 30 degrees from the horizontal.
        EXPECT_LT(std::fabs(view.y), D3DXVec3Length(&view) * 0.5f) << "looking ahead, not up";
        DeviceChange();
    }
}

TEST_F(SurferTest, board_spray_feeds_the_first_generators_of_each_row_by_the_density_setting) {
    C7Surfer* s = Brought();
    aimed.Look(D3DXVECTOR3(0, 1, -5), D3DXVECTOR3(0, 1, 0));
    // An opaque spray pool the generators never get (they were made without one).
    s->surferSprays = reinterpret_cast<C8SurferSprays*>(&alive);
    ScriptedState* riding = State(SurferAI::kRiding);
    // Fast enough to spray; the value 1 used further down is too slow.
    riding->speed = 2;
    riding->script = [](C7Surfer* surfer) {
        surfer->ComputeSurferWorld(&surfer->world);
        // The board coincides with the figure, so the board delta is the identity and the legs
        // have nothing to follow.
        surfer->boardMatrix = surfer->world;
        return nullptr;
    };
    s->aiState = riding;
    // Past the setting's range the density stops at the twenty generators a row holds.
    for (int density : {50, 0, 2, 10}) {
        seatest::SetSetting("SurferSpray", uint32_t(density));
        // Cleared by hand so that a rate left by the previous density cannot pass for one set by
        // this update.
        for (C8SprayGenerator* g : s->boardGenerators) g->emissionRate = 0;
        s->Update(1, 0.98f);
        for (int i = 0; i < 20; ++i) {
            // A density of 50 is cut to 20 and feeds the whole row; 2 feeds indices 0 and 1, and
            // likewise 20 and 21 in the second row.
            const float expected = i < std::min(density, 20) ? 30.0f : 0.0f;
            EXPECT_EQ(s->boardGenerators[i]->emissionRate, expected) << density << " " << i;
            EXPECT_EQ(s->boardGenerators[20 + i]->emissionRate, expected) << density << " " << i;
        }
    }
    // Density 10: each pair's direction turned 0.204 radians further; the rows mirror in x.
    for (int i = 1; i < 10; ++i) {
        D3DXVECTOR3 a = s->boardGenerators[i - 1]->launchDirection,
                    b = s->boardGenerators[i]->launchDirection;
        const float turn = std::atan2(b.z, b.x) - std::atan2(a.z, a.x);
        // The remainder undoes the jump of atan2 at pi. A step from 3.10 to -2.98 reads as -6.08
        // but wraps to about 0.20.
        EXPECT_NEAR(std::fabs(std::remainder(turn, 2 * kPi)), 0.2042f, 1e-3f) << i;
        EXPECT_EQ(s->boardGenerators[i]->particleLife, 3.0f);
        EXPECT_EQ(s->boardGenerators[i]->launchSpeed, 1.0f);
    }
    // Too slow: the generators keep what they had; off the wave they all stop at once.
    riding->speed = 1.0f;
    s->Update(1.02f, 1);
    EXPECT_EQ(s->boardGenerators[9]->emissionRate, 30.0f);
    s->aiState = State(SurferAI::kGiveUp);
    // The state was replaced by hand, not by its own return value, so the surfer does not free it
    // and the case must.
    delete riding;
    s->Update(1.04f, 1.02f);
    for (C8SprayGenerator* g : s->boardGenerators) EXPECT_EQ(g->emissionRate, 0.0f);
    // Without a spray pool nothing is touched.
    s->surferSprays = nullptr;
    // An arbitrary rate that the spray step would not set itself, so any write would be noticed.
    s->boardGenerators[3]->emissionRate = 7;
    s->Update(1.06f, 1.04f);
    EXPECT_EQ(s->boardGenerators[3]->emissionRate, 7.0f);
}

TEST_F(SurferTest, a_state_that_ends_at_once_is_installed_and_the_ended_ones_are_freed) {
    C7Surfer* s = Brought();
    ScriptedState* first = State(SurferAI::kPaddle);
    ScriptedState* second = State(SurferAI::kTakeOff);
    ScriptedState* third = State(SurferAI::kRiding);
    // The later states are made up front and passed as plain pointers. Returning one hands it over
    // to the surfer, so the case must not delete it.
    first->script = [second](C7Surfer*) { return second; };
    second->script = [third](C7Surfer*) { return third; };
    s->aiState = first;
    s->Update(1, 0.98f);
    EXPECT_EQ(s->aiState, third);
    EXPECT_EQ(alive, 1);
    // The second state ran within the same update, but the third is only installed and waits for
    // the next one.
    EXPECT_EQ(third->updates, 0);
    EXPECT_EQ(s->IsOnWave(), 1);
}

TEST_F(SurferTest, the_queries_answer_by_the_state_kind_and_its_flags) {
    C7Surfer s(0);
    Z9WaveForm wave;
    // With no state installed all six queries must answer 0 and must not touch the missing state.
    EXPECT_EQ(s.IsWaitingForWave() + s.IsRiding() + s.CanCatchWave(&wave) + s.AssignWave(&wave) +
                  s.YieldWave() + s.IsOnWave(),
              0);
    struct Case {
        int32_t kind;
        int32_t waiting, riding, onWave, assign, yield, abortAfter;
    } cases[] = {
        {SurferAI::kPaddle, 1, 0, 0, 1, 0, 0},
        {SurferAI::kTakeOff, 0, 0, 1, 0, 0, 1},
        {SurferAI::kRiding, 0, 1, 1, 0, 1, 1},
        {SurferAI::kGiveUp, 0, 0, 0, 0, 0, 0},
    };
    // The order matters: the wave is assigned first and yielded afterwards, so a paddler has a
    // wave to give back. Yielding answers 1 only for a rider, though a take-off is told to abort
    // too.
    for (const Case& c : cases) {
        ScriptedState* state = State(c.kind);
        state->phase = 2;
        s.aiState = state;
        EXPECT_EQ(s.IsWaitingForWave(), c.waiting) << c.kind;
        EXPECT_EQ(s.IsRiding(), c.riding) << c.kind;
        EXPECT_EQ(s.IsOnWave(), c.onWave) << c.kind;
        EXPECT_EQ(s.AssignWave(&wave), c.assign) << c.kind;
        EXPECT_EQ(state->wave == &wave, c.assign == 1) << c.kind;
        EXPECT_EQ(state->go, c.assign) << c.kind;
        state->committed = 1;
        EXPECT_EQ(s.YieldWave(), c.yield) << c.kind;
        EXPECT_EQ(state->abort, c.abortAfter) << c.kind;
        // A paddler who yields isn't aborted. He drops the wave and the commitment and goes back
        // to phase 0, ready to wait again.
        if (c.kind == SurferAI::kPaddle) {
            EXPECT_EQ(state->wave, nullptr);
            EXPECT_EQ(state->committed, 0);
            EXPECT_EQ(state->phase, 0);
        }
        delete state;
    }
    // A committed paddler is not waiting; a wave is catchable while active and young.
    ScriptedState* paddle = State(SurferAI::kPaddle);
    s.aiState = paddle;
    paddle->phase = 2;
    paddle->committed = 1;
    EXPECT_EQ(s.IsWaitingForWave(), 0);
    struct WaveCase {
        int32_t active;
        float age;
        int32_t catchable;
    } waves[] = {{1, -20, 1}, {1, -10, 0}, {1, 5, 0}, {0, -20, 0}};
    // The age limit lies somewhere above -20 and no higher than -10, and an inactive wave is
    // refused even at -20.
    for (const WaveCase& w : waves) {
        wave.active = w.active;
        wave.age = w.age;
        EXPECT_EQ(s.CanCatchWave(&wave), w.catchable) << w.active << " " << w.age;
    }
    delete paddle;
    // The state was just deleted by the case, so the pointer is cleared before the surfer goes out
    // of scope.
    s.aiState = nullptr;
}

TEST_F(SurferTest, the_material_hook_colours_the_body_from_the_settings_and_blends_the_hair) {
    C7Surfer* s = Brought();
    // The settings hold alpha, red, green and blue from the top byte down: 0x80FF4020 becomes red
    // 1, green 64/255, blue 32/255 and alpha 128/255.
    seatest::SetSetting("SurferSkinDiffuse", 0x80FF4020);
    seatest::SetSetting("SurferSkinEmissive", 0xFF102030);
    IDirect3DDevice9* dev = recorder.real;
    struct Case {
        const char* name;
        uint32_t material;
        bool skin;
        float c0x, c0z, c7x;
        DWORD blend;
    } cases[] = {
        {"Body", 0, true, 1, 1, 0, FALSE},     {"Body", 1, true, 1, 0, 0, FALSE},
        {"Body", 2, false, 0, 1, 0, FALSE},    {"HairA00", 0, false, 0, 1, 1, TRUE},
        {"LeftEye", 0, false, 0, 1, 0, FALSE}, {nullptr, 0, false, 0, 1, 0, FALSE},
    };
    for (const Case& c : cases) {
        const D3DXVECTOR4 marker(9, 9, 9, 9);
        // The marker fills the diffuse register, so a part that is not skin can be shown to have
        // left it alone.
        dev->SetVertexShaderConstantF(10, &marker.x, 1);
        // Blending starts as the opposite of what is expected, so the hook has to set it for each
        // part, also to switch it off after the hair.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? FALSE : TRUE);
        D3DXVECTOR4 c0(0, 1, 1, 0), c7(0, 0, 0, 0);
        s->MaterialHook(nullptr, c.material, c.name, &c0, &c7);
        const std::string what = std::string(c.name ? c.name : "(none)") + " " + std::to_string(c.material);
        EXPECT_EQ(c0.x, c.c0x) << what;
        EXPECT_EQ(c0.z, c.c0z) << what;
        EXPECT_EQ(c7.x, c.c7x) << what;
        // Neither TRUE nor FALSE, so a read that fails cannot look like the right answer.
        DWORD blend = 7;
        dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, c.blend) << what;
        D3DXVECTOR4 diffuse, emissive;
        dev->GetVertexShaderConstantF(10, &diffuse.x, 1);
        dev->GetVertexShaderConstantF(11, &emissive.x, 1);
        if (c.skin) {
            EXPECT_EQ(diffuse, D3DXVECTOR4(1, 0x40 / 255.0f, 0x20 / 255.0f, 0x80 / 255.0f)) << what;
            EXPECT_EQ(emissive, D3DXVECTOR4(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1)) << what;
        } else {
            EXPECT_EQ(diffuse, marker) << what;
        }
    }
}

TEST_F(SurferTest, final_cleanup_frees_the_state_and_the_pose) {
    C7Surfer* s = Brought();
    s->aiState = State(SurferAI::kPaddle);
    ASSERT_NE(s->poseBlend, nullptr);
    // The surfer stays in the world after this call, so both pointers have to be nulled as well as
    // freed for the teardown that follows.
    s->FinalCleanup();
    EXPECT_EQ(s->aiState, nullptr);
    EXPECT_EQ(s->poseBlend, nullptr);
    EXPECT_EQ(alive, 0);
}

}  // namespace
