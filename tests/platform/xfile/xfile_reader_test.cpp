// The DirectX file component read against hand-written binary and text files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "scratch_dir.h"
#include "xfile_test_files.h"

namespace {

using namespace xftest;

// A file object with the standard templates, released at the end of each case.
class XFileReader : public ::testing::Test {
   protected:
    void SetUp() override { file = NewFile(); }
    // Each entry in held stands for one reference and is released once. The file object comes last
    // and may already be null, because a case that releases it early resets the pointer.
    void TearDown() override {
        for (IUnknown* o : held) o->Release();
        if (file) file->Release();
    }
    // Opens bytes and returns the top-level objects in order (held until the end of the case).
    std::vector<IDirectXFileData*> Top(const std::vector<uint8_t>& bytes) {
        // Starts as null so a failed open can be told apart afterwards. The check is an EXPECT
        // because ASSERT macros can't be used in a function that returns a value; after a failure
        // the list stays empty and the caller's size check stops the case.
        IDirectXFileEnumObject* en = nullptr;
        EXPECT_EQ(OpenMemory(file, bytes, &en), DXFILE_OK);
        std::vector<IDirectXFileData*> top;
        if (!en) return top;
        held.push_back(en);
        IDirectXFileData* d = nullptr;
        // Each successful call hands over a reference, which goes straight into held. The loop
        // ends at any code other than DXFILE_OK, so callers compare the count to notice an early
        // stop.
        while (en->GetNextDataObject(&d) == DXFILE_OK) {
            held.push_back(d);
            top.push_back(d);
        }
        return top;
    }
    // The children of a data object in order; references come back as their object interface.
    std::vector<IDirectXFileObject*> Children(IDirectXFileData* d) {
        // GetNextObject moves a position inside the object and nothing here rewinds it, so a
        // second call for the same object returns an empty list. Callers that need several
        // children keep the vector and index it.
        std::vector<IDirectXFileObject*> out;
        IDirectXFileObject* c = nullptr;
        while (d->GetNextObject(&c) == DXFILE_OK) {
            held.push_back(c);
            out.push_back(c);
        }
        return out;
    }
    // Returns null when the child is a reference, which some cases use as a check in itself. A
    // successful QueryInterface adds a reference of its own, so the same object then stands in
    // held twice and is released twice.
    IDirectXFileData* AsData(IDirectXFileObject* o) {
        IDirectXFileData* d = nullptr;
        if (o->QueryInterface(IID_IDirectXFileData, (void**)&d) != S_OK) return nullptr;
        held.push_back(d);
        return d;
    }
    // The counterpart of AsData: it returns null for a data object and holds the extra reference
    // when it succeeds.
    IDirectXFileDataReference* AsRef(IDirectXFileObject* o) {
        IDirectXFileDataReference* r = nullptr;
        if (o->QueryInterface(IID_IDirectXFileDataReference, (void**)&r) != S_OK) return nullptr;
        held.push_back(r);
        return r;
    }
    static const GUID& TypeOf(IDirectXFileData* d) {
        const GUID* t = nullptr;
        EXPECT_EQ(d->GetType(&t), DXFILE_OK);
        return *t;
    }
    template <typename T>
    static std::vector<T> DataAs(IDirectXFileData* d, const char* member = nullptr) {
        // A null member asks for the whole packed data, a name for that member's bytes alone. The
        // size comes back in bytes, so 6 bytes read as uint16_t give three elements; a remainder
        // smaller than T would be dropped.
        DWORD size = 0;
        void* p = nullptr;
        EXPECT_EQ(d->GetData(member, &size, &p), DXFILE_OK);
        std::vector<T> v(size / sizeof(T));
        // Copying avoids relying on the alignment of the packed buffer. An empty object skips the
        // copy, so its pointer is not used.
        if (size) std::memcpy(v.data(), p, v.size() * sizeof(T));
        return v;
    }

    IDirectXFile* file = nullptr;
    // Owns one reference per entry, and duplicates are fine as long as each was counted. A pointer
    // that a case releases itself must not be added.
    std::vector<IUnknown*> held;
};

// Walks the tree from the top: Root holds a matrix, Hips and Board; Hips holds a matrix and an
// unnamed frame; that frame holds the mesh Body with its material list and skin header. The fixed
// indices work because children come back in file order.
TEST_F(XFileReader, text_file_gives_frame_tree_in_file_order) {
    auto top = Top(Bytes(kTextModel));
    ASSERT_EQ(top.size(), 2u);  // the template declaration is not an object
    EXPECT_EQ(TypeOf(top[0]), TID_D3DRMFrame);
    EXPECT_EQ(NameOf(top[0]), "Root");
    EXPECT_EQ(TypeOf(top[1]), TID_D3DRMAnimationSet);

    auto rootChildren = Children(top[0]);
    ASSERT_EQ(rootChildren.size(), 3u);
    IDirectXFileData* matrix = AsData(rootChildren[0]);
    ASSERT_TRUE(matrix);
    EXPECT_EQ(TypeOf(matrix), TID_D3DRMFrameTransformMatrix);
    EXPECT_EQ(DataAs<float>(matrix).size(), 16u);
    IDirectXFileData* hips = AsData(rootChildren[1]);
    EXPECT_EQ(NameOf(hips), "Hips");
    EXPECT_EQ(NameOf(AsData(rootChildren[2])), "Board");

    auto hipsChildren = Children(hips);
    ASSERT_EQ(hipsChildren.size(), 2u);
    std::vector<float> hipsMatrix = DataAs<float>(AsData(hipsChildren[0]));
    ASSERT_EQ(hipsMatrix.size(), 16u);
    // Index 13 is row 3, column 1 of the matrix, since 3 * 4 + 1 = 13.
    EXPECT_EQ(hipsMatrix[13], 2.5f);  // row by row: the translation row is the last
    IDirectXFileData* meshFrame = AsData(hipsChildren[1]);
    EXPECT_EQ(NameOf(meshFrame), "");
    auto meshFrameChildren = Children(meshFrame);
    ASSERT_EQ(meshFrameChildren.size(), 1u);
    IDirectXFileData* mesh = AsData(meshFrameChildren[0]);
    EXPECT_EQ(TypeOf(mesh), TID_D3DRMMesh);
    EXPECT_EQ(NameOf(mesh), "Body");
    auto meshChildren = Children(mesh);
    ASSERT_EQ(meshChildren.size(), 2u);
    EXPECT_EQ(TypeOf(AsData(meshChildren[0])), TID_D3DRMMeshMaterialList);
    EXPECT_EQ(TypeOf(AsData(meshChildren[1])), kSkinHeaderId);
}

TEST_F(XFileReader, mesh_data_is_packed_with_nested_arrays_inline) {
    auto top = Top(Bytes(kTextModel));
    ASSERT_EQ(top.size(), 2u);
    // Child 1 of Root is Hips. Child 1 of Hips is the unnamed frame, whose first child is the
    // mesh.
    IDirectXFileData* hips = AsData(Children(top[0])[1]);
    IDirectXFileData* mesh = AsData(Children(AsData(Children(hips)[1]))[0]);
    DWORD size = 0;
    void* p = nullptr;
    ASSERT_EQ(mesh->GetData(nullptr, &size, &p), DXFILE_OK);
    // nVertices, 4 vertices, nFaces, {3; 0,1,2}, {4; 1,3,2,0}: each face sized by its own count.
    ASSERT_EQ(size, 4u + 48u + 4u + 16u + 20u);
    const auto* b = static_cast<const uint8_t*>(p);
    // Offsets are in bytes and values are copied out, because members follow each other without
    // regard to what a compiler would pad.
    auto dword = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    auto flt = [&](size_t at) {
        float v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    EXPECT_EQ(dword(0), 4u);
    // The vertices start at byte 4 and take 12 bytes each, so vertex 3 begins at 4 + 36 = 40. Its
    // x is read there and its y at 44.
    EXPECT_EQ(flt(4 + 3 * 12), 1.0f);
    EXPECT_EQ(flt(4 + 3 * 12 + 4), 1.0f);
    // The face count follows the vertices at 4 + 48 = 52. The first face has its own count at 56
    // and indices at 60, 64 and 68; the second has its count at 72 and indices from 76 to 88. With
    // faces of 16 and 20 bytes there is no fixed stride.
    EXPECT_EQ(dword(52), 2u);
    EXPECT_EQ(dword(56), 3u);
    EXPECT_EQ(dword(68), 2u);
    EXPECT_EQ(dword(72), 4u);
    EXPECT_EQ(dword(76), 1u);
    EXPECT_EQ(dword(88), 0u);

    // One member by name: its own bytes.
    ASSERT_EQ(mesh->GetData("nFaces", &size, &p), DXFILE_OK);
    EXPECT_EQ(size, 4u);
    // A named member is returned as a pointer into the same buffer as the whole data, so its
    // distance from b is its offset. This also needs b to stay valid across further GetData calls.
    EXPECT_EQ(static_cast<const uint8_t*>(p) - b, 52);
    ASSERT_EQ(mesh->GetData("faces", &size, &p), DXFILE_OK);
    // Both faces with their counts: 16 + 20 = 36 bytes.
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(mesh->GetData("noSuchMember", &size, &p), DXFILEERR_BADDATAREFERENCE);
}

TEST_F(XFileReader, words_strings_and_nested_templates_keep_the_packed_layout) {
    auto top = Top(Bytes(kTextModel));
    ASSERT_EQ(top.size(), 2u);
    // Read from the inside out, the path is Root, Hips, the unnamed frame and then the mesh.
    IDirectXFileData* mesh = AsData(Children(AsData(Children(AsData(Children(top[0])[1]))[1]))[0]);
    auto meshChildren = Children(mesh);
    // XSkinMeshHeader: three WORDs, 6 bytes.
    EXPECT_EQ(DataAs<uint16_t>(AsData(meshChildren[1])), (std::vector<uint16_t>{3, 2, 1}));
    // MeshMaterialList: nMaterials, nFaceIndexes, faceIndexes.
    IDirectXFileData* list = AsData(meshChildren[0]);
    // One material and two face indexes, both 0: four DWORDs. The material itself is a child
    // object and takes no space in the list's data.
    EXPECT_EQ(DataAs<uint32_t>(list), (std::vector<uint32_t>{1, 2, 0, 0}));
    IDirectXFileData* material = AsData(Children(list)[0]);
    EXPECT_EQ(NameOf(material), "Skin");
    // ColorRGBA, power, ColorRGB, ColorRGB inline: 11 floats.
    EXPECT_EQ(DataAs<float>(material),
              (std::vector<float>{0.9f, 0.8f, 0.7f, 1.0f, 5.0f, 0.5f, 0.5f, 0.5f, 0.1f, 0.0f, 0.0f}));
    // The nested colour in front of power is stored inline, so the value sits after four floats
    // and is still found by its name alone.
    EXPECT_EQ(DataAs<float>(material, "power"), (std::vector<float>{5.0f}));
    IDirectXFileData* texture = AsData(Children(material)[0]);
    DWORD size = 0;
    void* p = nullptr;
    ASSERT_EQ(texture->GetData(nullptr, &size, &p), DXFILE_OK);
    // A string member is stored as a pointer to its characters, not as the characters themselves.
    // Its size thus follows the platform's pointer size, and the pointer has to be copied out of
    // the buffer before the text can be compared.
    ASSERT_EQ(size, sizeof(char*));
    const char* name;
    std::memcpy(&name, p, sizeof name);
    EXPECT_STREQ(name, "maps\\skin.bmp");
}

TEST_F(XFileReader, binary_file_reads_as_the_same_objects_as_its_text_twin) {
    std::string text = DumpFile(file, Bytes(kTextModel));
    std::string binary = DumpFile(file, BinaryModel());
    EXPECT_EQ(binary, text);
    // Two dumps that both left out references would also be equal, so one known reference line is
    // looked for explicitly.
    EXPECT_NE(text.find("ref 'Hips' -> " + GuidText(TID_D3DRMFrame) + " 'Hips'"), std::string::npos) << text;
}

TEST_F(XFileReader, references_resolve_to_objects_in_other_frames) {
    auto top = Top(BinaryModel());
    ASSERT_EQ(top.size(), 2u);
    // The animation's track names a frame nested two levels down in another top-level object.
    IDirectXFileData* animation = AsData(Children(top[1])[0]);
    EXPECT_EQ(TypeOf(animation), TID_D3DRMAnimation);
    auto animChildren = Children(animation);
    ASSERT_EQ(animChildren.size(), 3u);
    // A reference must not pose as a data object; the same child is then taken through AsRef.
    EXPECT_EQ(AsData(animChildren[0]), nullptr);
    IDirectXFileDataReference* ref = AsRef(animChildren[0]);
    ASSERT_TRUE(ref);
    EXPECT_EQ(NameOf(ref), "Hips");
    IDirectXFileData* target = nullptr;
    ASSERT_EQ(ref->Resolve(&target), DXFILE_OK);
    // Resolve hands over a reference of its own, so the target goes into held like any other
    // object.
    held.push_back(target);
    EXPECT_EQ(TypeOf(target), TID_D3DRMFrame);
    EXPECT_EQ(NameOf(target), "Hips");
    EXPECT_EQ(Children(target).size(), 2u);  // a fresh object: its children from the start

    // The board's material list names the body's material.
    IDirectXFileData* board = AsData(Children(top[0])[2]);
    IDirectXFileData* list = AsData(Children(AsData(Children(board)[0]))[0]);
    IDirectXFileDataReference* materialRef = AsRef(Children(list)[0]);
    ASSERT_TRUE(materialRef);
    // Reusing target loses nothing, because the earlier object is already in held.
    ASSERT_EQ(materialRef->Resolve(&target), DXFILE_OK);
    held.push_back(target);
    EXPECT_EQ(TypeOf(target), TID_D3DRMMaterial);
    // The same 11 floats as when the material is read in place: 4 for the first colour, 1 for
    // power and 3 for each of the other two colours.
    EXPECT_EQ(DataAs<float>(target).size(), 11u);
}

TEST_F(XFileReader, animation_key_holds_timed_keys_of_sixteen_values) {
    auto top = Top(BinaryModel());
    ASSERT_EQ(top.size(), 2u);
    auto animChildren = Children(AsData(Children(top[1])[0]));
    IDirectXFileData* key = AsData(animChildren[1]);
    EXPECT_EQ(TypeOf(key), TID_D3DRMAnimationKey);
    std::vector<uint32_t> words = DataAs<uint32_t>(key);
    // Two leading words, then two keys of 18 words each: a time, a value count and 16 values. The
    // second key therefore starts at word 2 + 18 = 20 and its values at word 22.
    ASSERT_EQ(words.size(), 2u + 2u * 18u);
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 16u);
    EXPECT_EQ(words[20], 160u);
    EXPECT_EQ(words[21], 16u);
    float y;
    // The word holds the bits of a float, so they are copied rather than converted. Word 22 + 13 =
    // 35 is row 3, column 1 of the second key's matrix.
    std::memcpy(&y, &words[22 + 13], 4);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(TypeOf(AsData(animChildren[2])), TID_D3DRMAnimationOptions);
}

TEST_F(XFileReader, enumeration_ends_with_no_more_objects) {
    IDirectXFileEnumObject* en = nullptr;
    ASSERT_EQ(OpenMemory(file, Bytes(kTextModel), &en), DXFILE_OK);
    held.push_back(en);
    IDirectXFileData* d = nullptr;
    ASSERT_EQ(en->GetNextDataObject(&d), DXFILE_OK);
    held.push_back(d);
    IDirectXFileData* second = nullptr;
    ASSERT_EQ(en->GetNextDataObject(&second), DXFILE_OK);
    held.push_back(second);
    // Preset to a value that is not null, so the check below proves that the failing call itself
    // clears the pointer. The value is never dereferenced.
    IDirectXFileData* none = reinterpret_cast<IDirectXFileData*>(1);
    EXPECT_EQ(en->GetNextDataObject(&none), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DXFILEERR_NOMOREOBJECTS, HRESULT(0x88760367u));

    // Children has read the object to its end, so the next direct call must report the end code
    // and clear its pointer too.
    auto children = Children(d);
    EXPECT_EQ(children.size(), 3u);
    IDirectXFileObject* c = nullptr;
    EXPECT_EQ(d->GetNextObject(&c), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(c, nullptr);
}

// Asks for the length with a null buffer first, then reads the name. The length goes in as the
// buffer's capacity and comes back as the size including the terminator, so it is set again before
// each call.
TEST_F(XFileReader, get_name_gives_length_with_terminator_or_zero_when_unnamed) {
    auto top = Top(Bytes(kTextModel));
    ASSERT_EQ(top.size(), 2u);
    DWORD len = 99;
    ASSERT_EQ(top[0]->GetName(nullptr, &len), DXFILE_OK);
    EXPECT_EQ(len, 5u);  // "Root" + 1
    // "Root" needs 5 bytes. With room for 3 the call must fail instead of handing back a shortened
    // name.
    char small[3];
    len = sizeof small;
    EXPECT_EQ(top[0]->GetName(small, &len), DXFILEERR_BADVALUE);
    char buf[16];
    len = sizeof buf;
    ASSERT_EQ(top[0]->GetName(buf, &len), DXFILE_OK);
    EXPECT_STREQ(buf, "Root");
    EXPECT_EQ(len, 5u);

    IDirectXFileData* matrix = AsData(Children(top[0])[0]);
    // Set to 99 so that the 0 below must have been written by the call. An unnamed object gives 0,
    // not 1 for a lone terminator.
    len = 99;
    ASSERT_EQ(matrix->GetName(nullptr, &len), DXFILE_OK);
    EXPECT_EQ(len, 0u);
}

TEST_F(XFileReader, query_interface_tells_data_from_references) {
    auto top = Top(Bytes(kTextModel));
    ASSERT_EQ(top.size(), 2u);
    auto animChildren = Children(AsData(Children(top[1])[0]));
    // A refused QueryInterface must set the output to null, which is visible only if it held
    // something else before.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(animChildren[0]->QueryInterface(IID_IDirectXFileData, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(AsRef(animChildren[0]), nullptr);
    EXPECT_EQ(animChildren[1]->QueryInterface(IID_IDirectXFileDataReference, &p), E_NOINTERFACE);
    EXPECT_NE(AsData(animChildren[1]), nullptr);
    // The interface ids are not the template ids, although one value is shared.
    EXPECT_EQ(IID_IDirectXFileData, TID_D3DRMMesh);
    EXPECT_NE(IID_IDirectXFileDataReference, TID_D3DRMMesh);
}

TEST_F(XFileReader, memory_source_may_be_freed_once_the_enumerator_exists) {
    auto bytes = std::make_unique<std::vector<uint8_t>>(BinaryModel());
    IDirectXFileEnumObject* en = nullptr;
    ASSERT_EQ(OpenMemory(file, *bytes, &en), DXFILE_OK);
    held.push_back(en);
    // The bytes are overwritten before they are freed, since freed memory often still holds its
    // old content and would hide an enumerator that kept pointing into it.
    std::fill(bytes->begin(), bytes->end(), 0xCD);
    bytes.reset();
    IDirectXFileData* root = nullptr;
    ASSERT_EQ(en->GetNextDataObject(&root), DXFILE_OK);
    held.push_back(root);
    EXPECT_EQ(NameOf(root), "Root");
    // Reads a child's values as well as the root's name, so data deep in the file is also shown
    // not to depend on the source buffer.
    EXPECT_EQ(DataAs<float>(AsData(Children(root)[0]))[15], 1.0f);
}

TEST_F(XFileReader, objects_outlive_their_enumerator_and_file_object) {
    IDirectXFileEnumObject* en = nullptr;
    ASSERT_EQ(OpenMemory(file, BinaryModel(), &en), DXFILE_OK);
    IDirectXFileData* root = nullptr;
    ASSERT_EQ(en->GetNextDataObject(&root), DXFILE_OK);
    // The enumerator is not put into held because this call must drop the last reference. A count
    // of 0 while root is still alive shows that the object does not keep the enumerator's count
    // up.
    EXPECT_EQ(en->Release(), 0u);
    file->Release();
    // Reset so that TearDown does not release the file object a second time.
    file = nullptr;
    held.push_back(root);
    EXPECT_EQ(NameOf(AsData(Children(root)[1])), "Hips");
}

TEST_F(XFileReader, file_source_is_read_by_name) {
    const auto dir = bttest::ScratchDir("xfile_");
    const auto path = dir / "model.x";
    {
        // The inner block closes the stream, so all bytes are written out before the component
        // opens the file by name.
        std::ofstream out(path, std::ios::binary);
        auto bytes = BinaryModel();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    IDirectXFileEnumObject* en = nullptr;
    ASSERT_EQ(file->CreateEnumObject((void*)path.c_str(), DXFILELOAD_FROMFILE, &en), DXFILE_OK);
    IDirectXFileData* root = nullptr;
    ASSERT_EQ(en->GetNextDataObject(&root), DXFILE_OK);
    EXPECT_EQ(NameOf(root), "Root");
    root->Release();
    en->Release();

    const auto missing = dir / "missing.x";
    // A missing file must both return its own code and replace this preset pointer with null.
    en = reinterpret_cast<IDirectXFileEnumObject*>(1);
    EXPECT_EQ(file->CreateEnumObject((void*)missing.c_str(), DXFILELOAD_FROMFILE, &en), DXFILEERR_FILENOTFOUND);
    EXPECT_EQ(en, nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(XFileReader, standard_templates_are_needed_for_standard_objects) {
    IDirectXFile* bare = nullptr;
    // Created directly, without the standard templates that the fixture's object has. The missing
    // template must show when the file is opened, not later when the first object is fetched.
    ASSERT_EQ(DirectXFileCreate(&bare), DXFILE_OK);
    IDirectXFileEnumObject* en = nullptr;
    EXPECT_EQ(OpenMemory(bare, Bytes(kTextModel), &en), DXFILEERR_NOTEMPLATE);
    EXPECT_EQ(en, nullptr);
    bare->Release();
}

TEST_F(XFileReader, standard_block_is_binary_and_declares_the_standard_templates) {
    // Checked first, because the next line reads 12 bytes from the start of the block.
    ASSERT_GE(D3DRM_XTEMPLATE_BYTES, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(D3DRM_XTEMPLATES), 12), "xof 0303bin ");
    // Pairs the text of one object with the template id it must report and the packed size of its
    // data in bytes.
    struct Case {
        const char* object;
        const GUID* type;
        DWORD size;
    };
    // The sizes follow from the values given. MeshFace with three indices takes 4 + 3 * 4 = 16
    // bytes. AnimationKey has two leading words, then a time, a count and three floats: 8 + 8 + 12
    // = 28. Frame, Animation and AnimationSet have no members and give 0.
    const Case cases[] = {
        {"Header { 1; 0; 1; }", &TID_DXFILEHeader, 8},
        {"Vector { 1.0; 2.0; 3.0; }", &TID_D3DRMVector, 12},
        {"Coords2d { 0.5; 0.25; }", &TID_D3DRMCoords2d, 8},
        {"Matrix4x4 { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }", &TID_D3DRMMatrix4x4, 64},
        {"ColorRGBA { 1.0; 0.5; 0.25; 1.0; }", &TID_D3DRMColorRGBA, 16},
        {"ColorRGB { 1.0; 0.5; 0.25; }", &TID_D3DRMColorRGB, 12},
        {"TextureFilename { \"a.bmp\"; }", &TID_D3DRMTextureFilename, sizeof(char*)},
        {"Material { 1;1;1;1;; 2.0; 0;0;0;; 0;0;0;; }", &TID_D3DRMMaterial, 44},
        {"MeshFace { 3; 0,1,2;; }", &TID_D3DRMMeshFace, 16},
        {"MeshTextureCoords { 2; 0.0;0.0;, 1.0;1.0;; }", &TID_D3DRMMeshTextureCoords, 20},
        {"MeshMaterialList { 1; 2; 0,0;; }", &TID_D3DRMMeshMaterialList, 16},
        {"MeshNormals { 1; 0.0;1.0;0.0;; 1; 3;0,0,0;;; }", &TID_D3DRMMeshNormals, 4 + 12 + 4 + 16},
        {"Mesh { 1; 0.0;0.0;0.0;; 0;; }", &TID_D3DRMMesh, 20},
        {"FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }", &TID_D3DRMFrameTransformMatrix, 64},
        {"Frame { }", &TID_D3DRMFrame, 0},
        {"FloatKeys { 2; 1.0, 2.0;; }", &TID_D3DRMFloatKeys, 12},
        {"TimedFloatKeys { 160; 1; 1.0;;; }", &TID_D3DRMTimedFloatKeys, 12},
        {"AnimationKey { 2; 1; 0; 3; 1.0,2.0,3.0;;; }", &TID_D3DRMAnimationKey, 28},
        {"AnimationOptions { 1; 0; }", &TID_D3DRMAnimationOptions, 8},
        {"Animation { }", &TID_D3DRMAnimation, 0},
        {"AnimationSet { }", &TID_D3DRMAnimationSet, 0},
    };
    for (const Case& c : cases) {
        // Every case is a complete file of its own, opened through the same file object, so an
        // object from one case can't be counted in another.
        auto top = Top(Bytes(std::string("xof 0303txt 0032\n") + c.object + "\n"));
        ASSERT_EQ(top.size(), 1u) << c.object;
        EXPECT_EQ(TypeOf(top[0]), *c.type) << c.object;
        DWORD size = 0;
        void* p = nullptr;
        ASSERT_EQ(top[0]->GetData(nullptr, &size, &p), DXFILE_OK);
        EXPECT_EQ(size, c.size) << c.object;
    }
}

TEST_F(XFileReader, damaged_template_block_registers_nothing) {
    IDirectXFile* fresh = nullptr;
    ASSERT_EQ(DirectXFileCreate(&fresh), DXFILE_OK);
    // Template A is valid and comes first; B then names a type that doesn't exist. The later use
    // of A shows that registration is all or nothing: A must be unknown although it was read
    // before the failure.
    std::string block = "xof 0303txt 0032\ntemplate A { <11111111-2222-3333-4444-555555555555> DWORD a; }\n"
                        "template B { <11111111-2222-3333-4444-555555555556> Missing m; }\n";
    EXPECT_EQ(fresh->RegisterTemplates(block.data(), DWORD(block.size())), DXFILEERR_NOTEMPLATE);
    std::string use = "xof 0303txt 0032\nA { 1; }\n";
    IDirectXFileEnumObject* en = nullptr;
    EXPECT_EQ(OpenMemory(fresh, Bytes(use), &en), DXFILEERR_NOTEMPLATE);
    // A block of data objects is not a template block.
    EXPECT_EQ(fresh->RegisterTemplates((void*)kTextModel.data(), DWORD(kTextModel.size())),
              DXFILEERR_PARSEERROR);
    fresh->Release();
}

TEST_F(XFileReader, restrictions_decide_which_children_an_object_takes) {
    struct Case {
        const char* what;
        const char* body;
        HRESULT hr;
    };
    // In the last case the frame holds a reference to itself. Opening must accept it as a plain
    // child, because expanding references in place would never come to an end.
    const Case cases[] = {
        {"open template takes any child", "Frame A { Mesh { 0;; 0;; } }", DXFILE_OK},
        {"restricted template takes a listed child", "AnimationSet { Animation { } }", DXFILE_OK},
        {"restricted template refuses another", "AnimationSet { Frame { } }", DXFILEERR_PARSEERROR},
        {"closed template refuses any child", "Vector { 1.0; 2.0; 3.0; Frame { } }", DXFILEERR_PARSEERROR},
        {"references are children of any template", "Frame A { { A } }", DXFILE_OK},
    };
    for (const Case& c : cases) {
        std::string text = std::string("xof 0303txt 0032\n") + c.body + "\n";
        IDirectXFileEnumObject* en = nullptr;
        EXPECT_EQ(OpenMemory(file, Bytes(text), &en), c.hr) << c.what;
        // Only the cases that open produce an enumerator, and it is released here instead of being
        // held, since its objects are not read.
        if (en) en->Release();
    }
}

TEST_F(XFileReader, damaged_files_fail_with_a_clear_code) {
    // Overwrites the start of an otherwise valid binary model, so the header is the only thing
    // that can cause the failure. The replacement must not be longer than the model.
    auto withHeader = [](std::string_view header) {
        std::vector<uint8_t> b = BinaryModel();
        std::copy(header.begin(), header.end(), b.begin());
        return b;
    };
    // Starts a new binary file and lets the case append its tokens, which allows contents the text
    // form could not express, such as a list count that doesn't match its values.
    auto binary = [](auto&& build) {
        Bin b;
        build(b);
        return b.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT hr;
    };
    // Each row damages one thing and names the code for it. Coords2d takes two floats, so a third
    // is left over. The huge MeshFace count must be refused as a number: 0xFFFFFFFF * 4 wraps to
    // 0xFFFFFFFC in 32 bits, so a size computed that way could not be trusted. The last row shows
    // that an array's count member must be declared before the array.
    const Case cases[] = {
        {"empty", {}, DXFILEERR_BADFILETYPE},
        {"not an X file", withHeader("xog 0303bin 0032"), DXFILEERR_BADFILETYPE},
        {"unknown version", withHeader("xof 0202bin 0032"), DXFILEERR_BADFILEVERSION},
        {"unknown format", withHeader("xof 0303abc 0032"), DXFILEERR_BADFILETYPE},
        {"compressed", withHeader("xof 0303tzip0032"), DXFILEERR_BADFILECOMPRESSIONTYPE},
        {"float size", withHeader("xof 0303bin 0016"), DXFILEERR_BADFILEFLOATSIZE},
        {"unknown template", Bytes("xof 0303txt 0032\nNoSuch { 1; }\n"), DXFILEERR_NOTEMPLATE},
        {"missing close", Bytes("xof 0303txt 0032\nFrame A { Frame B { }\n"), DXFILEERR_PARSEERROR},
        {"stray close", Bytes("xof 0303txt 0032\nFrame A { } }\n"), DXFILEERR_PARSEERROR},
        {"too few values", Bytes("xof 0303txt 0032\nVector { 1.0; 2.0; }\n"), DXFILEERR_PARSEERROR},
        {"string for a float", Bytes("xof 0303txt 0032\nVector { 1.0; \"x\"; 3.0; }\n"), DXFILEERR_PARSEERROR},
        {"float for a count", Bytes("xof 0303txt 0032\nMeshFace { 1.5; 0; }\n"), DXFILEERR_PARSEERROR},
        {"unterminated string", Bytes("xof 0303txt 0032\nTextureFilename { \"abc; }\n"), DXFILEERR_PARSEERROR},
        {"unknown character", Bytes("xof 0303txt 0032\nFrame A { @ }\n"), DXFILEERR_PARSEERROR},
        {"huge array count", binary([](Bin& b) { b.Name("MeshFace").Open().Ints({0xFFFFFFFFu, 1, 2}).Close(); }),
         DXFILEERR_BADARRAYSIZE},
        {"leftover list values",
         binary([](Bin& b) { b.Name("Coords2d").Open().Floats({1, 2, 3}).Close(); }), DXFILEERR_PARSEERROR},
        {"unknown token", binary([](Bin& b) { b.Name("Frame").Open().Tok(99).Close(); }), DXFILEERR_PARSEERROR},
        {"list longer than the file", binary([](Bin& b) { b.Name("Frame").Open().Tok(6).Dword(1000).Dword(1); }),
         DXFILEERR_PARSEERROR},
        // Counts near 2^32 that the body cannot hold: a parse error, never a reservation of gigabytes.
        {"integer list count beyond the file",
         binary([](Bin& b) { b.Name("Frame").Open().Tok(6).Dword(0xFFFFFFFFu).Dword(1); }), DXFILEERR_PARSEERROR},
        {"float list count beyond the file",
         binary([](Bin& b) { b.Name("Frame").Open().Tok(7).Dword(0xFFFFFFFFu).Dword(1); }), DXFILEERR_PARSEERROR},
        {"name length beyond the file", binary([](Bin& b) { b.Name("Frame").Open().Tok(1).Dword(0xFFFFFFF0u).Raw("a"); }),
         DXFILEERR_PARSEERROR},
        {"string without terminator",
         binary([](Bin& b) { b.Name("TextureFilename").Open().Tok(2).Dword(1).Raw("a").Close(); }),
         DXFILEERR_PARSEERROR},
        {"array sized by a later member",
         Bytes("xof 0303txt 0032\ntemplate T { <11111111-2222-3333-4444-555555555555> array DWORD a[n]; DWORD n; "
               "}\n"),
         DXFILEERR_BADARRAYSIZE},
    };
    for (const Case& c : cases) {
        // Preset so that each failing open is also shown to clear the output pointer.
        IDirectXFileEnumObject* en = reinterpret_cast<IDirectXFileEnumObject*>(1);
        EXPECT_EQ(OpenMemory(file, c.bytes, &en), c.hr) << c.what;
        EXPECT_EQ(en, nullptr) << c.what;
    }
}

TEST_F(XFileReader, deep_nesting_fails_without_exhausting_the_stack) {
    std::string text = "xof 0303txt 0032\n";
    // Every brace opened here is closed in the next loop, so the text is well formed and only its
    // depth can make it fail.
    for (int i = 0; i < 5000; ++i) text += "Frame {";
    for (int i = 0; i < 5000; ++i) text += "}";
    IDirectXFileEnumObject* en = nullptr;
    EXPECT_EQ(OpenMemory(file, Bytes(text), &en), DXFILEERR_PARSEERROR);

    // Templates each holding the one before: the chain is cut off long before the stack is.
    std::string chain = "xof 0303txt 0032 template T0 { <00000000-0000-0000-0000-000000000000> DWORD v; }";
    // Each template embeds the one before, so working out the last one by recursion would go
    // thousands of levels deep even though the braces themselves are never nested.
    for (int i = 1; i < 5000; ++i)
        chain += "template T" + std::to_string(i) + " { <00000000-0000-0000-0000-000000000000> T" +
                 std::to_string(i - 1) + " inner; }\n";
    EXPECT_EQ(OpenMemory(file, Bytes(chain), &en), DXFILEERR_PARSEERROR);
    // The same chain is passed through both ways templates can arrive, inside an opened file and
    // as a registered block, because the limit has to hold for each.
    EXPECT_EQ(file->RegisterTemplates(chain.data(), DWORD(chain.size())), DXFILEERR_PARSEERROR);
}

// Every prefix of a file either fails with a component code or reads as complete objects.
void CheckEveryTruncation(IDirectXFile* file, const std::vector<uint8_t>& whole) {
    // The dump of the complete file is the yardstick: a shorter file that still opens must give
    // exactly the beginning of this text.
    const std::string full = DumpFile(file, whole);
    // Runs from the empty prefix to one byte short of the whole. Each length is opened and dumped
    // anew, so the work grows with the square of the file's size and the models should stay small.
    for (size_t len = 0; len < whole.size(); ++len) {
        // The prefix gets a buffer of its own. With just a smaller length over the full buffer, a
        // read past the cut would still find valid bytes and go unnoticed.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(len));
        std::string dump = DumpFile(file, part);
        // With start position 0, rfind matches only at the beginning of the text, so this is a
        // prefix test.
        if (dump.rfind("error ", 0) == 0) {
            // The component's codes share the upper half 8876, as in 0x88760367 for the end of the
            // enumeration. An error from elsewhere, such as a failed allocation, would not match.
            EXPECT_TRUE(dump.rfind("error 8876", 0) == 0) << len << ": " << dump;
        } else {
            // A cut right after a whole top-level object leaves a valid, shorter file.
            EXPECT_EQ(full.compare(0, dump.size(), dump), 0) << len;
            EXPECT_LE(dump.size(), full.size()) << len;
        }
    }
}

TEST_F(XFileReader, every_truncation_of_the_binary_file_fails_cleanly) { CheckEveryTruncation(file, BinaryModel()); }

TEST_F(XFileReader, every_truncation_of_the_text_file_fails_cleanly) {
    CheckEveryTruncation(file, Bytes(kTextModel));
}

TEST_F(XFileReader, binary_template_members_may_name_their_primitive_type) {
    const GUID id = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    Bin b;
    b.Tok(31).Name("Pair").Open().Guid(id);
    b.Name("DWORD").Name("count").Semi();                                    // type as a NAME token
    // The array takes its length from count, which is why count is declared in the line before.
    b.Tok(52).Tok(40).Name("halves").Tok(14).Name("count").Tok(15).Semi();  // array WORD halves[count]
    b.Close();
    // The first integer fills the DWORD count and the next two become the WORD elements, so one
    // integer list feeds members of different widths.
    b.Name("Pair").Name("p").Open().Ints({2, 7, 9}).Close();
    auto top = Top(b.bytes);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(TypeOf(top[0]), id);
    // The data takes 4 + 2 * 2 = 8 bytes and is viewed as four WORDs. The DWORD count 2 therefore
    // appears as 2 followed by 0, low half first, ahead of the elements 7 and 9.
    std::vector<uint16_t> halves = DataAs<uint16_t>(top[0]);
    EXPECT_EQ(halves, (std::vector<uint16_t>{2, 0, 7, 9}));
}

TEST_F(XFileReader, sixty_four_bit_float_lists_are_read) {
    Bin b("xof 0303bin 0064");
    // The count is in floats, not in DWORDs: three values follow, each 8 bytes long as the header
    // announces.
    b.Name("Vector").Open().Tok(7).Dword(3);
    for (double d : {1.5, -2.25, 1e10}) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // The low half goes first, which gives the little-endian byte order of a 64-bit value.
        b.Dword(uint32_t(bits)).Dword(uint32_t(bits >> 32));
    }
    b.Close();
    auto top = Top(b.bytes);
    ASSERT_EQ(top.size(), 1u);
    // The object's data still holds 32-bit floats, so the values are narrowed while reading. All
    // three can be represented exactly as a float, which is why an exact comparison works.
    EXPECT_EQ(DataAs<float>(top[0]), (std::vector<float>{1.5f, -2.25f, 1e10f}));
}

// Arrays of floats (here three texture coordinates, two FLOATs each) whatever way the binary
// tokens cut their values: one list, lists split inside an element, integers among them.
TEST_F(XFileReader, float_arrays_read_the_same_however_their_lists_are_cut) {
    // One way of cutting the values into tokens, with the result expected from opening the file.
    struct Case {
        const char* what;
        std::function<void(Bin&)> values;  // what follows the count of three
        HRESULT open;
    };
    const Case cases[] = {
        {"one list", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f}); }, DXFILE_OK},
        {"split inside an element", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f}).Floats({3.25f, 4.f, 5.5f}); }, DXFILE_OK},
        {"a list a value with separators",
         [](Bin& b) {
             // Each value gets a list of its own followed by a semicolon, so the reader has to
             // continue one array across both list ends and separators.
             for (float f : {0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f}) b.Floats({f}).Semi();
         },
         DXFILE_OK},
        {"integers among the floats", [](Bin& b) { b.Floats({0.5f, 1.5f}).Ints({3, 4}).Floats({4.f, 5.5f}); }, DXFILE_OK},
        {"a lone integer", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f}).Integer(7).Floats({4.f, 5.5f}); }, DXFILE_OK},
        {"the count as a lone integer", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f}); }, DXFILE_OK},
        {"too few values", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f, 3.25f, 4.f}); }, DXFILEERR_PARSEERROR},
        {"values left over in the list", [](Bin& b) { b.Floats({0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f, 6.f}); },
         DXFILEERR_PARSEERROR},
    };
    // Rows match cases by index, and only the six cases that open have one. The failing cases must
    // stay at the end, and a new case that opens needs its row at the same position. Integers are
    // converted by value: 3 and 4 in the fourth row become 3.0 and 4.0, not floats with those
    // bits.
    const std::vector<float> expected[] = {
        {0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f},  {0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f},
        {0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f},  {0.5f, 1.5f, 3.f, 4.f, 4.f, 5.5f},
        {0.5f, 1.5f, -2.f, 7.f, 4.f, 5.5f},    {0.5f, 1.5f, -2.f, 3.25f, 4.f, 5.5f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Bin b;
        b.Name("MeshTextureCoords").Open();
        // Tied to the position of the row about the lone integer; moving rows in the table means
        // changing this index too.
        if (i == 5)
            b.Integer(3);  // the count as a lone integer, then one list
        else
            b.Ints({3});
        cases[i].values(b);
        b.Close();
        IDirectXFileEnumObject* en = nullptr;
        ASSERT_EQ(OpenMemory(file, b.bytes, &en), cases[i].open);
        // Leaves before expected is indexed, which has no row for the failing cases.
        if (FAILED(cases[i].open)) continue;
        held.push_back(en);
        IDirectXFileData* d = nullptr;
        ASSERT_EQ(en->GetNextDataObject(&d), DXFILE_OK);
        held.push_back(d);
        // Reading the count by name shows that it was taken from its own token and not mixed into
        // the floats that follow.
        EXPECT_EQ(DataAs<uint32_t>(d, "nTextureCoords"), (std::vector<uint32_t>{3}));
        EXPECT_EQ(DataAs<float>(d, "textureCoords"), expected[i]);
    }
}

// The header says 0302 where the other text files say 0303, so this version must be accepted as
// well. Frame has no members, so the id is all that stands between the braces.
TEST_F(XFileReader, object_id_and_keyword_names_are_read) {
    // A name that spells a keyword is still a name in a text file; an id follows the brace.
    auto top = Top(Bytes("xof 0302txt 0032\nFrame array { <01234567-89AB-CDEF-0123-456789ABCDEF> }\n"));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(NameOf(top[0]), "array");
    GUID id{};
    ASSERT_EQ(top[0]->GetId(&id), DXFILE_OK);
    EXPECT_EQ(GuidText(id), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

TEST_F(XFileReader, null_arguments_are_refused) {
    EXPECT_EQ(DirectXFileCreate(nullptr), DXFILEERR_BADVALUE);
    IDirectXFileEnumObject* en = nullptr;
    EXPECT_EQ(file->CreateEnumObject(nullptr, DXFILELOAD_FROMMEMORY, &en), DXFILEERR_BADVALUE);
    // The descriptor itself is valid and claims 10 bytes, but its memory pointer is null; that
    // inner pointer has to be checked too.
    DXFILELOADMEMORY mem{nullptr, 10};
    EXPECT_EQ(file->CreateEnumObject(&mem, DXFILELOAD_FROMMEMORY, &en), DXFILEERR_BADVALUE);
    EXPECT_EQ(file->RegisterTemplates(nullptr, 10), DXFILEERR_BADVALUE);
    // The remaining calls use a valid object, so a null argument is the only reason they can fail.
    auto top = Top(Bytes(kTextModel));
    ASSERT_FALSE(top.empty());
    // A null member name is allowed and means the whole data, so the refusal here comes from the
    // missing output pointers.
    EXPECT_EQ(top[0]->GetData(nullptr, nullptr, nullptr), DXFILEERR_BADVALUE);
    EXPECT_EQ(top[0]->GetType(nullptr), DXFILEERR_BADVALUE);
    EXPECT_EQ(top[0]->GetNextObject(nullptr), DXFILEERR_BADVALUE);
}

}  // namespace
