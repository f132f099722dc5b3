// The embedded model through the loader: the joined chunks, the frame tree with its animation
// nodes, the body's bones and palette, the rigid meshes, the texture slots and the bounding sphere.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "skin_fixture.h"

namespace {

using skintest::Collect;

// The order is that of the bone indices in the body's skin info: the body test compares entry b
// with bone b, so these names cannot be sorted or regrouped.
constexpr const char* kBones[19] = {
    "BN_Koshi",     "BN_Momo",      "BN_MomoL",    "BN_Atama",    "BN_Mune",    "BN_Kata", "BN_HARA",
    "BN_NinoUde",   "BN_TenoHira",  "BN_Yubisaki", "BN_Sune",     "BN_AshiKou", "BN_Ude",  "BN_NinoUdeL",
    "BN_TenoHiraL", "BN_YubisakiL", "BN_SuneL",    "BN_AshiKouL", "BN_UdeL"};

TEST(ModelJoin, the_four_chunks_join_into_one_binary_x_file_of_their_summed_sizes) {
    const std::vector<uint8_t>& file = skintest::ModelFile();
    uint32_t total = 0;
    for (const ModelChunk& c : ModelChunkTable) total += c.expandedSize;
    EXPECT_EQ(file.size(), total);
    ASSERT_GE(file.size(), 16u);
    // The header of an X file: the magic "xof ", the version 0303, "bin " for the uncompressed
    // binary form and 0032 for floats of 32 bits.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "xof 0303bin 0032");
}

TEST(ModelJoin, a_chunk_that_does_not_inflate_to_its_stored_size_fails_the_join) {
    const ModelChunk& last = ModelChunkTable[3];
    std::vector<uint8_t> damaged(last.stream, last.stream + last.compressedSize);
    // XOR with a nonzero value is sure to change the byte, and it is done on a copy because the
    // embedded stream is shared by the other tests.
    damaged[damaged.size() / 2] ^= 0x5A;
    // The first two cases spoil the stream itself. The last two leave it intact and move the
    // stored size by ten bytes either way, so inflating without an error is not enough: the length
    // must match exactly.
    struct Case {
        const char* what;
        ModelChunk chunk;
    } cases[] = {
        {"a damaged stream", {damaged.data(), last.compressedSize, last.expandedSize}},
        {"a stream cut short", {last.stream, last.compressedSize / 2, last.expandedSize}},
        {"a stored size too large", {last.stream, last.compressedSize, last.expandedSize + 10}},
        {"a stored size too small", {last.stream, last.compressedSize, last.expandedSize - 10}},
    };
    for (const Case& c : cases) {
        // The faulty chunk comes last, after three good ones, so an empty result also shows that
        // the part already joined is dropped.
        ModelChunk chunks[4] = {ModelChunkTable[0], ModelChunkTable[1], ModelChunkTable[2], c.chunk};
        // Five bytes are put in beforehand to show that a failed join clears what the caller's
        // vector held.
        std::vector<uint8_t> out(5, 1);
        EXPECT_EQ(JoinModelChunks(chunks, 4, out), D3DXERR_INVALIDDATA) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

class SkinLoader : public SkinTest {};

TEST_F(SkinLoader, the_tree_holds_the_unnamed_root_the_figure_and_the_animation_set_of_seventy_nodes) {
    C7SkinObject* o = Loaded();
    ASSERT_NE(o->currentModel, nullptr);
    EXPECT_EQ(o->modelList, o->currentModel);
    SkinFrame* root = o->currentModel->rootFrame;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->frameName, nullptr);
    ASSERT_NE(root->firstChild, nullptr);
    EXPECT_STREQ(root->firstChild->frameName, "_______");
    // The animation set hangs in the same tree as the figure, as its sibling. Code that walks the
    // tree has to tell the two apart by isAnimationNode.
    SkinFrame* set = root->firstChild->nextSibling;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->isAnimationNode, 1);
    EXPECT_EQ(set->frameName, nullptr);
    EXPECT_EQ(set->nextSibling, nullptr);

    // The nodes are reached in two ways: as siblings under the set here, and through nextAnimation
    // from the model's list below. Both must give 70.
    int underSet = 0;
    for (SkinFrame* n = set->firstChild; n; n = n->nextSibling) ++underSet;
    EXPECT_EQ(underSet, 70);
    std::set<SkinFrame*> targets;
    int nodes = 0;
    for (SkinFrame* n = o->currentModel->animationList; n; n = n->nextAnimation, ++nodes) {
        EXPECT_EQ(n->isAnimationNode, 1);
        ASSERT_NE(n->targetFrame, nullptr);
        // A node has to drive a frame of the figure, not another animation node.
        EXPECT_EQ(n->targetFrame->isAnimationNode, 0);
        targets.insert(n->targetFrame);
        EXPECT_GE(n->matrixKeyCount, 2);
        // Key times are multiples of 160 and end at 320160, which is 2001 x 160. A key at each
        // step from 0 makes 2002, the upper limit; a track of two keys has only its ends.
        EXPECT_LE(n->matrixKeyCount, 2002);
        EXPECT_EQ(n->matrixKeys[n->matrixKeyCount - 1].time, 320160u);
        EXPECT_EQ(n->matrixKeys[0].time, 0u);
        for (int32_t k = 0; k < n->matrixKeyCount; ++k) ASSERT_EQ(n->matrixKeys[k].time % 160, 0u);
        EXPECT_EQ(n->rotationKeys, nullptr);
        EXPECT_EQ(n->keyBefore, nullptr);
    }
    EXPECT_EQ(nodes, 70);
    EXPECT_EQ(targets.size(), 70u) << "every node drives its own frame";
    EXPECT_TRUE(targets.count(C7SkinObject::FindFrameByName(root, "_______")));
}

TEST_F(SkinLoader, frames_keep_the_file_transform_as_rest_and_local_and_are_found_by_name) {
    C7SkinObject* o = Loaded();
    SkinFrame* root = o->currentModel->rootFrame;
    std::vector<SkinFrame*> frames;
    Collect(root, frames);
    int named = 0;
    for (SkinFrame* f : frames) {
        // Animation nodes and unnamed frames are left out: the lookup by name is checked for the
        // figure's own frames only.
        if (f->isAnimationNode || !f->frameName) continue;
        ++named;
        // Getting back the very same frame also proves that its name is unique in search order: an
        // earlier frame of that name would have been returned instead.
        EXPECT_EQ(C7SkinObject::FindFrameByName(root, f->frameName), f) << f->frameName;
        // Compared bit for bit, which holds because no animation has written the local matrix yet.
        EXPECT_EQ(std::memcmp(&f->localTransform, &f->restTransform, sizeof(D3DXMATRIX)), 0) << f->frameName;
    }
    EXPECT_EQ(named, 70);
    for (const char* name : {"LeftEye", "DM_Board", "BN_AshiKouL", "PT_Spray", "IK_Chain04"})
        EXPECT_NE(C7SkinObject::FindFrameByName(root, name), nullptr) << name;
    EXPECT_EQ(C7SkinObject::FindFrameByName(root, "NoSuchFrame"), nullptr);
    // The shin is the knee's offset: the length of the foot frame's translation.
    const SkinFrame* foot = C7SkinObject::FindFrameByName(root, "BN_AshiKou");
    const D3DXVECTOR3 t(foot->localTransform._41, foot->localTransform._42, foot->localTransform._43);
    EXPECT_FLOAT_EQ(C7SkinObject::BoneLength(root, "BN_AshiKou"), D3DXVec3Length(&t));
    EXPECT_GT(C7SkinObject::BoneLength(root, "BN_AshiKou"), 10.0f);
    // An unknown name gives length zero, so a caller cannot tell a missing frame from one without
    // an offset.
    EXPECT_EQ(C7SkinObject::BoneLength(root, "NoSuchFrame"), 0.0f);
}

TEST_F(SkinLoader, a_later_child_goes_right_after_the_first_so_a_b_c_end_up_a_c_b) {
    SkinFrame parent;
    SkinFrame a, b, c;
    C7SkinObject::AddChildFrame(&parent, &a);
    C7SkinObject::AddChildFrame(&parent, &b);
    // The third child is put between the first two: a, b becomes a, c, b. Only the first child
    // keeps its place.
    C7SkinObject::AddChildFrame(&parent, &c);
    EXPECT_EQ(parent.firstChild, &a);
    EXPECT_EQ(a.nextSibling, &c);
    EXPECT_EQ(c.nextSibling, &b);
    EXPECT_EQ(b.nextSibling, nullptr);
    // On the model: the head's five children load Ear, HairA00, LeftEye, LeftEye01, Ear01.
    C7SkinObject* o = Loaded();
    // Ear stays in front and the four after it come out in reverse order of loading.
    std::vector<std::string> order;
    for (SkinFrame* f = C7SkinObject::FindFrameByName(o->currentModel->rootFrame, "BN_Atama")->firstChild; f;
         f = f->nextSibling)
        if (f->frameName) order.push_back(f->frameName);
    EXPECT_EQ(order, (std::vector<std::string>{"Ear", "Ear01", "LeftEye01", "LeftEye", "HairA00"}));
}

// Every mesh container of the tree with the name of the nearest named frame above it.
std::map<std::string, SkinMeshContainer*> Containers(SkinFrame* root) {
    // Keyed by name, so two containers below the same named frame would leave only the one visited
    // last. The count of ten in the rigid mesh test relies on each having its own name.
    std::map<std::string, SkinMeshContainer*> out;
    std::function<void(SkinFrame*, const char*)> walk = [&](SkinFrame* f, const char* name) {
        for (; f; f = f->nextSibling) {
            for (SkinMeshContainer* c = f->meshContainers; c; c = c->nextContainer) out[name ? name : ""] = c;
            // A frame's own name counts only for what lies below it; its containers and its
            // siblings still go under the name passed in from above.
            walk(f->firstChild, f->frameName ? f->frameName : name);
        }
    };
    walk(root, nullptr);
    return out;
}

TEST_F(SkinLoader, the_body_gets_nineteen_linked_bones_one_palette_and_three_influences) {
    C7SkinObject* o = Loaded();
    SkinFrame* root = o->currentModel->rootFrame;
    auto containers = Containers(root);
    ASSERT_TRUE(containers.count("Body"));
    SkinMeshContainer* body = containers["Body"];
    ASSERT_NE(body->sourceMesh, nullptr);
    ASSERT_NE(body->drawMesh, nullptr);
    ASSERT_NE(body->skinInfo, nullptr);
    ASSERT_EQ(body->skinInfo->GetNumBones(), 19u);
    EXPECT_EQ(body->paletteSize, 19u);
    EXPECT_EQ(body->influences, 3);
    EXPECT_EQ(body->skinBuildState, kSkinBuilt);
    EXPECT_EQ(body->softwareVertexProcessing, 0);
    // Three blend slots, the last of which holds four byte indices, leave two stored weights. The
    // third influence gets what remains to 1: weights 0.5 and 0.3 leave 0.2.
    EXPECT_EQ(body->drawMesh->GetFVF(),
              DWORD(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1));
    // Position 12, two weights 8, indices 4, normal 12 and texture coordinates 8 make 44 bytes.
    EXPECT_EQ(D3DXGetFVFVertexSize(body->drawMesh->GetFVF()), 44u);
    EXPECT_EQ(body->drawMesh->GetNumFaces(), 4786u);
    EXPECT_EQ(body->materialCount, 4u);
    for (DWORD b = 0; b < 19; ++b) {
        EXPECT_STREQ(body->skinInfo->GetBoneName(b), kBones[b]);
        SkinFrame* frame = C7SkinObject::FindFrameByName(root, kBones[b]);
        ASSERT_NE(frame, nullptr) << kBones[b];
        // The address is compared, not the matrix: the palette has to follow the frame as it
        // moves. The offset matrix checked next is compared by value.
        EXPECT_EQ(body->boneMatrices[b], &frame->combinedTransform) << kBones[b];
        EXPECT_EQ(
            std::memcmp(&body->boneOffsets[b], body->skinInfo->GetBoneOffsetMatrix(b), sizeof(D3DXMATRIX)),
            0);
    }
    // Each combination one draw call with every bone of its faces in its palette; together
    // they cover every face once, grouped by the two materials the faces use.
    ASSERT_NE(body->boneCombinations, nullptr);
    ASSERT_GE(body->groupCount, 2u);
    const auto* groups = static_cast<const D3DXBONECOMBINATION*>(body->boneCombinations->GetBufferPointer());
    DWORD faces = 0;
    std::set<DWORD> attributes;
    for (uint32_t g = 0; g < body->groupCount; ++g) {
        // Each group has to start where the faces counted so far end, which rules out both gaps
        // and overlaps. The sum after the loop then shows that none are missing at the end.
        EXPECT_EQ(groups[g].FaceStart, faces) << g;
        faces += groups[g].FaceCount;
        attributes.insert(groups[g].AttribId);
        for (uint32_t i = 0; i < body->paletteSize; ++i)
            if (groups[g].BoneId[i] != 0xFFFFFFFF) {
                EXPECT_LT(groups[g].BoneId[i], 19u);
            }
    }
    EXPECT_EQ(faces, 4786u);
    // The body has four materials, but its faces use only the first two, so a material count is no
    // measure of the draw calls.
    EXPECT_EQ(attributes, (std::set<DWORD>{0, 1}));
}

TEST_F(SkinLoader, the_nine_rigid_meshes_draw_their_loaded_mesh_with_one_material) {
    C7SkinObject* o = Loaded();
    auto containers = Containers(o->currentModel->rootFrame);
    // The nine rigid meshes and the body.
    EXPECT_EQ(containers.size(), 10u);
    for (const char* name :
         {"Ear", "Ear01", "LeftEye", "LeftEye01", "HairA00", "Board", "FinLeft", "FinCenter", "FinRight"}) {
        ASSERT_TRUE(containers.count(name)) << name;
        SkinMeshContainer* c = containers[name];
        // Zero influences marks a rigid mesh. It has no separate source mesh and no bone matrices,
        // and its vertex format carries no blend weights.
        EXPECT_EQ(c->influences, 0) << name;
        EXPECT_EQ(c->groupCount, 1u) << name;
        EXPECT_EQ(c->materialCount, 1u) << name;
        EXPECT_NE(c->drawMesh, nullptr) << name;
        EXPECT_EQ(c->sourceMesh, nullptr) << name;
        EXPECT_EQ(c->boneMatrices, nullptr) << name;
        EXPECT_EQ(c->drawMesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)) << name;
    }
    EXPECT_EQ(containers["HairA00"]->drawMesh->GetNumVertices(), 720u);
    EXPECT_NEAR(containers["Board"]->materials[0].Emissive.r, 0.176f, 1e-5f);
}

TEST_F(SkinLoader, materials_get_the_slots_of_the_three_embedded_images_once_each) {
    C7SkinObject* o = Loaded();
    auto containers = Containers(o->currentModel->rootFrame);
    ASSERT_EQ(SkinTextureTable.count, 3);
    // A slot records the image's stream and not its name, so the name is looked up in the embedded
    // table, which ends at a null name, and the streams are compared. 999 lies outside the three
    // slots and fails the comparison.
    auto slotOf = [](const char* name) {
        for (int32_t i = 0; i < SkinTextureTable.count; ++i)
            for (const EmbeddedTextureRow* r = EmbeddedTextureTable; r->name; ++r)
                if (SkinTextureTable.slots[i].source == r->stream && std::strcmp(r->name, name) == 0)
                    return uintptr_t(i);
        return uintptr_t(999);
    };
    EXPECT_EQ(containers["Body"]->textureRefs[0], kNoTexture);
    EXPECT_EQ(containers["Body"]->textureRefs[1], slotOf("29map.bmp"));
    EXPECT_EQ(containers["Body"]->textureRefs[2], kNoTexture);
    EXPECT_EQ(containers["LeftEye"]->textureRefs[0], slotOf("eye1.bmp"));
    // Both eyes share a slot, which is why four textured meshes need only three.
    EXPECT_EQ(containers["LeftEye01"]->textureRefs[0], slotOf("eye1.bmp"));
    EXPECT_EQ(containers["HairA00"]->textureRefs[0], slotOf("hair1.bmp"));
    for (const char* name : {"Ear", "Board", "FinCenter"})
        EXPECT_EQ(containers[name]->textureRefs[0], kNoTexture);
    // The restore made the three textures; they differ in size and format as their images do.
    for (int32_t i = 0; i < 3; ++i) EXPECT_NE(SkinTextureTable.slots[i].texture, nullptr) << i;
}

TEST_F(SkinLoader, texture_names_match_by_base_name_in_any_case_with_or_without_a_folder) {
    // The object is never initialised. The table starts empty from SetUp, and each lookup that
    // succeeds adds the image if it is not there yet.
    C7SkinObject o;
    struct Case {
        const char* name;
        const void* stream;  // null: not found
    } cases[] = {
        {"29map.bmp", EmbeddedTextureTable[2].stream},
        {"C:\\maps\\textures\\29MAP.BMP", EmbeddedTextureTable[2].stream},
        {"Hair1.bmp", EmbeddedTextureTable[0].stream},
        {"x\\EYE1.bmp", EmbeddedTextureTable[1].stream},
        {"eye1.dds", nullptr},
        {"maps\\", nullptr},
        {"", nullptr},
        {"29map.bmp\\", nullptr},
        {"maps/29map.bmp", nullptr},
    };
    // Only a backslash separates folders. "29map.bmp\" therefore leaves an empty base name, while
    // "maps/29map.bmp" is compared whole, and neither matches.
    for (const Case& c : cases) {
        const int32_t slot = o.FindEmbeddedTexture(c.name);
        if (!c.stream) {
            EXPECT_EQ(slot, -1) << c.name;
            continue;
        }
        ASSERT_GE(slot, 0) << c.name;
        EXPECT_EQ(SkinTextureTable.slots[slot].source, c.stream) << c.name;
    }
    EXPECT_EQ(SkinTextureTable.count, 3) << "the same image twice keeps one slot";
}

TEST_F(SkinLoader, a_full_texture_table_gives_no_slot_to_a_new_image_and_keeps_the_old_ones) {
    C7SkinObject o;
    // Only the addresses matter here: each one stands for a different image. The array is static
    // so that the slots' pointers stay valid until TearDown empties the table.
    static uint8_t sources[SkinTextureTableData::kCapacity + 1];
    for (int32_t i = 0; i < SkinTextureTableData::kCapacity; ++i) EXPECT_EQ(o.AddTexture(&sources[i], 1), i);
    EXPECT_EQ(o.AddTexture(&sources[SkinTextureTableData::kCapacity], 1), -1);
    // A known image must still be found when the table is full, so the search for an existing slot
    // has to come before the capacity check.
    EXPECT_EQ(o.AddTexture(&sources[7], 1), 7);
    EXPECT_EQ(SkinTextureTable.count, SkinTextureTableData::kCapacity);
}

TEST_F(SkinLoader, the_bounding_sphere_holds_every_vertex_and_touches_the_farthest) {
    C7SkinObject* o = Loaded();
    const LoadedModel* m = o->currentModel;
    ASSERT_GT(m->sphereRadius, 50.0f);
    std::vector<SkinFrame*> frames;
    // Each vertex through the product of the rest matrices down to its frame.
    float farthest = 0;
    size_t vertices = 0;
    std::function<void(SkinFrame*, const D3DXMATRIX&)> walk = [&](SkinFrame* f, const D3DXMATRIX& parent) {
        for (; f; f = f->nextSibling) {
            // Vectors are rows here, so the frame's own matrix stands on the left and is applied
            // before its parent's.
            const D3DXMATRIX mine = f->localTransform * parent;
            for (SkinMeshContainer* c = f->meshContainers; c; c = c->nextContainer) {
                // The stride differs by mesh: 44 bytes for the skinned body, 32 for the rigid
                // ones.
                const UINT stride = D3DXGetFVFVertexSize(c->drawMesh->GetFVF());
                void* data = nullptr;
                // A failed ASSERT inside the lambda leaves only this call of it, not the test; the
                // walk goes on in the caller.
                ASSERT_EQ(c->drawMesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
                for (DWORD v = 0; v < c->drawMesh->GetNumVertices(); ++v) {
                    D3DXVECTOR3 p, t;
                    // The position is the first element of both vertex formats, so twelve bytes
                    // from the start of the vertex are enough.
                    std::memcpy(&p, static_cast<uint8_t*>(data) + size_t(v) * stride, 12);
                    D3DXVec3TransformCoord(&t, &p, &mine);
                    const D3DXVECTOR3 d = t - m->sphereCentre;
                    farthest = std::max(farthest, D3DXVec3Length(&d));
                    ++vertices;
                }
                c->drawMesh->UnlockVertexBuffer();
            }
            walk(f->firstChild, mine);
        }
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    walk(m->rootFrame, identity);
    // Guards against a walk that found little or nothing, which would make the comparison below
    // meaningless.
    EXPECT_GT(vertices, 4000u);
    // Checks both directions: a larger distance would mean a vertex outside, a smaller one a
    // sphere that is too wide. The tolerance grows with the size, 0.01 for a radius of 100.
    EXPECT_NEAR(farthest, m->sphereRadius, m->sphereRadius * 1e-4f);
    // The centre lies between the board at the feet and the head.
    EXPECT_LT(D3DXVec3Length(&m->sphereCentre), m->sphereRadius);
}

TEST_F(SkinLoader, a_file_by_name_gives_the_same_tree_as_the_memory_copy) {
    const std::filesystem::path path = root / "surfer.x";
    {
        // The stream lives in its own block, so the file is flushed and closed before the loader
        // opens it.
        std::ofstream out(path, std::ios::binary);
        const auto& file = skintest::ModelFile();
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    C7SkinObject* fromMemory = Loaded();
    // Made after the world's Init pass has run, so the test calls the load itself.
    C7SkinObject* fromFile = Make<C7SkinObject>();
    std::strcpy(fromFile->fileName, path.c_str());
    ASSERT_EQ(fromFile->LoadModelFile(), S_OK);
    ASSERT_NE(fromFile->currentModel, nullptr);
    EXPECT_STREQ(fromFile->currentModel->fileName, path.c_str());
    EXPECT_STREQ(fromMemory->currentModel->fileName, "");
    std::vector<SkinFrame*> a, b;
    Collect(fromMemory->currentModel->rootFrame, a);
    Collect(fromFile->currentModel->rootFrame, b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_STREQ(a[i]->frameName ? a[i]->frameName : "", b[i]->frameName ? b[i]->frameName : "") << i;
        EXPECT_EQ(std::memcmp(&a[i]->restTransform, &b[i]->restTransform, sizeof(D3DXMATRIX)), 0) << i;
        EXPECT_EQ(a[i]->matrixKeyCount, b[i]->matrixKeyCount) << i;
    }
    // Exact equality is fair here, since both loads compute the radius from the same bytes.
    EXPECT_EQ(fromFile->currentModel->sphereRadius, fromMemory->currentModel->sphereRadius);
}

TEST_F(SkinLoader, a_second_load_replaces_the_current_model_and_the_delete_frees_the_list) {
    C7SkinObject* o = Loaded();
    LoadedModel* first = o->currentModel;
    // After this the first model is no longer in the list, so the old pointer must not be
    // followed. Its address is not compared either, since an allocator may hand it out again.
    ASSERT_EQ(o->LoadModelFile(), S_OK);
    EXPECT_NE(o->currentModel, nullptr);
    EXPECT_EQ(o->modelList, o->currentModel);
    // No next model: the earlier one is not kept behind the new one, so repeated loads do not
    // lengthen the list.
    EXPECT_EQ(o->modelList->nextModel, nullptr);
    (void)first;
    EXPECT_EQ(o->DeleteDeviceObjects(), 0);
    EXPECT_EQ(o->modelList, nullptr);
    EXPECT_EQ(o->currentModel, nullptr);
}

}  // namespace
