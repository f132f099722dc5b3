// The loader on small written X files: what it skips, what fails the load with which code, and
// the fatal stops of a missing texture and of a failed load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "skin_fixture.h"
#include "xfile_writer.h"

namespace {

// Sixteen floats go out row by row, so the translation sits in the fourth row and tx becomes _41.
// The leg's 5 is read back from there by the first test.
void Matrix(xfile::PackedData& d, float tx) { d.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, 0, 0, 1}); }

// Writes the face count, then for each face its corner count and its indices: {{0, 1, 2}} becomes
// 1, 3, 0, 1, 2. Mesh and MeshNormals share this layout.
void Faces(xfile::PackedData& d, std::initializer_list<std::initializer_list<uint32_t>> faces) {
    d.Dword(uint32_t(faces.size()));
    for (const auto& f : faces) {
        d.Dword(uint32_t(f.size()));
        for (uint32_t i : f) d.Dword(i);
    }
}

// What a written file holds: every part can be switched to a faulty form.
struct Recipe {
    const char* texture = "maps\\29map.bmp";  // null: no material list
    // Has to name a frame in the file, or the skin weights have nothing to link to.
    const char* boneName = "Leg";
    bool emptyMesh = false;
    const char* animated = "Leg";  // the frame the animation refers to; null: no animation
    bool secondKeyBlock = false;
    // Written in front of the values of each key, so the file stays readable with 12 and only the
    // matrix is incomplete.
    uint32_t keyValues = 16;
};

// Frame "Root" with a child frame "Leg"; under Root a skinned triangle mesh of one bone.
std::vector<uint8_t> Write(const Recipe& r) {
    std::vector<xfile::XObject> objects;
    xfile::XObject& root = objects.emplace_back("Frame", "Root");
    Matrix(root.Add("FrameTransformMatrix").data, 0);
    xfile::XObject& leg = root.Add("Frame", "Leg");
    Matrix(leg.Add("FrameTransformMatrix").data, 5);
    xfile::XObject& holder = root.Add("Frame");
    xfile::XObject& mesh = holder.Add("Mesh", "Tri");
    mesh.data.Dword(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    Faces(mesh.data, {{0, 1, 2}});
    xfile::XObject& normals = mesh.Add("MeshNormals");
    // One normal serves all three corners: the normals' face has as many corners as the mesh's
    // face, each with index 0.
    normals.data.Dword(1).Floats({0, 0, 1});
    Faces(normals.data, {{0, 0, 0}});
    mesh.Add("MeshTextureCoords").data.Dword(3).Floats({0, 0, 1, 0, 0, 1});
    if (r.texture) {
        xfile::XObject& list = mesh.Add("MeshMaterialList");
        // One material, one face entry, and that face uses material 0.
        list.data.Dword(1).Dword(1).Dword(0);
        xfile::XObject& m = list.Add("Material");
        // Eleven floats: diffuse with alpha, power 20, specular 0.5 three times, emissive 0 three
        // times.
        m.data.Floats({1, 1, 1, 1, 20, 0.5f, 0.5f, 0.5f, 0, 0, 0});
        m.Add("TextureFilename").data.String(r.texture);
    }
    mesh.Add("XSkinMeshHeader").data.Word(1).Word(1).Word(1);
    xfile::XObject& w = mesh.Add("SkinWeights");
    // One bone moves vertices 0, 1 and 2 with full weight; the matrix written after the weights is
    // the bone's offset.
    w.data.String(r.boneName).Dword(3).Dword(0).Dword(1).Dword(2).Floats({1, 1, 1});
    Matrix(w.data, 0);
    if (r.emptyMesh) {
        // Zero vertices and zero faces, placed beside "Tri" in the same frame, so skipping it must
        // leave its neighbour loaded.
        xfile::XObject& empty = holder.Add("Mesh", "Empty");
        empty.data.Dword(0).Dword(0);
    }
    if (r.animated) {
        // Growing the vector may move its elements, so root and the references taken beneath it
        // must not be used from here on.
        xfile::XObject& set = objects.emplace_back("AnimationSet", "Set");
        xfile::XObject& anim = set.Add("Animation", "Anim");
        anim.AddReference(r.animated);
        for (int block = 0; block < (r.secondKeyBlock ? 2 : 1); ++block) {
            xfile::XObject& key = anim.Add("AnimationKey");
            // Key type 4 stands for matrix keys; two of them follow, at times 0 and 160.
            key.data.Dword(4).Dword(2);
            for (uint32_t time : {0u, 160u}) {
                key.data.Dword(time).Dword(r.keyValues);
                // Ones at 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so a key of sixteen
                // values is the identity.
                for (uint32_t v = 0; v < r.keyValues; ++v) key.data.Float(v % 5 == 0 ? 1.0f : 0.0f);
            }
        }
    }
    // A frame the file names only after the animation that refers to it.
    if (r.animated && std::strcmp(r.animated, "Late") == 0)
        Matrix(objects.emplace_back("Frame", "Late").Add("FrameTransformMatrix").data, 0);
    xfile::XWriter writer;
    // The function returns a value, which rules out the ASSERT macros here: after a failure it
    // still runs on and returns its bytes.
    EXPECT_EQ(writer.DeclareTemplates(xfile::kSkinTemplates), DXFILE_OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(writer.Write(objects, xfile::Encoding::Binary, bytes), DXFILE_OK);
    return bytes;
}

class SkinLoadErrors : public SkinTest {
   protected:
    // Loads a written file into a fresh object (not in the world) and returns the load's result.
    HRESULT Load(const Recipe& r, C7SkinObject& o) {
        file = Write(r);
        o.memorySource = MemorySource{file.data(), uint32_t(file.size())};
        return o.LoadModelFile();
    }
    // The object's memory source only points at these bytes, so they are kept in the fixture,
    // where they outlive the call to Load. The next Load replaces them.
    std::vector<uint8_t> file;
};

TEST_F(SkinLoadErrors, a_good_file_loads_its_frames_mesh_bone_and_track) {
    C7SkinObject o;
    ASSERT_EQ(Load(Recipe{}, o), S_OK);
    SkinFrame* root = o.currentModel->rootFrame;
    SkinFrame* leg = C7SkinObject::FindFrameByName(root, "Leg");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->localTransform._41, 5.0f);
    SkinFrame* set = C7SkinObject::FindFrameByName(root, "Set");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->isAnimationNode, 1);
    SkinFrame* node = o.currentModel->animationList;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->targetFrame, leg);
    EXPECT_EQ(node->matrixKeyCount, 2);
    EXPECT_EQ(node->matrixKeys[1].time, 160u);
    EXPECT_EQ(node->matrixKeys[1].m[0], 1.0f);
    EXPECT_EQ(node->matrixKeys[1].m[5], 1.0f);
    // Leg comes first in the file and the unnamed holder second. Two children keep their file
    // order, so the holder is Leg's next sibling.
    SkinFrame* holder = C7SkinObject::FindFrameByName(root, "Root")->firstChild->nextSibling;
    ASSERT_NE(holder, nullptr);
    SkinMeshContainer* c = holder->meshContainers;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->meshName, "Tri");
    // The container points at the frame's own combined matrix instead of holding a copy, so a
    // later change of the frame reaches the skin without another link step.
    EXPECT_EQ(c->boneMatrices[0], &leg->combinedTransform);
    EXPECT_EQ(c->paletteSize, 1u);
    EXPECT_EQ(c->influences, 1);
    EXPECT_EQ(c->textureRefs[0], 0u);
    // This object is not in the world, so the test itself has to release what the load made.
    o.DeleteDeviceObjects();
}

TEST_F(SkinLoadErrors, a_mesh_without_data_is_skipped_and_the_load_goes_on) {
    C7SkinObject o;
    Recipe r;
    r.emptyMesh = true;
    ASSERT_EQ(Load(r, o), S_OK);
    // Counted over the whole tree, so a container left behind for "Empty" in any frame would make
    // this 2.
    int containers = 0;
    std::vector<SkinFrame*> frames;
    skintest::Collect(o.currentModel->rootFrame, frames);
    for (SkinFrame* f : frames)
        for (SkinMeshContainer* c = f->meshContainers; c; c = c->nextContainer) ++containers;
    EXPECT_EQ(containers, 1);
    o.DeleteDeviceObjects();
}

TEST_F(SkinLoadErrors, a_material_without_a_texture_name_draws_untextured_with_one_default_material) {
    C7SkinObject o;
    Recipe r;
    r.texture = nullptr;
    ASSERT_EQ(Load(r, o), S_OK);
    SkinMeshContainer* c = C7SkinObject::FindFrameByName(o.currentModel->rootFrame, "Root")
                               ->firstChild->nextSibling->meshContainers;
    ASSERT_EQ(c->materialCount, 1u);
    EXPECT_EQ(c->textureRefs[0], kNoTexture);
    // With no material list in the file these values come from the loader: the recipe's own
    // material would have given a diffuse of 1.
    EXPECT_EQ(c->materials[0].Diffuse.r, 0.5f);
    EXPECT_EQ(c->materials[0].Diffuse.a, 0.0f);
    EXPECT_EQ(c->materials[0].Specular.g, 0.5f);
    EXPECT_EQ(c->materials[0].Emissive.r, 0.0f);
    EXPECT_EQ(SkinTextureTable.count, 0);
    o.DeleteDeviceObjects();
}

TEST_F(SkinLoadErrors, malformed_animations_and_unlinked_bones_fail_the_load_and_keep_no_model) {
    struct Case {
        const char* what;
        Recipe recipe;
    } cases[] = {
        {"a bone that names no frame",
         [] {
             Recipe r;
             r.boneName = "Arm";
             return r;
         }()},
        {"an animation of a frame not loaded before it",
         [] {
             // Write appends the frame "Late" behind the animation set. The name is in the file,
             // but no such frame exists yet when the reference is resolved.
             Recipe r;
             r.animated = "Late";
             return r;
         }()},
        {"a second matrix key block",
         [] {
             Recipe r;
             r.secondKeyBlock = true;
             return r;
         }()},
        {"matrix keys of twelve values",
         [] {
             Recipe r;
             r.keyValues = 12;
             return r;
         }()},
    };
    // Each case gets a new object, so the null pointers below show that the failed load attached
    // nothing, not even a partly built tree.
    for (const Case& c : cases) {
        C7SkinObject o;
        EXPECT_EQ(Load(c.recipe, o), E_INVALIDARG) << c.what;
        EXPECT_EQ(o.currentModel, nullptr) << c.what;
        EXPECT_EQ(o.modelList, nullptr) << c.what;
    }
}

using SkinLoadDeathTest = SkinLoadErrors;

TEST_F(SkinLoadDeathTest, a_texture_the_program_does_not_hold_stops_it_after_its_log_line) {
    // A fresh process: the forked copy of this one cannot use its device.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Recipe r;
    r.texture = "maps\\sand.bmp";
    EXPECT_EXIT(
        {
            C7SkinObject o;
            (void)Load(r, o);
        },
        ::testing::ExitedWithCode(1), "Fatal Error:.*:88760818");
}

// LoadModelFile only returns its error; InitDeviceObjects is the step that turns it into an exit.
// The code in the log, 80070057, is the E_INVALIDARG of the unlinked bone above.
TEST_F(SkinLoadDeathTest, a_failed_load_stops_the_program_from_the_init_step) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Recipe r;
    r.boneName = "Arm";
    file = Write(r);
    EXPECT_EXIT(
        {
            C7SkinObject o;
            o.memorySource.address = file.data();
            o.memorySource.size = uint32_t(file.size());
            o.InitDeviceObjects();
        },
        ::testing::ExitedWithCode(1), "Fatal Error:.*:80070057");
}

TEST_F(SkinLoadDeathTest, a_damaged_embedded_chunk_stops_the_program_before_the_parse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ModelChunk chunks[4] = {ModelChunkTable[0], ModelChunkTable[1], ModelChunkTable[2], ModelChunkTable[3]};
    // The array is a copy, so the shared table stays whole. A third of the stream cannot inflate
    // to the stored size, and the join's D3DXERR_INVALIDDATA appears in the log as 88760B59.
    chunks[1].compressedSize /= 3;
    EXPECT_EXIT(
        {
            C7SkinObject o;
            o.LoadEmbeddedModel(chunks, 4);
        },
        ::testing::ExitedWithCode(1), "Fatal Error:.*:88760B59");
}

}  // namespace
