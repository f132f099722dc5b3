// The breaking wave's geometry: the age tables, the local age, the ellipse profile and its
// queries, the deformed strip, the crest sprays and the wave's life.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "C8SprayGenerator.h"
#include "StaticMeshes.h"
#include "Z9WaveForm.h"
#include "sea_settings.h"

namespace {

// This is pi/8, the tilt of the face at age 0, in radians.
constexpr float kTheta = 0.3926991f;
constexpr float kHalfPi = 1.5707964f;

// The shape at the centre of a wave of age 0: e 0.4, R 2, tilt pi/8, full arc.
constexpr float kFootZ = 0.54045f;
// The height is the depth of the tilted ellipse below its centre plus the rise of its long axis:
// sqrt(R² sin² tilt + R² (1 - e²) cos² tilt) + R sin tilt = 1.85842 + 0.76537.
constexpr float kLipHeight = 2.62379f;
// The lip is the end of the tilted long axis, at -R cos(pi/8) = -2 * 0.92388.
constexpr float kLipZ = -1.84776f;

// The three expected values are columns 1, 2 and 3 of the table, read at the same key.
struct TableCase {
    const char* name;
    float key;
    float speed, strength, life;
};

class SprayTable : public ::testing::TestWithParam<TableCase> {};

// Each column is looked up by its own call, so a wrong choice of rows would show in all columns
// that differ between them. Around the reversed key the strength jumps from 0 at -2.95 to 1 at
// -2.9.
TEST_P(SprayTable, interpolates_the_rows_around_the_key_with_the_empty_interval_skipped) {
    const TableCase& c = GetParam();
    EXPECT_NEAR(LookUpAgeTable(WaveSprayTable, c.key, 1), c.speed, 0.001f);
    EXPECT_NEAR(LookUpAgeTable(WaveSprayTable, c.key, 2), c.strength, 0.001f);
    EXPECT_NEAR(LookUpAgeTable(WaveSprayTable, c.key, 3), c.life, 0.001f);
}

// A key below the table is not clamped. From 20 down to -25 is 45 units, and along the line of the
// last rows the speed grows by 0.05 a unit, 1.5 + 2.25 = 3.75, and the strength by 0.1 a unit, to
// 4.5.
INSTANTIATE_TEST_SUITE_P(Keys, SprayTable,
                         ::testing::Values(TableCase{"just_below_the_reversed_key", -2.95f, 2.979f, 0, 1},
                                           TableCase{"at_the_reversed_key", -2.9f, 2.496f, 1, 2.015f},
                                           TableCase{"at_minus_three", -3.0f, 2.95775f, 0, 1},
                                           TableCase{"at_the_last_key", 20.0f, 1.5f, 0, 4},
                                           TableCase{"below_every_key_extrapolates_the_last_rows", -25.0f,
                                                     3.75f, 4.5f, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class WaveFormTest : public SeaTest {
   protected:
    // A wave whose centre has age `age`, at the origin, travelling along +z.
    void Start(float centreAge) {
        // StartWave sets the age to -20 itself, so the age wanted by the case must be written
        // after it.
        wave.StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        wave.age = centreAge;
    }
    // Coordinates here are the wave's own: x along the crest from the centre, z along the travel.
    // The normal is optional.
    D3DXVECTOR3 Profile(float x, float z, D3DXVECTOR3* normal = nullptr) {
        D3DXVECTOR3 out;
        wave.ApplyWaveProfile(&out, D3DXVECTOR3(x, 0, z), normal);
        return out;
    }
    Z9WaveForm wave;
};

TEST_F(WaveFormTest,
       the_shape_at_age_zero_is_halfway_between_its_rows_and_the_radius_factor_ends_at_its_rows) {
    wave.SetShapeForAge(0);
    EXPECT_NEAR(wave.eccentricity, 0.4f, 1e-6f);
    EXPECT_NEAR(wave.radius, 2.0f, 1e-6f);
    EXPECT_NEAR(wave.tilt, kTheta, 1e-6f);
    EXPECT_EQ(wave.arcSpan, 1.0f);
    // The youngest local age keeps the radius above zero; the oldest is the last row's.
    EXPECT_NEAR(Z9WaveForm::GetRadiusFactor(-18), 0.2f, 1e-6f);
    EXPECT_NEAR(Z9WaveForm::GetRadiusFactor(20), 0.01f, 1e-6f);
    // At -20 the factor reaches 0 and the wave would have no radius. The lower limit of -18 in
    // GetLocalAge keeps it at 0.2 or more at the young end.
    EXPECT_NEAR(Z9WaveForm::GetRadiusFactor(-20), 0.0f, 1e-6f);
}

TEST_F(WaveFormTest, the_local_age_falls_off_along_the_crest_and_is_clamped) {
    Start(-20);
    EXPECT_EQ(wave.GetLocalAge(0), -18.0f);
    Start(10);
    // Each unit along the crest takes off 0.8 s, on either side: 10 - 5 * 0.8 = 6. The result is
    // held between -18 and 20, so the 39.2 of the last check becomes 20.
    EXPECT_FLOAT_EQ(wave.GetLocalAge(5), 6.0f);
    EXPECT_FLOAT_EQ(wave.GetLocalAge(-5), 6.0f);
    Start(40);
    EXPECT_EQ(wave.GetLocalAge(1), 20.0f);
}

TEST_F(WaveFormTest, the_spray_speed_varies_by_a_fifth_around_the_table_value) {
    // The speed differs from call to call at the same age, so several calls are checked against
    // the band 1.997 to 2.995. The rate and life come from the table without that spread.
    for (int i = 0; i < 20; ++i) {
        wave.SetSprayForAge(-2.9f);
        EXPECT_GE(wave.spraySpeed, 2.496f * 0.8f - 1e-3f);
        EXPECT_LE(wave.spraySpeed, 2.496f * 1.2f + 1e-3f);
        EXPECT_NEAR(wave.sprayRate, 1.0f, 1e-4f);
        EXPECT_NEAR(wave.sprayLife, 2.015f, 1e-3f);
    }
}

TEST_F(WaveFormTest, the_face_starts_flat_at_height_zero_and_ahead_of_its_foot_nothing_moves) {
    Start(0);
    D3DXVECTOR3 n;
    // The foot is where the tilted ellipse runs level: z = R * (2/pi) * atan(tan(tilt) / sqrt(1 -
    // e²)) = 0.54045. The sample sits just behind it, as points ahead of it are returned
    // unchanged.
    const D3DXVECTOR3 foot = Profile(0, kFootZ - 1e-4f, &n);
    EXPECT_NEAR(foot.y, 0.0f, 1e-3f);
    EXPECT_NEAR(n.y, 1.0f, 1e-3f);
    const D3DXVECTOR3 ahead = Profile(0, kFootZ + 0.01f, &n);
    EXPECT_EQ(ahead, D3DXVECTOR3(0, 0, kFootZ + 0.01f));
    EXPECT_EQ(n, D3DXVECTOR3(0, 1, 0));
}

TEST_F(WaveFormTest, the_face_reaches_the_lip_over_the_back_at_the_radius) {
    Start(0);
    D3DXVECTOR3 n;
    // The face ends at z = -R, and beyond that the back slope takes over. The factor 1 - 1e-4
    // keeps the sample on the face.
    const D3DXVECTOR3 lip = Profile(3, -2.0f * (1 - 1e-4f), &n);
    // x = 3 is 2.4 seconds younger: use the centre for the numbers.
    EXPECT_EQ(lip.x, 3.0f);
    // This call overwrites n, so the checks on the normal below are for the centre.
    const D3DXVECTOR3 centre = Profile(0, -2.0f * (1 - 1e-4f), &n);
    EXPECT_NEAR(centre.y, kLipHeight, 2e-3f);
    EXPECT_NEAR(centre.z, kLipZ, 2e-3f);
    // Just inside the lip the normal points forward and down.
    EXPECT_GT(n.z, 0.9f);
    // The face has turned by a quarter turn plus pi/8, or 112.5 degrees, so the normal is near y =
    // -0.38, z = 0.92.
    EXPECT_LT(n.y, 0.0f);
}

TEST_F(WaveFormTest, the_back_slope_lifts_behind_the_lip_and_stays_flat_three_radii_back) {
    Start(0);
    D3DXVECTOR3 n;
    // With R = 2 the back slope runs from z = -2 to z = -6. Its height is added, but its normal is
    // reported as straight up.
    const D3DXVECTOR3 back = Profile(0, -2.5f, &n);
    EXPECT_GT(back.y, 0.0f);
    EXPECT_LT(back.y, kLipHeight);
    EXPECT_EQ(n, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(Profile(0, -6.0f), D3DXVECTOR3(0, 0, -6.0f));
    EXPECT_EQ(Profile(0, -9.0f), D3DXVECTOR3(0, 0, -9.0f));
}

TEST_F(WaveFormTest,
       the_face_slope_runs_from_zero_at_the_foot_through_minus_tilt_to_nearly_minus_a_quarter_turn) {
    Start(0);
    EXPECT_NEAR(wave.GetFaceSlope(0, kFootZ - 1e-4f), 0.0f, 1e-3f);
    // At z = 0 the angle along the ellipse is 0, so what is left is the tilt alone.
    EXPECT_NEAR(wave.GetFaceSlope(0, 0), -kTheta, 1e-4f);
    EXPECT_NEAR(wave.GetFaceSlope(0, -2.0f * 0.999f), -(kHalfPi + kTheta), 0.01f);
    // Ahead of the face and on the back slope the slope is 0.
    EXPECT_EQ(wave.GetFaceSlope(0, 1.0f), 0.0f);
    EXPECT_EQ(wave.GetFaceSlope(0, -3.0f), 0.0f);
}

TEST_F(WaveFormTest, the_profile_offset_and_the_angle_parameter_follow_the_same_shape) {
    Start(0);
    // The first argument is z as a fraction of the radius and the crest coordinate comes second,
    // while GetFaceSlope takes the crest first and z in units. Off the wave this returns 0, where
    // ApplyWaveProfile hands back the z it was given: at -3 radii that is 0 against -6.
    EXPECT_EQ(wave.GetProfileOffsetZ(1.0f, 0), 0.0f);
    EXPECT_NEAR(wave.GetProfileOffsetZ(-0.9999f, 0), kLipZ, 2e-3f);
    EXPECT_EQ(wave.GetProfileOffsetZ(-3.0f, 0), 0.0f);
    // On the back slope the offset is the back slope's, without the test on its height.
    EXPECT_NEAR(wave.GetProfileOffsetZ(-1.25f, 0), Profile(0, -2.5f).z, 1e-4f);
    // The parameter is z / R of a quarter turn: 1 / 2 of pi/2.
    EXPECT_NEAR(wave.GetFaceAngleParam(0, 1.0f), 0.5f * kHalfPi, 1e-5f);
}

TEST_F(WaveFormTest, world_queries_use_the_frame_of_position_direction_and_crest) {
    wave.StartWave(D3DXVECTOR3(1, 0, -20), D3DXVECTOR3(0, 0, 1));
    // The crest axis points to -x for a wave travelling along +z, so a point 3 units to the right
    // has the crest coordinate -3.
    EXPECT_EQ(wave.crestDirection, D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(wave.age, -20.0f);
    EXPECT_FLOAT_EQ(wave.GetWaveHeading(), 0.0f);
    const D3DXVECTOR3 local = wave.WorldToWaveLocal(D3DXVECTOR3(4, 7, -18));
    EXPECT_FLOAT_EQ(local.x, -3.0f);
    EXPECT_EQ(local.y, 0.0f);
    // The point lies 2 units ahead of the wave's position, yet its local z is 2.4, so the
    // conversion is more than a move and a turn when off the centre. The height of 7 is dropped.
    EXPECT_FLOAT_EQ(local.z, 2.4f);
    wave.age = 0;
    // The wave point is the profile at crest -u, placed at the wave's position.
    const D3DXVECTOR3 p = wave.GetWavePoint(0, -1.9998f, 0);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, kLipHeight, 2e-3f);
    EXPECT_NEAR(p.z, -20.0f + kLipZ, 2e-3f);
    D3DXVECTOR3 at;
    // The query takes a world point but answers in the wave's own frame: z comes back as the lip's
    // -1.85, without the -20 of the position. The 5 passed as height has no effect.
    wave.ApplyWaveProfileAt(&at, D3DXVECTOR3(1, 5, -20 - 1.9998f), nullptr);
    EXPECT_NEAR(at.y, kLipHeight, 2e-3f);
    EXPECT_NEAR(at.z, kLipZ, 2e-3f);
    wave.StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    // The heading is measured from +z towards +x, so travel along +x is a quarter turn.
    EXPECT_FLOAT_EQ(wave.GetWaveHeading(), kHalfPi);
}

TEST_F(WaveFormTest, a_wave_of_age_thirty_is_alive_and_fades_on_the_next_frame_silencing_its_sprays) {
    // The generators exist only after this call, and the loop below writes to each of them.
    ASSERT_EQ(wave.InitDeviceObjects(), 0);
    wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    for (C8SprayGenerator* g : wave.sprayGenerators) g->emissionRate = 3;
    // The wave ages by the time between frames and moves 1 unit a second: -20 + 50 = 30 for both
    // age and z. Only an age above 30 ends it.
    wave.Update(50, 0);
    EXPECT_EQ(wave.age, 30.0f);
    EXPECT_EQ(wave.active, 1);
    EXPECT_FLOAT_EQ(wave.position.z, 30.0f);
    // The step that ends the wave still counts: age and position move on to 30.01 before it goes
    // inactive.
    wave.Update(50.01f, 50);
    EXPECT_EQ(wave.active, 0);
    for (C8SprayGenerator* g : wave.sprayGenerators) EXPECT_EQ(g->emissionRate, 0.0f);
    // A faded wave keeps its place and age.
    wave.Update(60, 50.01f);
    EXPECT_FLOAT_EQ(wave.age, 30.01f);
    EXPECT_FLOAT_EQ(wave.position.z, 30.01f);
}

TEST_F(WaveFormTest, the_wave_is_never_distance_culled_and_keeps_an_identity_world) {
    wave.StartWave(D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(0, 0, 1));
    wave.Update(1, 0);
    EXPECT_EQ(wave.distanceCulled, 0);
    EXPECT_GT(wave.cameraDistance, wave.cullDistance);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Animate writes world positions into the strip, so the world matrix must add nothing. With an
    // identity world the combined matrix is just view times projection, transposed.
    EXPECT_EQ(wave.world, identity);
    // The matrices were made this frame, for the camera at (0, 0, -10).
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &camera->view, &camera->projection);
    D3DXMatrixTranspose(&expected, &expected);
    EXPECT_EQ(wave.worldViewProjT, expected);
}

TEST_F(WaveFormTest, the_strip_keeps_its_long_edges_closes_its_inner_rows_and_carries_its_texture) {
    // Animate writes into this copy, so it has to be made first.
    ASSERT_EQ(wave.MakeVertexCopy(), 0);
    wave.StartWave(D3DXVECTOR3(2, 0, 5), D3DXVECTOR3(0, 0, 1));
    wave.age = 0;
    wave.Animate(0, 0);
    const MeshRecord& strip = WaveStripMeshRecord;
    const auto* source = static_cast<const MeshVertex*>(strip.vertices);
    int edges = 0, inner = 0;
    for (uint32_t i = 0; i < strip.vertexCount; ++i) {
        const MeshVertex& s = source[i];
        const MeshVertex& v = wave.vertexCopy[i];
        // Local age is the same on both sides of the centre, so the mesh's x can be used although
        // the crest axis points the other way.
        const float factor = Z9WaveForm::GetRadiusFactor(wave.GetLocalAge(s.position.x));
        // The long edges stay at 10 and -10 to keep the strip's full width, while the rows between
        // are drawn in by the radius factor: at a factor of 0.2, z = 2 becomes 0.4.
        const float z = (s.position.z == 10 || s.position.z == -10) ? s.position.z : s.position.z * factor;
        EXPECT_FLOAT_EQ(v.u, s.position.x / 3) << i;
        // The texture coordinate uses z before the profile moves the vertex, so the texture is
        // carried up the face with it.
        EXPECT_NEAR(v.v, (z + 0.0001f) / 3, 1e-5f) << i;
        EXPECT_FLOAT_EQ(v.position.x, s.position.x + 2) << i;
        if (s.position.z == 10 || s.position.z == -10) {
            ++edges;
            EXPECT_NEAR(v.position.z, s.position.z + 0.0001f + 5, 1e-4f) << i;
            EXPECT_EQ(v.position.y, 0.0f) << i;
        } else {
            ++inner;
        }
    }
    EXPECT_GT(edges, 0);
    EXPECT_GT(inner, 0);
    // Near the centre the strip stands up into the breaking face.
    float highest = 0;
    for (uint32_t i = 0; i < strip.vertexCount; ++i)
        highest = std::fmax(highest, wave.vertexCopy[i].position.y);
    // The tolerance is wide because no row of the strip has to fall exactly on the lip.
    EXPECT_NEAR(highest, kLipHeight, 0.3f);
    // The room after the strip's vertices stays zero.
    for (uint32_t i = strip.vertexCount; i < strip.vertexCount + 10; ++i)
        EXPECT_EQ(wave.vertexCopy[i].position.y, 0);
    wave.InvalidateDeviceObjects();
    EXPECT_EQ(wave.vertexCopy, nullptr);
}

TEST_F(WaveFormTest, an_inactive_wave_leaves_its_strip_as_it_was) {
    ASSERT_EQ(wave.MakeVertexCopy(), 0);
    // The wave was never started, so Animate must return without writing and the copy keeps its
    // zeros.
    wave.Animate(0, 0);
    EXPECT_EQ(wave.vertexCopy[0].position.x, 0.0f);
    EXPECT_EQ(wave.vertexCopy[5].normal.y, 0.0f);
}

TEST_F(WaveFormTest, area_polygons_are_the_upward_faces_in_the_square_up_to_the_limit) {
    ASSERT_EQ(wave.MakeVertexCopy(), 0);
    wave.StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    wave.age = 0;
    wave.Animate(0, 0);
    // A pointer that isn't null goes in, so the check below shows that the call itself clears it.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    uint32_t vertexCount = 0;
    uint16_t* faces = nullptr;
    // The count goes in as the most faces wanted and comes out as the number found.
    int32_t count = 2000;
    ASSERT_EQ(wave.GetAreaPolygons(0, 0, 0, 3, &vb, &vertexCount, &faces, &count), 0);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(vertexCount, WaveStripMeshRecord.vertexCount);
    ASSERT_GT(count, 0);
    // A face has three indices into the vertex copy, and each corner must lie in the square, not
    // just one of them.
    for (int32_t f = 0; f < count * 3; ++f) {
        const MeshVertex& v = wave.vertexCopy[faces[f]];
        EXPECT_LE(std::fabs(v.position.x), 3.0f);
        EXPECT_LE(std::fabs(v.position.z), 3.0f);
    }
    int32_t limited = 4;
    wave.GetAreaPolygons(0, 0, 0, 3, &vb, &vertexCount, &faces, &limited);
    EXPECT_EQ(limited, 4);
    // Asking for more doesn't raise the ceiling of 2000 faces.
    int32_t tooMany = 5000;
    wave.GetAreaPolygons(0, 0, 0, 100, &vb, &vertexCount, &faces, &tooMany);
    EXPECT_LE(tooMany, 2000);
    wave.InvalidateDeviceObjects();
}

TEST_F(WaveFormTest, crest_sprays_stand_along_the_lip_with_the_rates_of_their_local_age) {
    ASSERT_EQ(wave.InitDeviceObjects(), 0);
    // The generators are added to the world as its children, beside being held in the wave's own
    // slots.
    ASSERT_EQ(app->world->children.count, Z9WaveForm::kSprayGeneratorCount);
    wave.StartWave(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    wave.age = 0;
    wave.PlaceCrestSprays(0);
    const C8SprayGenerator* centre = wave.sprayGenerators[40];
    EXPECT_FLOAT_EQ(centre->emissionRate, 4.0f);
    EXPECT_NEAR(centre->position.y, kLipHeight, 2e-3f);
    EXPECT_NEAR(centre->position.z, kLipZ, 2e-3f);
    EXPECT_LE(std::fabs(centre->position.x), 0.5f);
    EXPECT_EQ(centre->launchDirection, D3DXVECTOR3(0, 0, 1));
    EXPECT_NEAR(centre->particleLife, LookUpAgeTable(WaveSprayTable, 0, 3), 1e-5f);
    // Slot k + 40 stands at crest coordinate k, placed in the mesh's x; slot 0 is 40 units out,
    // where the wave is 32 seconds younger: no spray.
    EXPECT_EQ(wave.sprayGenerators[0]->emissionRate, 0.0f);
    EXPECT_NEAR(wave.sprayGenerators[0]->position.x, -40.0f, 0.5f);
}

TEST_F(WaveFormTest, a_second_init_after_a_device_change_makes_no_more_generators) {
    ASSERT_EQ(wave.InitDeviceObjects(), 0);
    C8SprayGenerator* first = wave.sprayGenerators[0];
    // Deleting the device objects leaves the generators in place, and the next Init must find them
    // and not add another set.
    wave.DeleteDeviceObjects();
    ASSERT_EQ(wave.InitDeviceObjects(), 0);
    EXPECT_EQ(app->world->children.count, Z9WaveForm::kSprayGeneratorCount);
    EXPECT_EQ(wave.sprayGenerators[0], first);
}

// A host that records the members it is asked to draw.
class Host : public C3Object {
   public:
    void RenderMember(C3Object* member) override { members.push_back(member); }
    std::vector<C3Object*> members;
};

TEST_F(WaveFormTest, an_active_wave_is_drawn_only_through_its_render_host) {
    Host host;
    // Without a host, Render does nothing and still reports success.
    EXPECT_EQ(wave.Render(), 0);
    wave.renderHost = &host;
    EXPECT_EQ(wave.Render(), 0);
    EXPECT_TRUE(host.members.empty()) << "an inactive wave is not drawn";
    Start(0);
    EXPECT_EQ(wave.Render(), 0);
    EXPECT_EQ(host.members, std::vector<C3Object*>{&wave});
    // The host is local to this case and the wave outlives it, so the pointer is cleared before
    // the host goes.
    wave.renderHost = nullptr;
}

// A wave whose copy cannot be allocated.
class StarvedWave : public Z9WaveForm {
   protected:
    // MakeVertexCopy gets its memory through this call, so returning null plays out a failed
    // allocation.
    MeshVertex* AllocateCopy(size_t) override { return nullptr; }
};

using WaveFormDeathTest = SeaTest;

TEST_F(WaveFormDeathTest, a_strip_copy_that_cannot_be_made_stops_the_program_with_its_message) {
    // In this style the child process runs the test from its start instead of continuing from a
    // fork, which holds up when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StarvedWave wave;
    // The program must exit with code 1 and the pattern must match what it wrote to stderr. The
    // cast drops a result that is never reached.
    EXPECT_EXIT((void)wave.MakeVertexCopy(), ::testing::ExitedWithCode(1), "Fatal Error:.*Z9WaveForm.cpp");
}

}  // namespace
