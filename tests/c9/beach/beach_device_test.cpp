// The beach scenery on the device: a device change keeps its objects and records, and the draws
// of the sand, the shore buildings, the shore waves and the sea box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "C8NormalGenerator.h"
#include "StaticMeshes.h"
#include "Z9Namiuchi.h"
#include "Z9Resort.h"
#include "Z9Sand.h"
#include "Z9Seabox.h"
#include "Z9Yasi.h"
#include "beach_fixture.h"

namespace {

using beachtest::FloatWord;

// Checks the beach objects against a device that records its calls as text. Make adds an object to
// the world and Bring runs the world's device steps; drawing tests then call Update, clear the
// trace and compare what Render leaves in it, so calls from the setup do not count. The fixture
// starts without a blend texture, so tests that need one create it before the sand. The camera is
// shared too, and culling is read only after an Update that follows the aiming.
class BeachDeviceTest : public BeachTest {};

TEST_F(BeachDeviceTest, a_device_change_keeps_the_objects_records_textures_and_the_one_normal_generator) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9Sand* sand = Make<Z9Sand>();
    Z9Seabox* box = Make<Z9Seabox>();
    Z9Resort* resort = Make<Z9Resort>();
    Z9Yasi* palms = Make<Z9Yasi>();
    Z9Namiuchi* waves = Make<Z9Namiuchi>();
    Bring();
    C3World* world = app->world;
    // The sand's generator joined the world at the end, in the same pass.
    ASSERT_EQ(world->children.count, 7);
    C8NormalGenerator* generator = sand->normalGenerator;
    ASSERT_NE(generator, nullptr);
    // The blend texture and the five scenery objects take indices 0 to 5, which leaves 6 for the
    // generator.
    EXPECT_EQ(world->children.items[6], generator);
    EXPECT_EQ(generator->mode, 2);
    EXPECT_EQ(generator->strength, 0.0f);
    EXPECT_EQ(generator->source, CurrentBlendTexture->GetTextureSlot());
    EXPECT_NE(generator->GetTexture(), nullptr) << "the generator's device steps ran with the world's";
    // Taken after the first Bring, so that records added again by a later device change would show
    // as a higher count.
    const int32_t records = world->vbServer->count;

    // Each round invalidates and deletes the device objects, then creates and restores them.
    // Repeating it exposes anything that piles up per change.
    for (int change = 0; change < 3; ++change) DeviceChange();
    EXPECT_EQ(world->children.count, 7);
    EXPECT_EQ(sand->normalGenerator, generator);
    EXPECT_EQ(world->vbServer->count, records);
    for (C4VertexObject* o : std::vector<C4VertexObject*>{sand, box, resort, palms, waves})
        EXPECT_EQ(o->meshCount, 1) << o->name;
    EXPECT_EQ(sand->textureCount, 2);
    EXPECT_EQ(waves->textureCount, 1);
    EXPECT_EQ(palms->textureCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NE(palms->textures[i], nullptr) << i;
    EXPECT_EQ(sand->meshRecords[0].vertexCount, 88u);
    EXPECT_EQ(sand->meshRecords[0].indexCount, 140);
    // The strip has 11 columns and 3 rows of vertices, 33 in all. Its 10 by 2 cells of two
    // triangles give 40, so indexCount holds faces and not single indices.
    EXPECT_EQ(waves->meshRecords[0].vertexCount, 33u);
    EXPECT_EQ(waves->meshRecords[0].indexCount, 40);
}

// Bring is not called here, so the values are those left by the constructors and by joining the
// world.
TEST_F(BeachDeviceTest, the_constructors_set_names_places_flags_and_cull_distances) {
    Z9Sand* sand = Make<Z9Sand>();
    Z9Seabox* box = Make<Z9Seabox>();
    Z9Resort* resort = Make<Z9Resort>();
    Z9Namiuchi* waves = Make<Z9Namiuchi>();
    struct Row {
        C4VertexObject* object;
        const char* name;
        bool always;
        float cull;
    };
    for (const Row& r : {Row{sand, "Z9Sand", true, 1000}, Row{box, "Z9Seabox", true, 100},
                         Row{resort, "Z9Resort", false, 1000}, Row{waves, "Z9Namiuchi", true, 1000}}) {
        EXPECT_STREQ(r.object->name, r.name);
        EXPECT_EQ((r.object->flags & C3Object::alwaysVisible) != 0, r.always) << r.name;
        EXPECT_EQ(r.object->cullDistance, r.cull) << r.name;
        EXPECT_EQ(r.object->useStrips, 0) << r.name;
    }
    EXPECT_EQ(resort->position, D3DXVECTOR3(-7.0f, -0.3f, 51.0f));
    EXPECT_EQ(resort->scale, 0.25f);
    // Records in the constructor for the buildings and the box, at the first Init for the others.
    EXPECT_EQ(resort->meshCount, 1);
    EXPECT_EQ(resort->meshRecords[0].attributeCount, 34);
    EXPECT_EQ(box->meshCount, 1);
    EXPECT_EQ(sand->meshCount, 0);
    EXPECT_EQ(waves->meshCount, 0);
    EXPECT_EQ(waves->scroll, 0.0f);
}

TEST_F(BeachDeviceTest, the_sand_draws_its_whole_mesh_with_its_four_samplers) {
    CurrentBlendTexture = Make<C4BlendTexture>();
    Z9Sand* sand = Make<Z9Sand>();
    Bring();
    sand->Update(1, 0);
    recorder.trace.clear();
    ASSERT_EQ(sand->Render(), 0);
    // The numbers are the primitive type (4, a triangle list), base vertex, lowest index, vertex
    // count, first index and triangle count.
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 88 0 140"});
    // Samplers 1 and 2 get the generator's and the blend's targets; 3 the bump, 0 the sand image.
    const std::vector<std::string> textures = recorder.Calls("SetTexture");
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(textures.size(), 4u);
    // Twelve characters cover the call's name and the sampler number, and whatever follows is left
    // out of the comparison. The order of the calls is checked as well.
    EXPECT_EQ(textures[0].substr(0, 12), "SetTexture 1");
    EXPECT_EQ(textures[1].substr(0, 12), "SetTexture 2");
    EXPECT_EQ(textures[2].substr(0, 12), "SetTexture 3");
    EXPECT_EQ(textures[3].substr(0, 12), "SetTexture 0");
    // Stream 0, offset 0 and a stride of 32 bytes per vertex.
    EXPECT_EQ(recorder.Calls("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 0 32"});
}

TEST_F(BeachDeviceTest, without_a_blend_texture_the_sand_leaves_the_two_water_samplers_unset) {
    Z9Sand* sand = Make<Z9Sand>();
    Bring();
    // The generator is created even without a blend texture; only its source stays null.
    ASSERT_NE(sand->normalGenerator, nullptr);
    EXPECT_EQ(sand->normalGenerator->source, nullptr);
    sand->Update(1, 0);
    recorder.trace.clear();
    ASSERT_EQ(sand->Render(), 0);
    // The generator's own target still goes on sampler 1; nothing goes on sampler 2.
    for (const std::string& t : recorder.Calls("SetTexture")) EXPECT_NE(t.substr(0, 12), "SetTexture 2");
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive").size(), 1u);
}

// An eye height and the depth bias expected for it. The rows fit -0.0001 divided by the height's
// absolute value, with values below 1 counted as 1: 10 gives -0.00001, -4 gives -0.000025, and
// both 0.5 and -0.2 give -0.0001.
struct BiasCase {
    const char* name;
    float eyeY;
    float bias;
};

class ShoreWaveBias : public BeachTest, public ::testing::WithParamInterface<BiasCase> {};

TEST_P(ShoreWaveBias, the_strip_is_pulled_towards_the_eye_less_so_the_higher_the_eye) {
    const BiasCase& c = GetParam();
    Z9Namiuchi* waves = Make<Z9Namiuchi>();
    Bring();
    aimed.Look(D3DXVECTOR3(0, c.eyeY, -20), D3DXVECTOR3(0, 0, 0));
    // Checks the formula by itself first; the trace below then shows that Render uses the same
    // value for this camera.
    EXPECT_FLOAT_EQ(Z9Namiuchi::DepthBiasFor(c.eyeY), c.bias);
    waves->Update(2, 1);
    recorder.trace.clear();
    ASSERT_EQ(waves->Render(), 0);
    // State 195 is D3DRS_DEPTHBIAS, which takes the float's bits as an integer, hence FloatWord.
    // The second call puts it back to 0 so that later draws are not shifted.
    EXPECT_EQ(recorder.Calls("RS 195"),
              (std::vector<std::string>{"RS 195 " + FloatWord(c.bias), "RS 195 0"}));
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 33 0 40"});
}

INSTANTIATE_TEST_SUITE_P(EyeHeights, ShoreWaveBias,
                         ::testing::Values(BiasCase{"below_one", 0.5f, -0.0001f},
                                           BiasCase{"under_water", -0.2f, -0.0001f},
                                           BiasCase{"at_ten", 10.0f, -0.00001f},
                                           BiasCase{"at_minus_four", -4.0f, -0.000025f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NaN fails every ordered comparison, so it could slip through a plain range check. The expected
// bias is the one for height 1.
TEST(ShoreWaveBiasValue, an_eye_height_that_is_not_a_number_counts_as_one) {
    EXPECT_FLOAT_EQ(Z9Namiuchi::DepthBiasFor(std::numeric_limits<float>::quiet_NaN()), -0.0001f);
}

TEST_F(BeachDeviceTest, the_foam_slides_by_a_twentieth_of_a_texture_per_second_of_scene_time) {
    Z9Namiuchi* waves = Make<Z9Namiuchi>();
    Bring();
    // 4 s times 0.05 is 0.2. Adding up only the 0.1 s since the previous time would give 0.005, so
    // this tells the two apart.
    waves->Update(4, 3.9f);
    EXPECT_FLOAT_EQ(waves->scroll, 0.2f);
    // Paused scene time leaves it where it is; it follows the time, not the frames.
    waves->Update(4, 4);
    EXPECT_FLOAT_EQ(waves->scroll, 0.2f);
    // The value is not wrapped into one texture: 30 s gives 1.5, not 0.5.
    waves->Update(30, 4);
    EXPECT_FLOAT_EQ(waves->scroll, 1.5f);
}

TEST_F(BeachDeviceTest, the_buildings_draw_every_non_empty_part_with_its_own_faces) {
    Z9Resort* resort = Make<Z9Resort>();
    Bring();
    aimed.Look(D3DXVECTOR3(20, 10, 20), D3DXVECTOR3(-7, 0, 51));
    resort->Update(0, 0);
    ASSERT_EQ(resort->flags & C3Object::culled, 0u);
    // An emptied part is skipped.
    MeshRecord& record = resort->meshRecords[0];
    // Read before the part is marked empty and checked further down, so the skipped part is known
    // to have had faces.
    const DWORD emptied = record.attributeRanges[5].FaceCount;
    // An all-ones FaceStart marks the part as empty. FaceCount stays as it was, so Render has to
    // go by the start, and the face total below still includes this part.
    record.attributeRanges[5].FaceStart = DWORD(-1);
    recorder.trace.clear();
    ASSERT_EQ(resort->Render(), 0);
    std::vector<std::string> expected;
    uint32_t faces = 0;
    for (int i = 0; i < record.attributeCount; ++i) {
        const D3DXATTRIBUTERANGE& r = record.attributeRanges[i];
        faces += r.FaceCount;
        if (r.FaceStart == DWORD(-1)) continue;
        // Ranges count in faces while the draw call wants a first index, hence three per triangle.
        // Every part is drawn with the full vertex count of 1799.
        expected.push_back("DrawIndexedPrimitive 4 0 0 1799 " + std::to_string(r.FaceStart * 3) + " " +
                           std::to_string(r.FaceCount));
    }
    EXPECT_EQ(faces, 1362u);
    // 34 parts less the emptied one.
    EXPECT_EQ(expected.size(), 33u);
    EXPECT_GT(emptied, 0u);
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"), expected);
    EXPECT_EQ(recorder.Calls("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 0 24"});
}

TEST_F(BeachDeviceTest, the_buildings_leave_the_picture_when_their_box_leaves_the_view) {
    Z9Resort* resort = Make<Z9Resort>();
    Bring();
    aimed.Look(D3DXVECTOR3(20, 10, 20), D3DXVECTOR3(-7, 0, 51));
    resort->Update(0, 0);
    EXPECT_EQ(resort->flags & C3Object::culled, 0u);
    // Turned round, looking out to sea.
    aimed.Look(D3DXVECTOR3(20, 10, 20), D3DXVECTOR3(60, 0, -30));
    // The culled flag changes in Update, so turning the camera alone would leave the old answer.
    resort->Update(0, 0);
    EXPECT_NE(resort->flags & C3Object::culled, 0u);
}

// A host that records the members it was asked to draw.
class RecordingHost : public C3Object {
   public:
    // Keeps the pointer and draws nothing, so the test sees exactly which members were handed
    // over.
    void RenderMember(C3Object* member) override { members.push_back(member); }
    std::vector<C3Object*> members;
};

TEST_F(BeachDeviceTest, the_sea_box_draws_nothing_itself_and_only_through_its_host) {
    Z9Seabox* box = Make<Z9Seabox>();
    Bring();
    aimed.Look(D3DXVECTOR3(0, -3, -20), D3DXVECTOR3(0, -3, 0));
    box->Update(0, 0);
    recorder.trace.clear();
    // Without a host, Render still reports success but sends no draw call.
    EXPECT_EQ(box->Render(), 0);
    EXPECT_TRUE(recorder.Calls("DrawIndexedPrimitive").empty());
    EXPECT_TRUE(recorder.Calls("SetStreamSource").empty());
    RecordingHost host;
    box->renderHost = &host;
    EXPECT_EQ(box->Render(), 0);
    EXPECT_EQ(host.members, std::vector<C3Object*>{box});
    // The host is a local that ends with this test while the box stays in the world, so the
    // pointer is cleared before it can dangle.
    box->renderHost = nullptr;
    // Its buffers exist for the host to draw with: 98 vertices, 192 faces, y from -36 up to 0.
    const MeshRecord& r = box->meshRecords[0];
    EXPECT_NE(r.vertexBuffer, nullptr);
    EXPECT_EQ(r.vertexCount, 98u);
    EXPECT_EQ(r.indexCount, 192);
    EXPECT_LT(box->boundsMin.y, -30.0f);
    EXPECT_NEAR(box->boundsMax.y, 0.0f, 1e-4f);
}

}  // namespace
